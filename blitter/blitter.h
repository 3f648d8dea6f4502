// Blitter: the register set at 0xFF8A00-0xFF8A3D, the start of a transfer by a control-byte write,
// and the transfer itself (a rectangle of 16-bit words combined from source into destination
// under a halftone pattern, a logic operation and three end masks), run whole inside that write.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>

// The registers, all zero at start-up; neither a machine reset nor a change of TOS clears them.
extern uint16_t halftone[16]; // halftone RAM as the processor wrote it
extern int32_t source_x_inc, source_y_inc; // written 16-bit values, sign-extended
extern uint32_t source_addr_reg; // 24 bits as written; all 32 bits after a transfer
extern uint16_t end_mask_1, end_mask_2, end_mask_3;
extern int32_t dest_x_inc, dest_y_inc;
extern uint32_t dest_addr_reg;
extern uint16_t x_count; // words per line
extern uint16_t y_count; // lines; a transfer counts it down to 0
extern uint8_t hop; // halftone operation 0-3
extern uint8_t op; // logic operation 0-15
extern uint8_t line_num; // control byte of the last start, all eight bits
extern uint8_t skewreg; // skew byte & 0xCF: FXSR, NFSR, skew in bits 0-3
extern uint8_t FXSR, NFSR; // bits 7 and 6 of the skew byte
extern uint16_t halftone_ram[16]; // halftone latched by a transfer with HOP 1 or 3
extern int32_t halftone_curroffset; // halftone line of that transfer
extern int32_t halftone_direction; // +1 or -1, its line step
extern int32_t blit; // 1 while a transfer runs: the I/O decoder then passes nothing on

uint32_t BLIT_GetB(uint32_t addr);
uint32_t BLIT_GetW(uint32_t addr);
uint32_t BLIT_GetL(uint32_t addr);
void BLIT_PutB(uint32_t addr, uint32_t value);
void BLIT_PutW(uint32_t addr, uint32_t value);
void BLIT_PutL(uint32_t addr, uint32_t value);

// Transfer functions by direction (N: source X increment negative, P: zero or positive), each
// indexed by hop * 16 + op. A transfer stops after the first write that raises a bus error.
using blit_function = void (*)();
extern const std::array<blit_function, 64> do_hop_op_N;
extern const std::array<blit_function, 64> do_hop_op_P;

// Calls the transfer function the registers select, as a start does but without touching blit.
void Do_Blit();
// The halftone latch of a HOP 1 or 3 transfer on its own: copies halftone, sets the start line
// and the line step.
void load_halftone_ram();

// Frozen-state block "blitter", 116 bytes in 22 fields. The reader applies nothing when a field
// fails to read or when blit is not 0, hop above 3 or op above 15; 0 when all succeeded.
int32_t freeze_blitter(std::FILE* f);
int32_t unfreeze_blitter(std::FILE* f);
