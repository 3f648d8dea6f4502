// Routines of the higher processor levels that the 68010/68020 line-4 handlers call: MOVEC in
// both directions and the 32-bit multiply and divide with 64-bit operands, with the control
// registers outside regs. Only the never-installed lists 0-3 reach them.
#pragma once
#include <cstdint>

extern uint32_t cacr, tc, itt0, itt1, dtt0, dtt1, caar;

// MOVEC Rn,Rc: stores *r into control register regno; 1 when done, 0 after raising exception 4
// for a register the processor level lacks (0x4E7B with a zero illegal-instruction vector also
// prints the 68020 message and ends the program).
int m68k_move2c(int regno, uint32_t* r);
// MOVEC Rc,Rn: reads control register regno into *r; 1 when done, 0 after exception 4.
int m68k_movec2(int regno, uint32_t* r);
// DIVU.L/DIVS.L: divisor d, register extension word ext; divide by zero raises exception 5 with
// oldpc as the frame's address. Writes Dr (remainder) then Dq (quotient) and the flags.
void m68k_divl(uint32_t opcode, uint32_t d, uint16_t ext, uint32_t oldpc);
// MULU.L/MULS.L: source s, register extension word ext. Writes Dh (64-bit form), then Dl, and
// the flags; X never changes.
void m68k_mull(uint32_t opcode, uint32_t s, uint16_t ext);
