// Shared start of the video tests: settings to their defaults, a fresh low-resolution headless
// window, the frame position at the start of a normal frame.
#pragma once
#include "chips/shifter.h"
#include "core/events.h"
#include "core/ext.h"
#include "host/prefs.h"
#include "host/screen.h"

inline void fresh_video_state() {
    fullscreen = expand = fixscreen = pause1 = flagmouse = Fastvideo = 0;
    betterbus = 0;
    vmode = 0;
    oldDepth = 0;
    owcol = owline = 0;
    Screen_Init();
    scheduler_reset();
    frames = 10;
    init_shifter(0);
}

// Back to the defaults the rest of the program expects.
inline void leave_video_state() {
    fullscreen = expand = fixscreen = pause1 = flagmouse = Fastvideo = 0;
    betterbus = 1;
    vis = 64;
    nvisi = 200;
    oldDepth = 0;
    owcol = owline = 0;
    Screen_Init();
    init_shifter(0);
}
