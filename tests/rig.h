// Handler test rig: a small machine for running instruction handlers directly through cpufunctbl.
//
// Memory: one flat 16 MB buffer backs the whole 24-bit space. Every page starts as plain RAM;
// pages can be turned into ROM (reads work, every write is refused and raises the bus error,
// Exception(2, 0)), into tracing RAM (works like RAM and records each access in rig::log) or
// into fault pages (every read and write raises the bus error; reads give 0). ROM and fault
// pages record their accesses too, a refused one with refused set. As in the machine's own
// banks, the bus error carries 0 as its address; the log has the real one. Code and vectors must
// stay below 4 MB (the set-PC routine resets the machine for a PC above the RAM size).
//
// Processor after rig::reset(): all registers 0, supervisor mode, interrupt mask 7, A7 = ssp
// (0x8000), usp = 0x6000, vbr 0, flags clear. Every vector n points at rig::vector_target(n)
// (0xA000 + 16 n), whose code is NOPs, so after an exception rig::vector_taken() names it.
// Bus and address errors are completed as the main loop does (special_flags 0x04: the program
// counter is set again to busAddressErrPC).
//
// Typical use (a handler helper's test):
//
//   rig::reset();                                   // list 4 installed
//   ASSERT_TRUE(rig::load_asm(0x1000, "move.w 8(%a0),%d1\n"));  // also sets the PC
//   regs.registers[8] = 0x2000;  rig::poke_word(0x2008, 0x8001);
//   EXPECT_EQ(rig::run(1), 12u);                    // cycles of the one instruction
//   EXPECT_EQ(regs.registers[1] & 0xFFFF, 0x8001u);
//   EXPECT_EQ(rig::pc(), 0x1004u);
//
// Assembler sources use the GNU syntax with register prefixes (%d0, %a7, %sp); forms that
// "m68k-linux-gnu-as -m68000" refuses can be written as ".short 0x49c0" lines. When the cross
// assembler is missing, rig::have_assembler() is false: such tests should GTEST_SKIP.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/dispatch.h"

namespace rig {

enum class Kind { ram, rom, trace, fault };

// One recorded data access: op 'r' read or 'w' write, size 1, 2 or 4 bytes, 24-bit address,
// value read or written (an access that raised the bus error has refused set).
struct Access {
    char op;
    int size;
    uint32_t addr;
    uint32_t value;
    bool refused = false;
    bool operator==(const Access& o) const = default;
};

extern std::vector<Access> log; // accesses of tracing, ROM and fault pages, in order
extern uint8_t* mem; // the 16 MB buffer (address & 0xFFFFFF indexes it)

constexpr uint32_t ssp = 0x8000, usp = 0x6000;
constexpr uint32_t vector_target(int n) { return 0xA000u + 16u * static_cast<uint32_t>(n); }

// Clears memory and the log, maps every page as RAM, installs handler list `list` (0-5, see
// install_handler_list) and resets the processor state as described above.
void reset(int list = 4);
// Maps `count` 64 KB pages from page `first` (address >> 16) as the given kind.
void map(uint32_t first, uint32_t count, Kind kind);

// Direct memory access (bypasses the banks and the log).
void poke_byte(uint32_t a, uint32_t v);
void poke_word(uint32_t a, uint32_t v);
void poke_long(uint32_t a, uint32_t v);
uint32_t peek_byte(uint32_t a);
uint32_t peek_word(uint32_t a);
uint32_t peek_long(uint32_t a);
void load(uint32_t addr, const std::vector<uint8_t>& bytes);
void load_words(uint32_t addr, const std::vector<uint16_t>& words);

bool have_assembler();
// Assembles a source text with m68k-linux-gnu-as (by default -m68000; `cpu` names other
// processor options, e.g. "-m68020 -m68881") and returns the raw .text bytes.
// On failure returns false and puts the assembler's messages in *error (when given).
bool assemble(const std::string& source, std::vector<uint8_t>& out, std::string* error = nullptr,
              const std::string& cpu = "-m68000");
// Assembles, loads at addr and sets the program counter there. Reports failures with ADD_FAILURE.
bool load_asm(uint32_t addr, const std::string& source, const std::string& cpu = "-m68000");

// Sets the program counter (m68k_setpc) and loads prefetch from it.
void set_pc(uint32_t addr);
uint32_t pc();
// The vector whose target the program counter is at (or inside), or -1.
int vector_taken();

// Runs one instruction through cpufunctbl and returns its cycles.
uint32_t step();
// Runs n instructions; returns the sum of their cycles.
uint32_t run(int n);
// Runs until the program counter reaches `addr` or `limit` instructions ran; returns the cycles.
uint32_t run_until(uint32_t addr, int limit = 100000);

// Stacked group-0 frame (bus/address error) at A7: status, access address, instruction word,
// status register, program counter.
struct Frame0 {
    uint16_t status;
    uint32_t access;
    uint16_t insn;
    uint16_t sr;
    uint32_t pc;
};
Frame0 frame0();
// Short frame at A7: status register and program counter.
struct Frame {
    uint16_t sr;
    uint32_t pc;
};
Frame frame();

} // namespace rig
