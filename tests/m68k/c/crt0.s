| Start-up of the C test programs: stack below the load address, call program_main,
| store its result at RESULT_ADDR and spin on a branch to itself.
    .section .text.start,"ax"
    .globl _start
_start:
    lea     0x7fff0, %sp
    jsr     program_main
    move.l  %d0, 0x600
    move.l  #0x600DF00D, 0x604
1:  bra.s   1b
