// Emulated instructions per second: the CRC-32 test program run in a loop from flat RAM through
// the dispatch table, as the main loop does (one table lookup and one call per instruction).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/memory.h"

namespace {
std::vector<uint8_t> ram(0x1000000 + MEM_GUARD);
uint32_t lget(uint32_t a) { return do_get_mem_long(&ram[a]); }
uint32_t wget(uint32_t a) { return do_get_mem_word(&ram[a]); }
uint32_t bget(uint32_t a) { return ram[a]; }
void lput(uint32_t a, uint32_t v) { do_put_mem_long(&ram[a], v); }
void wput(uint32_t a, uint32_t v) { do_put_mem_word(&ram[a], v); }
void bput(uint32_t a, uint32_t v) { ram[a] = uint8_t(v); }
uint8_t* xlate(uint32_t a) { return &ram[a]; }
int check(uint32_t, uint32_t) { return 1; }
memory_bank flat = {lget, wget, bget, lput, wput, bput, xlate, check};
} // namespace

int main() {
    std::ifstream f(M68K_BIN_DIR "/crc32.bin", std::ios::binary);
    std::vector<uint8_t> bin(std::istreambuf_iterator<char>(f), {});
    if (bin.empty()) {
        std::printf("crc32.bin not found in %s (needs m68k-linux-gnu-gcc)\n", M68K_BIN_DIR);
        return 1;
    }
    init_m68k();
    for (auto& b : mem_banks) b = &flat;
    chipmem_size = 0xE00000; // RAM as far as the set-PC checks are concerned
    std::memcpy(&ram[0x1000], bin.data(), bin.size());
    regs.supervisor = 1;
    regs.intmask = 7;

    uint64_t insns = 0, cyc = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int round = 0; round < 60; round++) {
        std::memset(&ram[0x600], 0, 8);
        m68k_setpc(0x1000);
        while (do_get_mem_long(&ram[0x604]) != 0x600DF00D) {
            uint32_t op = do_get_mem_word(regs.insn_ptr);
            cyc += cpufunctbl[op](op);
            insns++;
        }
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double ips = double(insns) / s;
    double st_ips = double(insns) / (double(cyc) / 8.0e6); // a real 8 MHz ST at the same cycle counts
    std::printf("emulated instructions: %llu in %.3f s\n", (unsigned long long)insns, s);
    std::printf("%.1f million instructions per second, %.1f times an 8 MHz ST\n", ips / 1e6, ips / st_ips);
    return 0;
}
