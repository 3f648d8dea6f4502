// Cost of the screen renderers in the headless backend: whole frames of the raster renderer
// (low, medium, low doubled, open borders) and of the monochrome frame renderer. A frame lasts
// 20 ms of host time; the renderers should take well under 1 ms of it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "chips/shifter.h"
#include "core/events.h"
#include "core/ext.h"
#include "core/memory.h"
#include "host/prefs.h"
#include "host/screen.h"

namespace {

constexpr uint32_t RAM = 512 * 1024;

double frame_us(void (*frame)(), int rounds) {
    using clock = std::chrono::steady_clock;
    double best = 1e18;
    for (int r = 0; r < rounds; r++) {
        const auto t0 = clock::now();
        frame();
        best = std::min(best, std::chrono::duration<double, std::micro>(clock::now() - t0).count());
    }
    return best;
}

void raster_frame() {
    drawnext = 1;
    for (int32_t n = 1; n <= 313; n++) drawraster(n);
}

void mono_frame() {
    drawnext = 1;
    Screen_Draw();
}

} // namespace

int main() {
    std::unique_ptr<uint8_t[]> ram(new uint8_t[RAM]);
    for (uint32_t i = 0; i < RAM; i++) ram[i] = uint8_t(i * 2654435761u >> 24);
    chipmemory = ram.get();
    chipmem_size = RAM;
    Screen_Init();
    video_base = 0x8000;
    vis = 64;
    nvisi = 200;
    struct Case {
        const char* name;
        int mode, expand_on, open_borders;
        void (*frame)();
    };
    const Case cases[] = {
        {"low resolution", 0, 0, 0, raster_frame},     {"low, open top and bottom borders", 0, 0, 1, raster_frame},
        {"low at double size", 0, 1, 0, raster_frame}, {"medium resolution", 1, 0, 0, raster_frame},
        {"monochrome", 2, 0, 0, mono_frame},
    };
    bool ok = true;
    for (const Case& c : cases) {
        expand = c.expand_on;
        init_shifter(c.mode);
        for (uint32_t i = 0; i < 16; i++) SHIFTER_PutW(0xFF8240 + 2 * i, i * 0x111 & 0x777);
        vis = c.open_borders ? 35 : 64;
        nvisi = c.open_borders ? 267 : 200;
        const double us = frame_us(c.frame, 200);
        ok = ok && us < 1000;
        std::printf("%-34s best %7.1f us per frame\n", c.name, us);
    }
    std::printf("target < 1000 us per frame: %s\n", ok ? "ok" : "SLOW");
    return 0;
}
