| MOVEM save and restore: fifteen registers make a round trip through the stack, in both sizes
| and directions. Ends with ILLEGAL; D7 = 0 on success, else the number of the failed check.
        .text
start:
        move.l  %sp,%a6
        move.l  #0x10101010,%d0
        move.l  #0x20202020,%d1
        move.l  #0x30303030,%d2
        move.l  #0x40404040,%d3
        move.l  #0x50505050,%d4
        move.l  #0x60606060,%d5
        move.l  #0x70707070,%d6
        move.l  #0x0A0A0A0A,%a0
        move.l  #0x0B0B0B0B,%a1
        move.l  #0x0C0C0C0C,%a2
        move.l  #0x0D0D0D0D,%a3
        move.l  #0x0E0E0E0E,%a4
        move.l  #0x0F0F0F0F,%a5
        movem.l %d0-%d6/%a0-%a5,-(%sp)
        | The list lies in memory D0 first, upwards.
        moveq   #1,%d7
        cmp.l   #0x10101010,(%sp)
        bne     fail
        moveq   #2,%d7
        cmp.l   #0x0F0F0F0F,48(%sp)
        bne     fail
        moveq   #0,%d0
        moveq   #0,%d1
        moveq   #0,%d2
        moveq   #0,%d3
        moveq   #0,%d4
        moveq   #0,%d5
        moveq   #0,%d6
        movea.l %d0,%a0
        movea.l %d0,%a1
        movea.l %d0,%a2
        movea.l %d0,%a3
        movea.l %d0,%a4
        movea.l %d0,%a5
        movem.l (%sp)+,%d0-%d6/%a0-%a5
        moveq   #3,%d7
        cmpa.l  %sp,%a6
        bne     fail
        moveq   #4,%d7
        cmp.l   #0x10101010,%d0
        bne     fail
        moveq   #4,%d7
        cmp.l   #0x40404040,%d3
        bne     fail
        moveq   #4,%d7
        cmp.l   #0x70707070,%d6
        bne     fail
        moveq   #5,%d7
        cmpa.l  #0x0A0A0A0A,%a0
        bne     fail
        moveq   #5,%d7
        cmpa.l  #0x0F0F0F0F,%a5
        bne     fail
        | Word forms: stored low words, loaded sign-extended.
        move.l  #0x12348001,%d1
        move.l  #0x00007FFF,%d2
        movem.w %d1-%d2,-(%sp)
        movem.w (%sp)+,%d3-%d4
        moveq   #6,%d7
        cmp.l   #0xFFFF8001,%d3
        bne     fail
        moveq   #6,%d7
        cmp.l   #0x00007FFF,%d4
        bne     fail
        moveq   #7,%d7
        cmpa.l  %sp,%a6
        bne     fail
        | A control-mode store leaves the base register alone.
        lea     buffer(%pc),%a0
        movem.l %d3-%d4,(%a0)
        movem.l buffer(%pc),%d5-%d6
        moveq   #8,%d7
        cmp.l   %d3,%d5
        bne     fail
        moveq   #8,%d7
        cmp.l   %d4,%d6
        bne     fail
        moveq   #0,%d7
fail:   illegal
        .even
buffer: .long   0, 0
