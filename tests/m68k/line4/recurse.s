| Recursion through JSR with LINK/UNLK frames: sum(n) = n + sum(n - 1) keeps n in a local of its
| frame; RTD pops a caller's argument. Ends with ILLEGAL; D7 = 0 on success, else the check.
        .text
start:
        move.l  %sp,%a5
        movea.l #0x12345678,%a6
        pea     20.w
        jsr     sum
        addq.l  #4,%sp
        moveq   #1,%d7
        cmp.l   #210,%d0
        bne     fail
        moveq   #2,%d7
        cmpa.l  %sp,%a5
        bne     fail
        moveq   #3,%d7
        cmpa.l  #0x12345678,%a6
        bne     fail
        | RTD #4: the callee drops its own argument.
        pea     7.w
        bsr     twice
        moveq   #4,%d7
        cmpa.l  %sp,%a5
        bne     fail
        moveq   #5,%d7
        cmp.l   #14,%d0
        bne     fail
        moveq   #0,%d7
fail:   illegal

sum:    link    %a6,#-4
        move.l  8(%a6),%d1
        beq.s   sum0
        move.l  %d1,-4(%a6)
        subq.l  #1,%d1
        move.l  %d1,-(%sp)
        jsr     sum
        addq.l  #4,%sp
        add.l   -4(%a6),%d0
        unlk    %a6
        rts
sum0:   moveq   #0,%d0
        unlk    %a6
        rts

twice:  move.l  4(%sp),%d0
        add.l   %d0,%d0
        .short  0x4E74, 0x0004          | rtd #4

