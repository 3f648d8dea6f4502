// EmuTOS booting to its desktop headless at maximum speed, reported in three parts: start-up
// (before the first instruction), the boot (up to the first frame from which the processor ends
// every frame in STOP, the idle desktop) with its emulated instructions per second, and the idle
// desktop frames. Medians of several runs.
#include <cstdio>
#include <cstdlib>

#include "bench/machine_runs.h"

namespace fs = std::filesystem;
using namespace machine_runs;

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 1500;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path rom = fs::path(VINTARIUM_SHARED_DIR) / "roms" / "etos256us.img";
    if (!fs::exists(rom)) {
        std::printf("EmuTOS image not found at %s\n", rom.c_str());
        return 1;
    }
    whole_machine::folder f(whole_machine::read_bytes(rom));
    std::vector<double> startup, boot, idle, total;
    int desktop = 0;
    for (int r = 0; r < rounds; ++r) {
        timed(f, 0, frames);
        if (int(frame_end_s.size()) != frames) {
            std::printf("the run ended after %zu frames\n", frame_end_s.size());
            return 1;
        }
        int d = frames;
        while (d > 0 && ended_stopped[size_t(d - 1)]) --d;
        desktop = d + 1; // first frame of the idle run
        if (desktop >= frames) {
            std::printf("EmuTOS did not reach an idle desktop in %d frames\n", frames);
            return 1;
        }
        startup.push_back(startup_s);
        boot.push_back(frame_end_s[size_t(desktop - 1)]);
        idle.push_back((frame_end_s.back() - frame_end_s[size_t(desktop - 1)]) / (frames - desktop));
        total.push_back(startup_s + frame_end_s.back());
    }
    const std::vector<uint64_t> insns = instructions_per_frame_end(f, 0, frames);
    const double boot_s = median(boot);
    std::printf("EmuTOS start-up: %.1f ms\n", median(startup) * 1e3);
    std::printf("EmuTOS boot to the desktop: %d frames in %.3f s, %.1f times real time, "
                "%.1f million instructions per second\n",
                desktop, boot_s, desktop / boot_s / 50.0, double(insns[size_t(desktop - 1)]) / boot_s / 1e6);
    std::printf("EmuTOS idle desktop: %.1f us per frame\n", median(idle) * 1e6);
    std::printf("EmuTOS whole run, %d frames: %.3f s, %.1f times real time (median of %d)\n", frames, median(total),
                frames / median(total) / 50.0, rounds);
    return 0;
}
