// Shared fixture of the MOVE and line-4 handler tests: the handler rig (tests/rig.h) with list 4,
// condition-code helpers and a code loader for hand-encoded instruction words.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "tests/rig.h"

namespace l4t {

// Condition-code bits as in the status register: X N Z V C.
constexpr uint32_t C = 1, V = 2, Z = 4, N = 8, X = 16;

inline void set_ccr(uint32_t ccr) {
    regflags.carry = ccr & 1;
    regflags.overflow = (ccr >> 1) & 1;
    regflags.zero = (ccr >> 2) & 1;
    regflags.negative = (ccr >> 3) & 1;
    regflags.extend = (ccr >> 4) & 1;
}
inline uint32_t ccr() {
    return regflags.carry | regflags.overflow << 1 | regflags.zero << 2 | regflags.negative << 3 |
           regflags.extend << 4;
}

constexpr uint32_t kCode = 0x1000;

struct Rig : ::testing::Test {
    void SetUp() override { rig::reset(); }
    static uint32_t& D(int n) { return regs.registers[n]; }
    static uint32_t& A(int n) { return regs.registers[8 + n]; }
    // Loads instruction words at `at` and points the program counter there.
    static void code(std::initializer_list<uint16_t> words, uint32_t at = kCode) {
        rig::load_words(at, std::vector<uint16_t>(words));
        rig::set_pc(at);
    }
    static void code(const std::vector<uint16_t>& words, uint32_t at = kCode) {
        rig::load_words(at, words);
        rig::set_pc(at);
    }
    // Enters user mode the way the processor does (A7 becomes the user stack pointer).
    static void user_mode() {
        MakeSR();
        regs.sr &= ~0x2000;
        MakeFromSR();
    }
    static const handler_info* info_at(uint32_t opcode) { return find_handler_info(cpufunctbl[opcode]); }
};

}  // namespace l4t
