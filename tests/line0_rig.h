// Short names over the handler rig (tests/rig.h) for the tests of lines 0, 8, C and E: code at
// 0x1000, supervisor mode with the stack at 0x8000, the chosen handler list in cpufunctbl.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/memory.h"
#include "tests/rig.h"

namespace line0_test {

constexpr uint32_t code_at = 0x1000, stack_at = rig::ssp;

// Condition codes packed as X N Z V C (bit 4 to bit 0).
inline uint32_t ccr() {
    return (regflags.extend << 4) | (regflags.negative << 3) | (regflags.zero << 2) |
           (regflags.overflow << 1) | regflags.carry;
}
inline void set_ccr(uint32_t f) {
    regflags.extend = (f >> 4) & 1;
    regflags.negative = (f >> 3) & 1;
    regflags.zero = (f >> 2) & 1;
    regflags.overflow = (f >> 1) & 1;
    regflags.carry = f & 1;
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
    int list = 4;
    void SetUp() override { rig::reset(list); }
    void TearDown() override {
        if (list != 4) rig::reset(4);
    }
    // Places the words at `at` (a NOP after them) and points the PC there.
    static void load(std::initializer_list<uint32_t> words, uint32_t at = code_at) {
        uint32_t a = at;
        for (uint32_t w : words) { poke_w(a, w); a += 2; }
        poke_w(a, 0x4E71);
        rig::set_pc(at);
    }
    // Words 0x0101 over 0x1000-0x3FFF, where the operand modes of the tests point (no zero divisor).
    static void fill() {
        for (uint32_t a = 0x1000; a < 0x4000; a += 2) poke_w(a, 0x0101);
    }
    // Runs the instruction at the PC through the dispatch table; returns its cycles.
    static uint32_t step() { return rig::step(); }
};

// Deterministic operands for the sweeps.
struct Lcg {
    uint32_t s = 0x1234567u;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
};

}  // namespace line0_test
