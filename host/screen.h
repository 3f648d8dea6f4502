// The emulator window and the screen renderers: the raster renderer (low and medium resolution,
// line by line with borders) and the frame renderer (monochrome and the 640x400 16-colour mode).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"

extern int32_t cmode; // window layout 0-4
extern int32_t drawbig; // 1 while cmode is 4 (low resolution doubled)
extern int32_t wcol, wline;
extern int32_t owcol, owline, beforefull;
extern int32_t oldDepth; // pixel depth of the main screen (16 or 32 are drawn)
extern qd_rect res; // the ST picture inside the window, for the mouse code
extern qd_rect Bounds; // the main screen
extern int32_t leftPos, topPos;

// Redraw flags (the others are in core/host.h).
extern int32_t cpalnext;

// Raster frame buffers, wline rows of wcol pixels without gaps.
constexpr uint32_t BUFFERV32_BYTES = 3200000, BUFFERV16_BYTES = 1000000;
extern std::vector<uint32_t> bufferv32;
extern std::vector<uint16_t> bufferv16;

// Border colour last painted per raster line; BORDER_DIRTY forces the next paint.
constexpr int32_t BORDER_LINES = 330;
constexpr int32_t BORDER_DIRTY = 998098;
extern int32_t qdborder[BORDER_LINES], dirborder[BORDER_LINES];

void testvideo();
void drawraster32_b(int32_t line);
void drawraster16_b(int32_t line);
void Line_Draw_b();
void Screen_Draw32();
void Screen_Draw16();
void buffers_init();
void Screen_Reset();
void restore_depth();
void Screen_PrintInit();
void Screen_PrintSetup();
void Screen_Print();
void Screen_Copy();
void Screen_Dump();

// Writes the emulated picture (the window's picture area, without the status line) as PNG.
bool write_screenshot(const std::string& path, std::string* why = nullptr); // false with the reason
