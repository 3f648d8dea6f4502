// Headless backend of the events section: a scripted pointer, the cursor state, and recorded
// URI launches.
#pragma once
#include <string>
#include <vector>

namespace plat::headless {
void get_mouse(int& x, int& y);
void set_mouse(int x, int y);
void show_cursor(bool on);
bool cursor_shown();
void content_origin(int& x, int& y);
bool open_uri(const std::string& uri);
const std::vector<std::string>& opened_uris();
void set_uri_answer(bool ok);
} // namespace plat::headless

#include "host/platform/platform.h"
namespace plat::headless {
void check_dialog(const std::string& title, const std::vector<CheckBox>& boxes, ToggleFn toggled);
void set_dialog_clicks(const std::vector<int>& items);
void about_dialog(const std::string& title, const std::string& text);
} // namespace plat::headless
