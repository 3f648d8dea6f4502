// The real main loop (m68k_go with its scheduler and per-instruction checks) on the whole machine:
// emulated instructions per second of the CRC program with the vertical-blank interrupt on, and
// the host time of a frame with the processor idling in STOP. Medians of several runs.
#include <cstdio>
#include <cstdlib>

#include "bench/machine_runs.h"

using namespace machine_runs;

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    constexpr int crc_frames = 300, idle_frames = 2000;
    const std::vector<uint8_t> crc_rom = whole_machine::program_rom(false),
                               idle_rom = whole_machine::program_rom(true);
    if (crc_rom.empty()) {
        std::printf("crc_rom.bin or crc32.bin not found in %s (needs the m68k cross tools)\n", M68K_BIN_DIR);
        return 1;
    }
    whole_machine::folder crc(crc_rom), idle(idle_rom);
    std::vector<double> crc_s, idle_s;
    for (int r = 0; r < rounds; ++r) {
        timed(crc, 0, crc_frames);
        crc_s.push_back(frame_end_s.back());
        timed(idle, 0, idle_frames);
        idle_s.push_back(frame_end_s.back());
    }
    const uint64_t insns = instructions_per_frame_end(crc, 0, crc_frames).back();
    std::printf(
        "main loop, CRC program: %llu instructions in %d frames, %.3f s, %.1f million instructions per second\n",
        (unsigned long long)insns, crc_frames, median(crc_s), double(insns) / median(crc_s) / 1e6);
    std::printf("main loop, idle in STOP: %.2f us per frame (%d frames)\n", median(idle_s) / idle_frames * 1e6,
                idle_frames);
    return 0;
}
