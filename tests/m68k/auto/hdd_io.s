| A TOS program for the AUTO folder of drive A: writes C:\OUT.BIN (20480 bytes, byte i being
| (i ^ i >> 8) & 0xFF), reads C:\IN.TXT back and sends its bytes to the printer (Cprnout),
| then "OK" or "FAIL" and a line end. Assembled into the TOS executable format by the test.
    .equ    SIZE, 20480
    .text
start:
    lea     buffer(%pc), %a4    | a program owns the memory after its text up to its stack
    moveq   #0, %d1
fill:
    move.l  %d1, %d2
    lsr.l   #8, %d2
    eor.b   %d1, %d2
    move.b  %d2, 0(%a4,%d1.l)
    addq.l  #1, %d1
    cmp.l   #SIZE, %d1
    blt.s   fill

    lea     outname(%pc), %a3
    move.l  #0x3c0040, %d5      | Fcreate, then Fwrite
    bsr.s   transfer
    cmp.l   #SIZE, %d0
    bne.s   fail
    lea     inname(%pc), %a3
    move.l  #0x3d003f, %d5      | Fopen (read only), then Fread
    bsr.s   transfer
    move.l  %d0, %d4
    bmi.s   fail
    move.l  %a4, %a3
    bsr.s   print_count
    lea     ok(%pc), %a3
    bra.s   report
fail:
    lea     failed(%pc), %a3
report:
    bsr.s   print_string
    clr.w   -(%sp)              | Pterm0
    trap    #1

| Opens the file named at A3 with GEMDOS call D5 >> 16 (mode 0), moves SIZE bytes at A4 with
| call D5 & 0xFFFF and closes it; D0 is the count moved, or negative on an error.
transfer:
    clr.w   -(%sp)
    move.l  %a3, -(%sp)
    swap    %d5
    move.w  %d5, -(%sp)
    trap    #1
    addq.l  #8, %sp
    tst.l   %d0
    bmi.s   2f
    move.w  %d0, %d3
    move.l  %a4, -(%sp)
    move.l  #SIZE, -(%sp)
    move.w  %d3, -(%sp)
    swap    %d5
    move.w  %d5, -(%sp)
    trap    #1
    lea     12(%sp), %sp
    move.l  %d0, %d6
    move.w  %d3, -(%sp)
    move.w  #0x3e, -(%sp)       | Fclose
    trap    #1
    addq.l  #4, %sp
    tst.l   %d0
    bmi.s   2f
    move.l  %d6, %d0
2:  rts

| Prints the zero-ended string at A3.
print_string:
    moveq   #0, %d0
    move.b  (%a3)+, %d0
    beq.s   1f
    bsr.s   print_char
    bra.s   print_string
1:  rts

| Prints D4 bytes from A3.
print_count:
    subq.l  #1, %d4
    bmi.s   1f
    moveq   #0, %d0
    move.b  (%a3)+, %d0
    bsr.s   print_char
    bra.s   print_count
1:  rts

print_char:
    move.w  %d0, -(%sp)
    move.w  #5, -(%sp)          | Cprnout
    trap    #1
    addq.l  #4, %sp
    rts

outname:
    .asciz  "C:\\OUT.BIN"
inname:
    .asciz  "C:\\IN.TXT"
ok:
    .asciz  "OK\r\n"
failed:
    .asciz  "FAIL\r\n"
    .even
buffer:
