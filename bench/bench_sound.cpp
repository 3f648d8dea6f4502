// Cost of tone synthesis per emulated frame (882 samples) in the slowest setting: three tones,
// noise at its shortest period on every channel and the fastest envelope. Target: well under 1 ms
// of the 20 ms frame. Then the same frames muted, as at maximum speed.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "chips/sound.h"

namespace {
uint64_t checksum = 0;
void sink(int32_t s) { checksum += uint32_t(s); }
void reg(int r, int v) {
    AY8910_control_port(uint32_t(r));
    AY8910_write_port_sync(uint32_t(v), 0);
}
} // namespace

int main() {
    using clock = std::chrono::steady_clock;
    AY8910_sh_start(2000000, 44100, 50, 160256, sink, nullptr, nullptr, nullptr, nullptr);
    reg(0, 1);
    reg(2, 3);
    reg(4, 7);
    reg(6, 0); // noise at period_unit: the most passes per sample
    reg(7, 0x00);
    reg(8, 0x10);
    reg(9, 15);
    reg(10, 12);
    reg(13, 0x0E); // triangle at the fastest envelope
    constexpr int frames = 2000;
    auto per_frame = [&] {
        const auto t0 = clock::now();
        for (int f = 0; f < frames; ++f) AY8910_sh_update();
        return std::chrono::duration<double, std::micro>(clock::now() - t0).count() / frames;
    };
    const double us = per_frame();
    std::printf("synthesis: %.1f us per frame of 882 samples (target < 1000 us): %s (checksum %llu)\n", us,
                us < 1000.0 ? "ok" : "SLOW", static_cast<unsigned long long>(checksum));
    // Muted at maximum speed: the chip's state advances, nothing is mixed.
    AY8910_quiet = 1;
    const double quiet_us = per_frame();
    AY8910_quiet = 0;
    std::printf("muted at maximum speed: %.1f us per frame\n", quiet_us);
    return us < 1000.0 ? 0 : 1;
}
