// Line-A screen hook: the hard-disk driver reports TOS's line-A variables (request 1 of the call
// port), and request 2 switches the desktop to a 640x400 screen with 16 colours by patching
// TOS's line-A and VDI tables and its memory top.
#pragma once
#include <cstdint>

extern uint32_t abase; // 68000 address of the line-A variables; 0 until reported after a reset
extern int32_t fixscreen; // 1 while the 640x400 16-colour mode is active
extern int32_t adone; // cleared by the processor reset
extern int32_t fixvdi; // the option that allows request 2 (kept with the settings)

constexpr uint32_t LINEA_SCREEN_BYTES = 128000; // 640 x 400 pixels at 4 bits

// Request 1: remembers D0 as the line-A base, first report after a reset only.
void getlinea();
// Request 2: the 640x400 mode (refused while no base has been reported).
void Init_Linea();
// The screen-memory step of Init_Linea: memory top, screen base and the Shifter's base.
void init_mem();
// Base of the reserved screen at the top of RAM, on a 1 KB boundary.
uint32_t linea_screen_base();
