// A small machine for the handler tests of lines 0, 8, C and E: 1 MB of RAM, every exception
// vector n pointing at 0x4000 + 4n (so the PC after an exception names the vector), supervisor
// mode with the stack at 0x8000, and a chosen handler list in cpufunctbl.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/memory.h"

namespace line0_test {

constexpr uint32_t code_at = 0x1000, vectors_at = 0x4000, stack_at = 0x8000;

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
inline uint32_t pc() { return m68k_getpc(); }

// RAM access that no bank check can refuse (the vector area included).
inline void poke_w(uint32_t a, uint32_t v) { do_put_mem_word(chipmemory + a, v); }
inline void poke_l(uint32_t a, uint32_t v) { do_put_mem_long(chipmemory + a, v); }
inline void poke_b(uint32_t a, uint32_t v) { chipmemory[a] = uint8_t(v); }
inline uint32_t peek_w(uint32_t a) { return do_get_mem_word(chipmemory + a); }
inline uint32_t peek_l(uint32_t a) { return do_get_mem_long(chipmemory + a); }
inline uint32_t peek_b(uint32_t a) { return chipmemory[a]; }

struct Rig : ::testing::Test {
    int list = 4;
    void SetUp() override {
        map_all_io();
        ASSERT_TRUE(map_ram(0x100000));
        install_handler_list(list);
        regs = cpu_state{};
        regflags = flag_state{};
        regs.supervisor = 1;
        regs.intmask = 7;
        A(7) = stack_at;
        regs.isp = stack_at;
        for (uint32_t n = 0; n < 256; n++) poke_l(4 * n, vectors_at + 4 * n);
        m68k_setpc(code_at);
    }
    void TearDown() override { install_handler_list(4); }
    // Places the words at `at` and points the PC there.
    static void load(std::initializer_list<uint32_t> words, uint32_t at = code_at) {
        uint32_t a = at;
        for (uint32_t w : words) { poke_w(a, w); a += 2; }
        poke_w(a, 0x4E71);  // a NOP after, so no prefetch or fetch runs into stale words
        m68k_setpc(at);
        for (int k = 0; k < 4; k++) regs.prefetch[k] = regs.insn_ptr[k];
    }
    // Words 0x0101 over 0x1000-0x3FFF, where the operand modes of the tests point (no zero divisor).
    static void fill() {
        for (uint32_t a = 0x1000; a < 0x4000; a += 2) poke_w(a, 0x0101);
    }
    // Runs the instruction at the PC through the dispatch table; returns its cycles.
    static uint32_t step() {
        const uint32_t op = do_get_mem_word(regs.insn_ptr);
        return cpufunctbl[op](op);
    }
};

// Deterministic operands for the sweeps.
struct Lcg {
    uint32_t s = 0x1234567u;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
};

}  // namespace line0_test
