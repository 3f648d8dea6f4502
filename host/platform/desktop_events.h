// The desktop backend's events, menus and dialogs functions, gathered into its table by
// gtk/desktop.cpp. No toolkit types here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace plat::desktop {
// Events and input.
void pump(); // runs pending toolkit events (callbacks push into the queue)
void wait(uint32_t us); // runs toolkit events, waiting at most `us` for one
bool caps_lock();
void get_mouse(int& x, int& y);
void set_mouse(int x, int y);
void show_cursor(bool on);
void content_origin(int& x, int& y);
void beep();
bool open_uri(const std::string& uri);
void release_keys();
// Menus.
void menu_bar_build(const std::vector<MenuSpec>& menus);
void menu_bar_show(bool on);
void menu_item_changed(int menu, int item); // text, mark or enablement changed in the model
uint32_t menu_track();
// Test hooks that drive the toolkit itself: open the title of `command`'s menu and choose the
// item from the toolkit's loop; answer the next message dialog with OK (1) or Cancel (0).
bool menu_click(uint32_t command);
void answer_next_dialog(int answer);
} // namespace plat::desktop

// The layer's menu model, read by the desktop backend.
namespace plat {
struct MenuItemState {
    std::string text;
    bool mark = false;
    bool enabled = true;
};
const MenuItemState* menu_state(int menu, int item);
} // namespace plat

namespace plat::desktop {
// Dialogs, alerts and file choosers.
void check_dialog(const std::string& title, const std::vector<CheckBox>& boxes, ToggleFn toggled);
void about_dialog(const std::string& title, const std::string& text);
int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel);
bool choose_open_file(const std::string& title, std::string& path);
bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path);
} // namespace plat::desktop
