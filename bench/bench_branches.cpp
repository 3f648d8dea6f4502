// Branch throughput of the installed handler list: a DBF/BRA.S loop inside one 64 KB page (the
// pointer-add path), and a pair of BRA.W jumping across a page boundary (the bank check path).
#include <chrono>
#include <cstdio>
#include <initializer_list>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/memory.h"

namespace {

void place(uint32_t addr, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        put_word(addr, w);
        addr += 2;
    }
}

// Runs n instructions from addr; returns million instructions per host second.
double run(uint32_t addr, long n, uint64_t& cycles) {
    m68k_setpc(addr);
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < n; i++) {
        const uint32_t op = do_get_mem_word(regs.insn_ptr);
        cycles += cpufunctbl[op](op);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return double(n) / s / 1e6;
}

} // namespace

int main() {
    map_all_io();
    if (!map_ram(0x400000)) return 1;
    init_m68k();
    regs.supervisor = 1;
    // loop: addq.w #1,d0 / dbf d1,loop / bra.s loop
    place(0x1000, {0x5240, 0x51C9, 0xFFFC, 0x60F8});
    // 0xFFFC: bra.w to 0x10010; 0x10010: bra.w back to 0xFFFC
    place(0xFFFC, {0x6000, 0x0012});
    place(0x10010, {0x6000, 0xFFEA});
    constexpr long n = 200000000;
    uint64_t cycles = 0;
    const double inside = run(0x1000, n, cycles);
    const double across = run(0xFFFC, n, cycles);
    std::printf("branches: in-page DBF/BRA.S loop %.1f M insn/s, page-crossing BRA.W %.1f M insn/s (%llu cycles)\n",
                inside, across, static_cast<unsigned long long>(cycles));
    return 0;
}
