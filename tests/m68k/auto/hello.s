| A TOS program for the AUTO folder: prints one line through the GEMDOS printer call
| (Cprnout) and returns with Pterm0. Assembled into the TOS executable format by the test.
    .text
start:
    lea     message(%pc), %a3
next_char:
    moveq   #0, %d0
    move.b  (%a3)+, %d0
    beq.s   done
    move.w  %d0, -(%sp)
    move.w  #5, -(%sp)          | Cprnout
    trap    #1
    addq.l  #4, %sp
    bra.s   next_char
done:
    clr.w   -(%sp)              | Pterm0
    trap    #1
message:
    .ascii  "Hello from the AUTO folder\r\n"
    .byte   0
    .even
