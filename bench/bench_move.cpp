// Throughput of the MOVE/MOVEA handlers and a few common line-4 ones (TST, LEA, MOVEM) in the
// installed list: a loop of register, memory and stepped moves closed by BRA.S.
#include <chrono>
#include <cstdio>
#include <initializer_list>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/memory.h"

namespace {

// Big-endian words into emulated RAM at addr.
void load(uint32_t addr, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) do_put_mem_word(chipmemory + (addr += 2) - 2, w);
}

// Million instructions per host second over n steps of the dispatch loop from addr.
double mips(uint32_t addr, long n, uint64_t& cycles) {
    using clock = std::chrono::steady_clock;
    m68k_setpc(addr);
    const clock::time_point start = clock::now();
    for (long left = n; left > 0; left--) {
        const uint32_t opcode = do_get_mem_word(regs.insn_ptr);
        cycles += cpufunctbl[opcode](opcode);
    }
    return double(n) / std::chrono::duration<double>(clock::now() - start).count() / 1e6;
}

} // namespace

int main() {
    map_all_io();
    if (!map_ram(0x400000)) return 1;
    init_m68k();
    regs.supervisor = 1;
    regs.registers[8] = 0x2000; // A0
    regs.registers[9] = 0x3000; // A1
    regs.registers[15] = 0x8000; // A7
    // move.l d0,d1 / move.w (a0),d2 / move.l d1,(a1) / move.b 4(a0),5(a1) / move.l (a0)+,(a1)+ /
    // move.l -(a0),-(a1) / movea.l a0,a2 / tst.l d1 / lea 8(a0),a3 / bra.s loop
    load(0x1000,
         {0x2200, 0x3410, 0x2281, 0x1368, 0x0004, 0x0005, 0x22D8, 0x2320, 0x2448, 0x4A81, 0x47E8, 0x0008, 0x60E6});
    // movem.l d0-d3/a2-a3,-(a7) / movem.l (a7)+,d0-d3/a2-a3 / bra.s loop
    load(0x1100, {0x48E7, 0xF030, 0x4CDF, 0x0C0F, 0x60F6});
    constexpr long n = 200000000;
    uint64_t cycles = 0;
    const double moves = mips(0x1000, n, cycles);
    const double movem = mips(0x1100, n / 4, cycles);
    std::printf("moves: MOVE/MOVEA/TST/LEA loop %.1f M insn/s, MOVEM save/restore %.1f M insn/s (%llu cycles)\n",
                moves, movem, static_cast<unsigned long long>(cycles));
    return 0;
}
