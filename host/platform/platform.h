// The platform layer: the only road from Vintarium to the host toolkit. Two backends implement it
// (host/platform/backend.h): headless (in-memory surface, scripted events and answers, null audio)
// and desktop (GTK 3; SDL2 audio). The scripting hooks of the headless backend, which tests use,
// are in host/platform/headless/headless.h.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host.h"

namespace plat {

// ---- System: backend choice, clock, sleep, folders ----
bool init(bool desktop, int argc, char** argv); // false when the desktop backend cannot start
void shutdown();
// is_desktop, microseconds, tick_count and sleep_us are declared in core/host.h.
std::filesystem::path executable_dir();
// The preferences folder: $XDG_CONFIG_HOME/vintarium when XDG_CONFIG_HOME is absolute, else
// $HOME/.config/vintarium when HOME is absolute, else the same under the password database's home
// folder; empty when none of them is there (never a folder relative to the current one).
std::filesystem::path config_dir();
// The rule of config_dir on given values (null: unset or no entry).
std::filesystem::path config_dir_from(const char* xdg_config_home, const char* home, const char* passwd_home);

// ---- Window and surface ----
// 32-bit pixels 0x00RRGGBB; stride counts pixels per row.
struct Surface {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
};
bool window_open(int width, int height, const char* title); // creates or resizes the window
void window_close();
Surface* window_surface(); // null when no window
void window_present(); // show the surface now
void window_set_fullscreen(bool on);
bool window_is_active(); // in front and focused
// Text drawn into a surface (the status line), clipped to the surface; y is the baseline.
// Desktop: 9-point sans at 72 dpi. Headless: recorded (see plat::text_calls), 6 pixels per character.
void draw_text(Surface& s, int x, int y, const std::string& text, uint32_t rgb);
int text_width(const std::string& text);
int screen_depth(); // pixel depth of the main screen (32 on both backends)
void screen_bounds(int& width, int& height); // size of the main screen in pixels
void window_invalidate(); // the surface changed: repaint at the next present or pump
std::string window_title(); // "" while no window is open
bool window_is_fullscreen();
// What the screen shows of the window's content, 0x00RRGGBB rows without gaps (tests).
bool window_read_back(std::vector<uint32_t>& pixels, int& width, int& height);

// ---- Events and input ----
// One queue of host events; the desktop backend's toolkit callbacks and headless scripts push into it.
// Menu: the user opened the menu bar (headless: `menu` is the scripted choice). Close: the window's
// close box. Quit: a quit request (SIGTERM, the quit item). Activate/Deactivate: the application
// comes to the front or goes to the background. Update: the window must be redrawn.
enum class EventKind {
    None,
    KeyDown,
    KeyUp,
    MouseDown,
    MouseUp,
    Menu,
    Close,
    Quit,
    OpenDocuments,
    Activate,
    Deactivate,
    Zoom,
    Update
};
struct Event {
    EventKind kind = EventKind::None;
    int key = -1; // virtual key number 0..127 of the original host's keyboard
    uint32_t modifiers = 0; // MOD_* bits
    int x = 0, y = 0; // pointer position in the window's content
    int clicks = 1; // 2 for a double click
    uint32_t menu = 0; // menu id << 16 | item
    int chr = 0; // the key's character (lower case), for menu key equivalents
    uint32_t time_ms = 0; // when a key event happened, in milliseconds of the toolkit's clock; 0 unknown
    std::vector<std::string> paths;
};
constexpr uint32_t MOD_CMD = 1, MOD_SHIFT = 2, MOD_CAPS = 4, MOD_OPTION = 8, MOD_CONTROL = 16;
// Virtual keys of the modifiers in the key map.
constexpr int VK_COMMAND = 55, VK_SHIFT = 56, VK_CAPS = 57, VK_OPTION = 58, VK_CONTROL = 59, VK_RSHIFT = 60;
constexpr int VK_F11 = 103; // the full-screen key, never the ST's
// Virtual keys 54-63 are all modifiers, the ones without a name here too.
constexpr bool is_modifier_key(int vk) { return vk >= 54 && vk <= 63; }
bool poll_event(Event& e); // pumps the toolkit, pops one queued event
bool wait_event(Event& e, uint32_t us); // like poll_event, waiting at most `us` microseconds for one
// Pops the first queued event of one kind, leaving the others in order (pumps first).
bool take_event(EventKind kind, Event& e);
void push_event(const Event& e); // scripted input (headless) and toolkit callbacks
void flush_events(); // drops every queued event
size_t queued_events();
void pump(); // runs the toolkit's pending work without taking events
// get_keys and get_mouse, the two the machine polls, are declared in core/host.h.
void set_key(int key, bool down); // headless scripting; the desktop backend's key events
void clear_keys(); // all keys up (focus loss)
// The keys held now count as let go: they leave the key map (Command aside, which never reaches
// the ST), their repeats and release send nothing, and they count again from their next press.
void release_keys();
uint32_t get_modifiers(); // MOD_* of the keys held now and Caps Lock
void set_mouse(int x, int y); // headless scripting; warps the pointer on the desktop
void show_cursor(bool on);
void content_origin(int& x, int& y); // global position of the window content's top-left corner
void beep();
// Opens an address through the desktop's URI launcher (never a shell); false when it fails.
// Headless: recorded (see opened_uris) and answered by set_uri_answer.
bool open_uri(const std::string& uri);
// SIGTERM, SIGHUP and SIGINT become a Quit event (SIGINT is kept instead while the debugger
// diverts it: divert_interrupt in core/host.h).
void install_quit_signal();

// ---- Menus ----
// The menu bar is built from one table; items are numbered from 1 and a number the table skips
// is shown as a separator. A chosen item is reported as menu id << 16 | item. Check items never
// change their own mark: the program writes every mark.
struct MenuItemSpec {
    int item = 0;
    std::string text;
    char key = 0; // menu key equivalent (Command: Super or the right Control key on the desktop), 0 for none
    bool check = false;
    int submenu = 0; // id of the menu this item opens, 0 for none
};
struct MenuSpec {
    int id = 0;
    std::string title;
    bool in_bar = false; // a title of the menu bar (else a submenu)
    std::vector<MenuItemSpec> items;
};
void menu_bar_build(const std::vector<MenuSpec>& menus);
void menu_bar_show(bool on);
void menu_set_text(int menu, int item, const std::string& text);
void menu_set_mark(int menu, int item, bool on);
void menu_set_enabled(int menu, int item, bool on);
bool menu_exists(int menu, int item);
std::string menu_text(int menu, int item);
bool menu_mark(int menu, int item);
bool menu_enabled(int menu, int item);
// Runs the menu tracking opened by a Menu event and returns the chosen command (0 for none).
// Headless: returns `scripted`, the choice carried by the event.
uint32_t menu_track(uint32_t scripted);

// ---- Dialogs: options and About ----
// A modal dialog of check boxes with one closing button (item 1). `toggled` is called at every click
// on a box with its item number and new state. Headless: the clicks come from set_dialog_clicks,
// applied in order; item 1 (or the end of the script) closes the dialog.
struct CheckBox {
    int item = 0;
    std::string text;
    bool on = false;
};
using ToggleFn = void (*)(int item, bool on);
void check_dialog(const std::string& title, const std::vector<CheckBox>& boxes, ToggleFn toggled);
// A modal dialog showing a text with one closing button. Headless: printed on standard error.
void about_dialog(const std::string& title, const std::string& text);

// ---- Alerts, confirmations, file choosers ----
enum class AlertKind { Note, Caution, Stop };
// Returns 1 for OK, 0 for Cancel. Headless: prints on standard error, answers by set_confirm_answer.
int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel);
bool choose_open_file(const std::string& title, std::string& path);
bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path);

// ---- Audio ----
// One output device, 16-bit, two channels. The desktop plays through SDL2; the headless backend has a
// null device whose callback runs only when audio_render_null is called, unless the environment
// sets VINTARIUM_AUDIO=sdl (then SDL plays, with the driver SDL_AUDIODRIVER names: dummy, disk, ...).
using AudioCallback = void (*)(int16_t* out, int frames, void* user); // interleaved stereo
bool audio_open(int rate, AudioCallback cb, void* user); // opened paused; reopening closes first
void audio_close();
void audio_pause(bool paused); // while paused the callback does not run
void audio_lock(); // excludes the callback
void audio_unlock();
bool audio_is_open();
bool audio_is_paused(); // true while closed

} // namespace plat
