// The dispatch table and the six compiled handler lists (op_illg_1 and the bit-scan tables are
// declared in core/cpu.h).
#pragma once
#include <cstdint>

#include "core/cpu.h"

extern int32_t cpu_level; // 0..4, selects the handler list
extern int32_t cpu_compatible; // prefetch list at level 0
extern opcode_handler cpufunctbl[65536];

struct handler_entry {
    opcode_handler handler;
    uint32_t override;
    uint16_t opcode;
};
extern const handler_entry op_smalltbl_0_ff[];
extern const handler_entry op_smalltbl_1_ff[];
extern const handler_entry op_smalltbl_2_ff[];
extern const handler_entry op_smalltbl_3_ff[];
extern const handler_entry op_smalltbl_4_ff[];
extern const handler_entry op_smalltbl_5_ff[];

void init_m68k();
void build_cpufunctbl();

// Number of handler lists: 0 68040, 1 68020+FPU, 2 68020, 3 68010, 4 68000, 5 68000 prefetch.
constexpr int n_handler_lists = 6;

// One generated handler, for tests and the debugger.
struct handler_info {
    opcode_handler handler;
    const char* name; // "op_4468_0_ff"
    uint16_t opcode; // family representative
    uint8_t def; // instruction definition that produced it
    uint8_t form; // 0, 3, 4 or 5 (the digit of the name)
    bool placeholder; // semantics not written yet (raises the illegal-instruction exception)
};
extern const handler_info* const cpu_handler_units[]; // generated, one array per unit
extern const int cpu_handler_unit_sizes[];
extern const int cpu_handler_unit_count;

// Set when the debugger should take over after the instruction (op_illg_1 sets it on 0x4E7B).
extern int32_t broken_in;

// The handler list n (0-5) and its entry count (without the terminator).
const handler_entry* handler_list(int n);
int handler_list_length(int n);
// Generated information on a handler, or null when h is not a generated handler.
const handler_info* find_handler_info(opcode_handler h);

// Test hook: sets cpu_level and cpu_compatible so that build_cpufunctbl picks list n, builds the
// instruction table first when needed, and rebuilds cpufunctbl. Aborts as build_cpufunctbl does.
void install_handler_list(int n);
// The list build_cpufunctbl chooses for the current cpu_level and cpu_compatible.
int selected_handler_list();

// The illegal-instruction service for direct calls: exception 10 for line A, 11 for line F,
// 4 otherwise, at the current program counter; returns 4.
uint32_t op_illg(uint32_t opcode);
// The 68040 memory-management forms (not modelled): PFLUSH and PTEST print their name and do
// nothing else; any other opcode is illegal as in op_illg.
void mmu_op(uint32_t opcode);
