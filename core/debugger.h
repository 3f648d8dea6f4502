// Console debugger on standard input and output, the 68000 disassembler and the register dump.
// The debugger stops the emulation between instructions: the main loop calls debug at the start
// of each outer pass while `debugging` is set.
#pragma once
#include <cstdint>
#include <string>

extern int32_t debugging; // the main loop visits debug
extern int32_t debugger_active; // a machine reset starts with special_flags 0x10
extern int32_t use_debugger; // set with the two above; nothing reads it
extern int32_t do_skip; // run on until the program counter equals skipaddr
extern uint32_t skipaddr;

// Stopping points of the debugger, a ring of program counters: firsthist is the oldest entry,
// lasthist the next write position.
constexpr int32_t HISTORY_SIZE = 10000;
extern uint32_t history[HISTORY_SIZE];
extern int32_t firsthist, lasthist;

// The disassembler's read position, as an offset from the current program counter.
extern int32_t m68kpc_offset;
// The two-character condition names, by the 4-bit condition.
extern const char* const ccnames[16];

// Enters the debugger at the next pass of the main loop (and after every machine reset).
void activate_debugger();
// Set when an interrupt signal (Ctrl+C) stops the running machine for the prompt: a machine in
// STOP leaves its wait for it, and the main loop resumes the wait afterwards. The visit clears it.
extern int32_t debugger_break;
// The main loop's look at the interrupt signal, once a frame at the host-event point: one that
// came while the machine ran after a debugger visit (t, z, f, g, j) stops it at the prompt.
void debugger_poll();
// One visit: dump the state, then serve commands from standard input until one returns.
void debug();
// Skips blanks, reads hexadecimal digits up to the first other character and moves the cursor
// past them; no digit gives 0, more than eight keep the low 32 bits.
uint32_t readhex(const char** cursor);

// Disassembles count instructions from addr to standard output; *next (when given) receives the
// address after the last one.
void m68k_disasm(uint32_t addr, uint32_t* next, int count);
// One operand at the disassembler's read position, which moves past its extension words. Printed
// on standard output, or appended to *out when given. Returns the value of an immediate operand
// of modes 12-15, 0 for the others.
int32_t ShowEA(int reg, int mode, int size, std::string* out);
// The register dump; *next (when given) receives the address after the current instruction.
void m68k_dumpstate(uint32_t* next);
