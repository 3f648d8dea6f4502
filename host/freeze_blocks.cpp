// The host shell's frozen-state blocks: "event" (the frame position and the line-A cursor
// following, 16 bytes) and "screen" (the 640x400 mode, host colours, video bases, raster line
// and frame size, 84 bytes), with the actions that follow a restore.
#include "core/blockio.h"
#include "chips/shifter.h"
#include "core/events.h"
#include "core/freeze.h"
#include "core/host.h"
#include "core/linea.h"
#include "host/events.h"
#include "host/screen.h"

int32_t freeze_event(std::FILE* f) {
    block_writer w{f};
    for (int32_t v : {cycles, noabase, old25a, old258}) w.i32(v);
    return w.status;
}

int32_t unfreeze_event(std::FILE* f) {
    block_reader r{f};
    const int32_t c = r.i32(), n = r.i32(), x = r.i32(), y = r.i32();
    if (r.status != 0) return r.status;
    // A state is saved between instructions, before the frame end wraps the position to -1.
    if (!in_range(c, -1, FRAME_END)) return -1;
    cycles = c;
    noabase = n;
    old25a = x;
    old258 = y;
    if (!frozen_followups_deferred) event_resume();
    return 0;
}

void event_resume() {
    backgroundFlag = 0;
    lastmx = 192;
    lastmy = 129;
}

int32_t freeze_screen(std::FILE* f) {
    block_writer w{f};
    w.i32(fixscreen);
    for (int32_t v : index1) w.i32(v);
    w.u32(video_base);
    w.u32(load_base);
    w.i32(raster);
    w.i32(videosize);
    return w.status;
}

int32_t unfreeze_screen(std::FILE* f) {
    block_reader r{f};
    const int32_t fix = r.i32();
    int32_t colours[16];
    for (int32_t& c : colours) c = r.i32();
    const uint32_t vb = r.u32(), lb = r.u32();
    const int32_t line = r.i32(), size = r.i32();
    if (r.status != 0) return r.status;
    // Bases come from 24-bit registers; the raster line runs 1-313 (314 until the frame end);
    // the frame renderer reads 32000 bytes, or 128000 in the 640x400 mode.
    if (!in_range(fix, 0, 1) || vb > 0xFFFFFF || lb > 0xFFFFFF || !in_range(line, 1, 314) ||
        (size != 32000 && size != 128000))
        return -1;
    fixscreen = fix;
    for (int i = 0; i < 16; ++i) index1[i] = colours[i];
    video_base = vb;
    load_base = lb;
    raster = line;
    videosize = size;
    if (!frozen_followups_deferred) screen_resume();
    return 0;
}

void screen_resume() { open_screen(); }
