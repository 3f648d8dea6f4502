// The desktop backend's window functions, gathered into its table by gtk/desktop.cpp. No toolkit
// types here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace plat::desktop {
bool window_open(int width, int height, const char* title);
void window_close();
Surface* window_surface();
void window_present();
void window_invalidate();
void window_set_fullscreen(bool on);
bool window_is_active();
bool window_is_fullscreen();
std::string window_title();
bool window_read_back(std::vector<uint32_t>& pixels, int& width, int& height);
void draw_text(Surface& s, int x, int y, const std::string& text, uint32_t rgb);
int text_width(const std::string& text);
int screen_depth();
void screen_bounds(int& width, int& height);
} // namespace plat::desktop
