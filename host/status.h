// The status line under the picture: drive lights, TOS field, pause marker, frame rate.
#pragma once
#include <cstdint>
#include <string>

#include "core/host.h"
#include "host/screen.h"

// Rectangles in window coordinates, set by open_screen from wline and wcol.
extern qd_rect status, rfps, rskip; // rcpr is in core/host.h
extern int32_t erlight, inclight; // light switch-off countdown

// One step of the light switch-off countdown (run once per drawn frame).
void light_step();
// Recomputes the rectangles for the current picture size.
void status_layout();
// Caps Lock's joystick mode, which holds every ordinary key back, shown as "Joy:" in place of
// "Skip:" while it is on (not while paused).
void draw_joystick_mode();

// Texts of the status line.
std::string status_tos_text(); // "Tos:%2d" or "EmuTos    "
std::string fps_text(uint32_t delta); // "%03d", 49-51 shown as 50, at most 999
