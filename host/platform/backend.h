// The one interface a platform backend implements: a table of functions, one per toolkit service.
// plat::init chooses the active table once at start; the sections of the platform layer (window,
// events, menus, dialogs, alerts, audio) call through it and keep what both backends share (the
// event queue, the key map, the menu model, the cursor flag).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace plat {

struct Backend {
    const char* name;
    // System.
    bool (*start)(int argc, char** argv); // false when the toolkit cannot start (no display)
    void (*shutdown)();
    // Window and surface.
    bool (*window_open)(int width, int height, const char* title);
    void (*window_close)();
    Surface* (*window_surface)();
    void (*window_present)();
    void (*window_invalidate)();
    void (*window_set_fullscreen)(bool on);
    bool (*window_is_active)();
    bool (*window_is_fullscreen)();
    std::string (*window_title)();
    bool (*window_read_back)(std::vector<uint32_t>& pixels, int& width, int& height);
    void (*draw_text)(Surface& s, int x, int y, const std::string& text, uint32_t rgb);
    int (*text_width)(const std::string& text);
    int (*screen_depth)();
    void (*screen_bounds)(int& width, int& height);
    // Events and input.
    void (*pump)(); // runs pending toolkit work (callbacks push into the queue)
    void (*wait)(uint32_t us); // waits at most `us` for toolkit events
    bool (*caps_lock)();
    void (*get_mouse)(int& x, int& y);
    void (*set_mouse)(int x, int y);
    void (*show_cursor)(bool on);
    void (*content_origin)(int& x, int& y);
    void (*beep)();
    bool (*open_uri)(const std::string& uri);
    void (*release_keys)(); // the keys held now leave the key map until pressed anew
    // Menus: the bar shown from the table and the layer's model.
    void (*menu_bar_build)(const std::vector<MenuSpec>& menus);
    void (*menu_bar_show)(bool on);
    void (*menu_item_changed)(int menu, int item);
    uint32_t (*menu_track)(); // the command chosen after a Menu event, 0 for none
    // Dialogs, alerts and file choosers.
    void (*check_dialog)(const std::string& title, const std::vector<CheckBox>& boxes, ToggleFn toggled);
    void (*about_dialog)(const std::string& title, const std::string& text);
    int (*alert)(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel);
    bool (*choose_open_file)(const std::string& title, std::string& path);
    bool (*choose_save_file)(const std::string& title, const std::string& proposed, std::string& path);
    // Audio device; null in a backend without one.
    bool (*audio_open)(int rate, AudioCallback cb, void* user);
    void (*audio_close)();
    void (*audio_pause)(bool paused);
    void (*audio_lock)();
    void (*audio_unlock)();
};

const Backend& headless_backend();
// The GTK 3 and SDL2 backend; null in a build without it (host/platform/gtk/ or
// host/platform/no_desktop/ is compiled in, never both).
const Backend* desktop_backend();
// The table chosen by init (the headless one before).
const Backend& backend();

} // namespace plat
