// Fixture of the line 5-7 and 9/B/D handler tests: the handler rig with the line-4 fixture's
// helpers, plus a runner for self-checking programs that end in BRA.S * (0x60FE).
#pragma once
#include <string>

#include "core/memory.h"
#include "tests/line4_fixture.h"
#include "tests/rig.h"

namespace line5 {

using l4t::ccr;
using l4t::kCode;
using l4t::set_ccr;
constexpr uint32_t C = l4t::C, V = l4t::V, Z = l4t::Z, N = l4t::N, X = l4t::X;
constexpr uint32_t kStack = rig::ssp;
constexpr uint32_t vec(int n) { return rig::vector_target(n); }

struct Machine : l4t::Rig {
    static void use_list(int n) { rig::reset(n); }
    static void place(uint32_t at, std::initializer_list<uint16_t> words) { code(words, at); }
    static uint32_t step() { return rig::step(); }
    static uint32_t pc() { return rig::pc(); }
    // Runs until the instruction at the program counter is BRA.S *; false on a runaway.
    static bool run_to_halt(long limit = 2000000) {
        for (long i = 0; i < limit; i++) {
            if (do_get_mem_word(regs.insn_ptr) == 0x60FE) return true;
            rig::step();
        }
        return false;
    }
};

} // namespace line5
