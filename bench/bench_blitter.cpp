// A full-screen copy (32000 bytes: 80 words x 200 lines) by the Blitter, started through its
// registers on the bus, against the same copy made by the emulated 68000 with MOVE.L in a DBRA
// loop: host time of each and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>

#include "blitter/blitter.h"
#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/memory.h"
#include "core/tos.h"
#include "host/prefs.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr uint32_t SRC = 0x100000, DST = 0x300000;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void load(uint32_t addr, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) do_put_mem_word(chipmemory + (addr += 2) - 2, w);
}

// One copy through the registers, as a program writes them.
void blitter_copy() {
    put_word(0xFF8A20, 2);
    put_word(0xFF8A22, 2);
    put_long(0xFF8A24, SRC);
    put_word(0xFF8A28, 0xFFFF);
    put_word(0xFF8A2A, 0xFFFF);
    put_word(0xFF8A2C, 0xFFFF);
    put_word(0xFF8A2E, 2);
    put_word(0xFF8A30, 2);
    put_long(0xFF8A32, DST);
    put_word(0xFF8A36, 80);
    put_word(0xFF8A38, 200);
    put_word(0xFF8A3A, 0x0203); // HOP 2 (source), OP 3 (copy)
    put_word(0xFF8A3C, 0x8000);
}

// The 68000 loop at 0x1000 from its start to its final BRA.S *; returns the emulated cycles.
uint64_t cpu_copy() {
    m68k_setpc(0x1000);
    uint64_t cycles = 0;
    for (;;) {
        const uint32_t opcode = do_get_mem_word(regs.insn_ptr);
        if (opcode == 0x60FE) return cycles;
        cycles += cpufunctbl[opcode](opcode);
    }
}

} // namespace

int main() {
    map_all_io();
    if (!map_ram(0x400000)) return 1;
    init_m68k();
    Blitter = 1;
    tos = 14;
    regs.supervisor = 1;
    regs.registers[15] = 0x8000;
    for (uint32_t i = 0; i < 32000; ++i) chipmemory[SRC + i] = uint8_t(i * 7);
    // lea SRC,a0 / lea DST,a1 / move.w #7999,d0 / loop: move.l (a0)+,(a1)+ / dbra d0,loop / bra.s *
    load(0x1000, {0x41F9, 0x0010, 0x0000, 0x43F9, 0x0030, 0x0000, 0x303C, 0x1F3F, 0x22D8, 0x51C8, 0xFFFC, 0x60FE});

    constexpr int rounds = 5, per_round = 200;
    double blit_best = 1e9, cpu_best = 1e9;
    uint64_t cycles = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = clock_type::now();
        for (int i = 0; i < per_round; ++i) blitter_copy();
        blit_best = std::min(blit_best, seconds_since(t0) / per_round);
        t0 = clock_type::now();
        for (int i = 0; i < per_round; ++i) cycles = cpu_copy();
        cpu_best = std::min(cpu_best, seconds_since(t0) / per_round);
    }
    if (y_count != 0 || chipmemory[DST + 31999] != uint8_t(31999 * 7)) {
        std::printf("the copy went wrong\n");
        return 1;
    }
    std::printf("Blitter full-screen copy (32000 bytes): %.1f us; 68000 MOVE.L loop on the emulator: %.1f us "
                "(%llu emulated cycles); Blitter / 68000 time ratio %.3f\n",
                blit_best * 1e6, cpu_best * 1e6, static_cast<unsigned long long>(cycles), blit_best / cpu_best);
    return 0;
}
