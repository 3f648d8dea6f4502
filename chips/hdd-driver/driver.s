| Vintarium's hard-disk driver: a cartridge image for 0xFA0000 that serves TOS's hard-disk
| vectors through the emulator's call port at 0xFFF700.
|
| The image starts with a 28-byte header; when the emulator recognises the image it moves the
| 40 bytes after that header to the start of the cartridge area, where TOS looks for the
| cartridge magic. Everything from offset 68 on stays at its file offset, so code addresses are
| 0xFA0000 + offset; the code is position-independent apart from the cartridge header.
|
| Port: write 0x45 (Rwabs) or 0x46 (Getbpb) to 0xFFF700 with the BIOS frame at A7, D0 holds the
| answer; words 0xFFF702 (boot drive), 0xFFF704 (C: present), 0xFFF706 (D: present); word
| write 1 to 0xFFF706 reports the line-A base in D0.

        .equ    CART,       0xFA0000
        .equ    PORT,       0xFFF700
        .equ    BOOTDRV,    0xFFF702
        .equ    HAVE_C,     0xFFF704
        .equ    HAVE_D,     0xFFF706
        .equ    hdv_bpb,    0x472
        .equ    hdv_rw,     0x476
        .equ    hdv_mediach, 0x47e
        .equ    bootdev,    0x446
        .equ    drvbits,    0x4c2

        .text
file_start:
| Program-file style header (28 bytes): branch word, text length, the rest zero.
        .short  0x601a
        .long   file_end - cart_header
        .long   0, 0, 0, 0, 0
        .short  0

| Cartridge header, 40 bytes, moved to 0xFA0000 by the emulator.
cart_header:
        .long   0xabcdef42                      | cartridge magic
        .long   0                               | no further application
        .long   0x08000000 + CART + init - file_start  | init, before the disk boot
        .long   CART + run - file_start         | run from the desktop: nothing to do
        .short  0                               | time
        .short  0                               | date
        .long   file_end - code_start           | size
        .ascii  "VNTRHDD.SYS"                   | name
        .byte   0, 0, 0
        .short  0
        .if     . - cart_header - 40
        .error  "the cartridge header must be 40 bytes"
        .endif

code_start:
| Init: runs in supervisor mode while TOS starts, before it boots from a disk.
init:
        movem.l %d0-%d2/%a0-%a2,-(%sp)
        .short  0xa000                          | line-A init: D0 = A0 = variable base
        move.w  #1,HAVE_D                       | request 1: report the base
        tst.w   HAVE_C
        beq.s   init_done
        lea     old_bpb(%pc),%a0
        move.l  hdv_bpb,(%a0)
        lea     old_rw(%pc),%a0
        move.l  hdv_rw,(%a0)
        lea     old_mediach(%pc),%a0
        move.l  hdv_mediach,(%a0)
        lea     bpb(%pc),%a0
        move.l  %a0,hdv_bpb
        lea     rw(%pc),%a0
        move.l  %a0,hdv_rw
        lea     mediach(%pc),%a0
        move.l  %a0,hdv_mediach
        moveq   #4,%d0                           | C:
        lea     have_d(%pc),%a0
        clr.w   (%a0)
        tst.w   HAVE_D
        beq.s   1f
        move.w  #1,(%a0)
        moveq   #12,%d0                          | C: and D:
1:      cmp.w   #2,BOOTDRV
        bne.s   2f
        or.l    %d0,drvbits                     | boot from C:
        move.w  #2,bootdev
        bra.s   init_done
| A floppy is inserted: the drives appear at the first disk call, once TOS has taken A: as its
| boot drive (a TOS that sees C: at this point boots from it).
2:      lea     pending(%pc),%a0
        move.l  %d0,(%a0)
init_done:
        movem.l (%sp)+,%d0-%d2/%a0-%a2
run:
        rts

| Getbpb(dev): A7+4 device.
bpb:
        bsr     reveal
        move.w  4(%sp),%d0
        bsr     ours
        bne.s   1f
        move.b  #0x46,PORT
        rts
1:      move.l  old_bpb(%pc),-(%sp)
        rts

| Rwabs(rwflag, buffer, count, sector, dev, long sector): A7+14 device. A sector word of -1
| means the long sector at A7+16; the port takes a 16-bit sector, so such a request goes
| through a copy of the frame with the long sector in its place.
rw:
        bsr     reveal
        move.w  14(%sp),%d0
        bsr     ours
        bne.s   3f
        cmp.w   #-1,12(%sp)
        beq.s   1f
        move.b  #0x45,PORT
        rts
1:      move.l  16(%sp),%d0
        cmp.l   #0xffff,%d0
        bhi.s   2f
        move.w  14(%sp),-(%sp)                  | device
        move.w  %d0,-(%sp)                      | sector
        move.w  10+4(%sp),-(%sp)                | count
        move.l  6+6(%sp),-(%sp)                 | buffer
        move.w  4+10(%sp),-(%sp)                | rwflag
        subq.l  #4,%sp                          | stands for the return address
        move.b  #0x45,PORT
        lea     16(%sp),%sp
        rts
2:      moveq   #-1,%d0                          | beyond what the port addresses
        rts
3:      move.l  old_rw(%pc),-(%sp)
        rts

| Mediach(dev): an image never changes while the program runs.
mediach:
        bsr     reveal
        move.w  4(%sp),%d0
        bsr     ours
        bne.s   1f
        moveq   #0,%d0
        rts
1:      move.l  old_mediach(%pc),-(%sp)
        rts

| Adds the drives still held back to the drive bits.
reveal:
        lea     pending(%pc),%a0
        move.l  (%a0),%d0
        beq.s   1f
        or.l    %d0,drvbits
        clr.l   (%a0)
1:      rts

| Z set when D0.w is 2 (C:) or 3 with D: installed.
ours:
        cmp.w   #2,%d0
        beq.s   1f
        cmp.w   #3,%d0
        bne.s   1f
        lea     have_d(%pc),%a0
        tst.w   (%a0)
        eori.b  #4,%ccr                         | Z set when have_d is nonzero
1:      rts

        .even
old_bpb:        .long   0
old_rw:         .long   0
old_mediach:    .long   0
pending:        .long   0
have_d:         .short  0

| Getbpb leaves its block at 0xFA0300 (.org refuses to move back if the code grows past it).
        .org    0x300
        .space  18
file_end:
