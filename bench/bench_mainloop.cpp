// Main-loop throughput: emulated frames per host second with a 4-cycle do-nothing instruction,
// no pacing. Shows the cost of the step, the event window test and the event pass.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/memory.h"
#include "core/tos.h"
#include "host/paths.h"
#include "host/prefs.h"

namespace {
uint64_t steps = 0;
uint32_t nop4(uint32_t) {
    ++steps;
    return 4;
}
int frames_left = 0;
void count_down() {
    if (--frames_left <= 0) bQuitProgram = 1;
}
} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "vintarium-bench";
    std::filesystem::create_directories(dir);
    std::vector<char> rom(0x30000, 0);
    rom[0] = 0x60;
    rom[1] = char(0xFE);
    rom[2] = 1;
    rom[3] = 4;
    std::ofstream(dir / "tos.img", std::ios::binary).write(rom.data(), std::streamsize(rom.size()));
    set_app_dir(dir);
    map_all_io();
    map_ram(0x400000);
    map_cartridge();
    if (!load_tosstart((dir / "tos.img").string())) return 1;
    init_m68k();
    cpufunctbl[0x60FE] = nop4;
    maxspeed = 1;
    autosave = 0;
    frames_left = 500;
    frame_end_hook = count_down;
    const auto t0 = std::chrono::steady_clock::now();
    m68k_go(1);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("main loop: %d frames in %.3f s: %.0f frames/s, %.1f M steps/s\n", 500, s, 500 / s,
                double(steps) / s / 1e6);
    std::filesystem::remove_all(dir);
    return 0;
}
