| String copy with (An)+: copies a zero-terminated string byte by byte, compares it back and
| checks the pointers stepped once per byte. Ends with ILLEGAL; D7 = 0 on success.
        .text
start:
        lea     src(%pc),%a0
        lea     0x5000,%a1
copy:   move.b  (%a0)+,(%a1)+
        bne.s   copy
        move.l  #srcend-src,%d2
        suba.l  #0x5000,%a1
        moveq   #1,%d7
        cmpa.l  %d2,%a1
        bne     fail
        lea     src(%pc),%a0
        lea     0x5000,%a1
cmp:    move.b  (%a0)+,%d0
        moveq   #2,%d7
        cmp.b   (%a1)+,%d0
        bne     fail
        tst.b   %d0
        bne.s   cmp
        | Word and long copies through (An)+ and -(An).
        move.l  #0x11223344,0x5100
        lea     0x5100,%a0
        lea     0x5208,%a1
        move.w  (%a0)+,-(%a1)
        move.w  (%a0)+,-(%a1)
        moveq   #3,%d7
        cmp.l   #0x33441122,0x5204
        bne     fail
        moveq   #4,%d7
        cmpa.l  #0x5104,%a0
        bne     fail
        moveq   #0,%d7
fail:   illegal
src:    .asciz  "Vintarium copies strings byte by byte"
srcend:
