// The headless backend's functions, gathered into its table by headless.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace plat::headless {
// Window: an in-memory surface of the asked size.
bool window_open(int width, int height, const char* title);
void window_close();
Surface* window_surface();
void window_set_fullscreen(bool on);
bool window_is_active();
bool window_is_fullscreen();
std::string window_title();
bool window_read_back(std::vector<uint32_t>& pixels, int& width, int& height);
void draw_text(Surface& s, int x, int y, const std::string& text, uint32_t rgb);
int text_width(const std::string& text);
void screen_bounds(int& width, int& height);
// Events: a scripted pointer and Caps Lock, recorded address launches.
bool caps_lock();
void get_mouse(int& x, int& y);
void set_mouse(int x, int y);
void content_origin(int& x, int& y);
bool open_uri(const std::string& uri);
// Dialogs and alerts on standard error, answered by the scripting hooks.
void check_dialog(const std::string& title, const std::vector<CheckBox>& boxes, ToggleFn toggled);
void about_dialog(const std::string& title, const std::string& text);
int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel);
bool choose_open_file(const std::string& title, std::string& path);
bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path);
} // namespace plat::headless
