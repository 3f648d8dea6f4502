| A TOS program for the AUTO folder: writes sector 2 of drive A through the XBIOS (Flopwr) and
| prints the negated result as two decimal digits and a line end through Cprnout.
    .text
start:
    move.w  #1, -(%sp)          | one sector
    clr.w   -(%sp)              | side 0
    clr.w   -(%sp)              | track 0
    move.w  #2, -(%sp)          | sector 2
    clr.w   -(%sp)              | drive A
    clr.l   -(%sp)              | filler
    pea     buffer(%pc)
    move.w  #9, -(%sp)          | Flopwr
    trap    #14
    lea     20(%sp), %sp
    neg.l   %d0
    and.l   #0xFFFF, %d0
    divu    #10, %d0
    move.l  %d0, %d3
    move.w  %d3, %d0
    bsr.s   digit
    swap    %d3
    move.w  %d3, %d0
    bsr.s   digit
    move.w  #13, %d0
    bsr.s   print
    move.w  #10, %d0
    bsr.s   print
    clr.w   -(%sp)              | Pterm0
    trap    #1
digit:
    add.w   #'0', %d0
print:
    move.w  %d0, -(%sp)
    move.w  #5, -(%sp)          | Cprnout
    trap    #1
    addq.l  #4, %sp
    rts
buffer:
    .space  512
