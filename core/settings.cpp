// The settings and their defaults.
#include "core/settings.h"

// Keeps each setting twice, as a live global with its start value here and as a default in the
// table below. The two must agree, or settings_reset brings back a value other than the one at
// start.
int32_t autograb = 0, expand = 0, Fastvideo = 0, Version = 1, showFPS = 1, vmode = 0, Blitter = 0;
int32_t WPD = 0, joytype = 1, nsound = 0, sound = 0, maxspeed = 0, EnableHD = 1, autosave = 1;
int32_t printer = 1, cycles_per_instruction = 8, slowfdc = 1, mem14mb = 0, betterbus = 1;
int32_t fixvdi = 0, stmouse = 1, fullscreen = 0;

namespace {

struct setting {
    int32_t* var;
    int32_t def;
};

const setting defaults[] = {
    {&autograb, 0}, {&expand, 0},     {&Fastvideo, 0}, {&Version, 1},
    {&showFPS, 1},  {&vmode, 0},      {&Blitter, 0},   {&WPD, 0},
    {&joytype, 1},  {&nsound, 0},     {&sound, 0},     {&maxspeed, 0},
    {&EnableHD, 1}, {&autosave, 1},   {&printer, 1},   {&cycles_per_instruction, 8},
    {&slowfdc, 1},  {&mem14mb, 0},    {&betterbus, 1}, {&fixvdi, 0},
    {&stmouse, 1},  {&fullscreen, 0},
};

} // namespace

void settings_reset() {
    for (const setting& s : defaults) *s.var = s.def;
}

// Matches by address; a result of 0 is either a real default or an unlisted variable.
int32_t setting_default(const int32_t* var) {
    for (const setting& s : defaults)
        if (s.var == var) return s.def;
    return 0;
}
