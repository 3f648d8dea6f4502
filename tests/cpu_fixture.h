// The fixture of the instruction handler tests: the handler rig (tests/rig.h) with code at 0x1000,
// supervisor mode with the stack at 0x8000 and the chosen handler list in cpufunctbl, plus
// condition-code helpers, code loaders and a runner for self-checking programs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/memory.h"
#include "tests/rig.h"

namespace cpu_test {

// Condition-code bits as in the status register: X N Z V C (bit 4 to bit 0).
constexpr uint32_t C = 1, V = 2, Z = 4, N = 8, X = 16;

constexpr uint32_t code_at = 0x1000, stack_at = rig::ssp;
constexpr uint32_t vec(int n) { return rig::vector_target(n); }

inline uint32_t ccr() {
    return regflags.carry | regflags.overflow << 1 | regflags.zero << 2 | regflags.negative << 3 |
           regflags.extend << 4;
}
inline void set_ccr(uint32_t f) {
    regflags.carry = f & 1;
    regflags.overflow = (f >> 1) & 1;
    regflags.zero = (f >> 2) & 1;
    regflags.negative = (f >> 3) & 1;
    regflags.extend = (f >> 4) & 1;
}
inline uint32_t& D(int n) { return regs.registers[n & 7]; }
inline uint32_t& A(int n) { return regs.registers[8 + (n & 7)]; }
inline uint32_t pc() { return rig::pc(); }

inline void poke_w(uint32_t a, uint32_t v) { rig::poke_word(a, v); }
inline void poke_l(uint32_t a, uint32_t v) { rig::poke_long(a, v); }
inline void poke_b(uint32_t a, uint32_t v) { rig::poke_byte(a, v); }
inline uint32_t peek_w(uint32_t a) { return rig::peek_word(a); }
inline uint32_t peek_l(uint32_t a) { return rig::peek_long(a); }
inline uint32_t peek_b(uint32_t a) { return rig::peek_byte(a); }

struct Rig : ::testing::Test {
    int installed_list = 4; // the handler list the test runs on
    void SetUp() override { rig::reset(installed_list); }
    void TearDown() override {
        if (installed_list != 4) rig::reset(4);
    }
    static void use_list(int n) { rig::reset(n); }
    // Places the words at `at` (a NOP after them) and points the PC there.
    static void load(std::initializer_list<uint32_t> words, uint32_t at = code_at) {
        uint32_t a = at;
        for (uint32_t w : words) {
            poke_w(a, w);
            a += 2;
        }
        poke_w(a, 0x4E71);
        rig::set_pc(at);
    }
    // Loads instruction words at `at` and points the program counter there.
    static void code(const std::vector<uint16_t>& words, uint32_t at = code_at) {
        rig::load_words(at, words);
        rig::set_pc(at);
    }
    static void place(uint32_t at, std::initializer_list<uint16_t> words) { code(words, at); }
    // Words 0x0101 over 0x1000-0x3FFF, where the operand modes of the tests point (no zero divisor).
    static void fill() {
        for (uint32_t a = 0x1000; a < 0x4000; a += 2) poke_w(a, 0x0101);
    }
    // Runs the instruction at the PC through the dispatch table; returns its cycles.
    static uint32_t step() { return rig::step(); }
    // Runs until the instruction at the program counter is BRA.S * (0x60FE); false on a runaway.
    static bool run_to_halt(long limit = 2000000) {
        for (long i = 0; i < limit; i++) {
            if (do_get_mem_word(regs.insn_ptr) == 0x60FE) return true;
            rig::step();
        }
        return false;
    }
    // Enters user mode the way the processor does (A7 becomes the user stack pointer).
    static void user_mode() {
        MakeSR();
        regs.sr &= ~0x2000;
        MakeFromSR();
    }
    static const handler_info* info_at(uint32_t opcode) { return find_handler_info(cpufunctbl[opcode]); }
};

// Deterministic operands for the sweeps.
struct Lcg {
    uint32_t s = 0x1234567u;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
};

} // namespace cpu_test
