// The settings: plain globals that the machine and the host shell read, with their defaults
// when no preferences file exists. host/prefs.cpp maps them to and from the preferences record.
#pragma once
#include <cstdint>

extern int32_t autograb; // 0: capture the mouse without a first click
extern int32_t expand; // 0: low resolution at double size
extern int32_t Fastvideo; // 0: video counter follows the raster line only
extern int32_t Version; // 1: stored only
extern int32_t showFPS; // 1
extern int32_t vmode; // 0 low, 1 medium, 2 monochrome
extern int32_t Blitter; // 0: a Blitter is present
extern int32_t WPD; // 0 or 64: write protection for inserted floppy images
extern int32_t joytype; // 1..3: host keys acting as joysticks
extern int32_t nsound; // 0: sound wanted
extern int32_t sound; // follows nsound
extern int32_t maxspeed; // 0: run without frame pacing
extern int32_t EnableHD; // 1: hard disk enabled
extern int32_t autosave; // 1: autosave at quit, restore at start
extern int32_t printer; // 1: a printer is present
extern int32_t cycles_per_instruction; // 8
extern int32_t slowfdc; // 1: floppy completion 2000 cycles late
extern int32_t mem14mb; // 0: 14 MB of ST RAM from the next start
extern int32_t betterbus; // 1: bus errors for unanswered accesses
extern int32_t fixvdi; // 0: not saved
extern int32_t stmouse; // 1: not saved
extern int32_t fullscreen; // 0: not saved

// Every setting back to its default.
void settings_reset();
// The default of one of the settings above (0 for any other variable).
int32_t setting_default(const int32_t* setting);
