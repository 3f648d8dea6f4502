// Frozen states of the 4 MB machine: time to save one (written beside the target, flushed to
// the disk, renamed over it) and to restore one (read whole, checked, applied).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/freeze.h"
#include "core/memory.h"
#include "core/tos.h"
#include "host/paths.h"
#include "tests/whole_machine.h"

namespace fs = std::filesystem;

int main() {
    std::vector<uint8_t> rom(0x30000, 0); // TOS 1.4, "BRA.S *" at the start
    rom[0] = 0x60;
    rom[1] = 0xFE;
    rom[2] = 1;
    rom[3] = 4;
    const whole_machine::folder f(rom);
    const fs::path& dir = f.dir;
    set_app_dir(dir);
    map_all_io();
    map_ram(0x400000);
    map_cartridge();
    if (!load_tosstart((dir / "tos.img").string())) return 1;
    init_m68k();
    m68k_reset();
    for (uint32_t a = 0; a < chipmem_size; a += 4) chipmem_lput2(a, a * 2654435761u);
    const std::string path = (dir / "state").string();
    constexpr int rounds = 10;
    double save = 1e9, load = 1e9;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (!freeze(path)) return 1;
        auto t1 = std::chrono::steady_clock::now();
        if (!unfreeze(path)) return 1;
        auto t2 = std::chrono::steady_clock::now();
        save = std::min(save, std::chrono::duration<double>(t1 - t0).count());
        load = std::min(load, std::chrono::duration<double>(t2 - t1).count());
    }
    std::printf("frozen state, 4 MB machine (%ju bytes): save %.1f ms, restore %.1f ms (best of %d)\n",
                uintmax_t(fs::file_size(path)), save * 1e3, load * 1e3, rounds);
    return 0;
}
