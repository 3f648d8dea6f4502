| A TOS image of our own for whole-machine runs: it takes the VBL vector, then either copies the
| program stored at `payload` to 0x1000 and runs it with interrupts from level 4 up, or (with
| `mode` nonzero) moves the screen to 0x78000 and idles in STOP, woken by every vertical blank.
| The VBL handler counts frames at 0x700.
    bra.s   start
    .short  0x0104                  | TOS 1.4
    .org    0x30
start:
    lea     0x7fff0, %sp
    lea     vbl(%pc), %a0
    move.l  %a0, 0x70
    move.w  mode(%pc), %d0
    bne.s   idle
    lea     payload(%pc), %a0
    lea     0x1000, %a1
    move.w  words(%pc), %d0         | payload length in words, minus one
copy:
    move.w  (%a0)+, (%a1)+
    dbra    %d0, copy
    move.w  #0x2300, %sr
    jmp     0x1000
idle:
    bra.w   idle_screen
    nop
vbl:
    addq.l  #1, 0x700
    rte
idle_screen:
    move.b  #0x07, 0xffff8201
    move.b  #0x80, 0xffff8203
wait:
    stop    #0x2300
    bra.s   wait
    .org    0xfc
mode:   .short 0
words:  .short 0
payload:
