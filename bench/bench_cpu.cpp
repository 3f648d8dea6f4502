// Emulated instructions per second: the CRC-32 test program run in a loop from RAM through
// the dispatch table, as the main loop does (one table lookup and one call per instruction). Each
// round's result must equal the same source compiled for the host.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/memory.h"

namespace host_crc32 {
#include "tests/m68k/c/crc32.c"
}

int main() {
    std::ifstream f(M68K_BIN_DIR "/crc32.bin", std::ios::binary);
    std::vector<uint8_t> bin(std::istreambuf_iterator<char>(f), {});
    if (bin.empty()) {
        std::printf("crc32.bin not found in %s (needs m68k-linux-gnu-gcc)\n", M68K_BIN_DIR);
        return 1;
    }
    map_all_io();
    if (!map_ram(0x400000)) return 1;
    init_m68k();
    std::memcpy(chipmemory + 0x1000, bin.data(), bin.size());
    regs.supervisor = 1;
    regs.intmask = 7;

    uint64_t insns = 0, cyc = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int round = 0; round < 200; round++) {
        std::memset(chipmemory + 0x600, 0, 8);
        m68k_setpc(0x1000);
        while (do_get_mem_long(chipmemory + 0x604) != 0x600DF00D) {
            uint32_t op = do_get_mem_word(regs.insn_ptr);
            cyc += cpufunctbl[op](op);
            insns++;
        }
        if (do_get_mem_long(chipmemory + 0x600) != host_crc32::program_main()) {
            std::printf("wrong CRC in round %d: %08x\n", round, do_get_mem_long(chipmemory + 0x600));
            return 1;
        }
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double ips = double(insns) / s;
    double st_ips = double(insns) / (double(cyc) / 8.0e6); // a real 8 MHz ST at the same cycle counts
    std::printf("emulated instructions: %llu in %.3f s\n", (unsigned long long)insns, s);
    std::printf("%.1f million instructions per second, %.1f times an 8 MHz ST\n", ips / 1e6, ips / st_ips);
    return 0;
}
