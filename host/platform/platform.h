// The platform layer: the only road from Vintarium to the host toolkit. Two backends implement it:
// headless (in-memory surface, scripted events and answers, null audio) and desktop (GTK 3; SDL2 audio).
// Each section's functions dispatch on plat::is_desktop() to the backend in headless/ or gtk/.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plat {

// ---- System: backend choice, clock, sleep, folders ----
bool init(bool desktop, int argc, char** argv); // false when the desktop backend cannot start
bool is_desktop();
void shutdown();
uint64_t microseconds();      // monotonic
uint32_t tick_count();        // 60 Hz ticks since start
void sleep_us(uint32_t us);
std::filesystem::path executable_dir();
std::filesystem::path config_dir(); // $XDG_CONFIG_HOME/vintarium or ~/.config/vintarium

// ---- Window and surface ----
// 32-bit pixels 0x00RRGGBB; stride counts pixels per row.
struct Surface {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
};
bool window_open(int width, int height, const char* title); // creates or resizes the window
void window_close();
Surface* window_surface();                                // null when no window
void window_present();                                    // show the surface now
void window_set_fullscreen(bool on);
bool window_is_active();                                  // in front and focused
// Text drawn into a surface (the status line), clipped to the surface; y is the baseline.
// Desktop: 9-point sans at 72 dpi. Headless: recorded (see text_calls), 6 pixels per character.
void draw_text(Surface& s, int x, int y, const std::string& text, uint32_t rgb);
int text_width(const std::string& text);
int screen_depth();                          // pixel depth of the main screen (32 on both backends)
void screen_bounds(int& width, int& height); // size of the main screen in pixels
void window_invalidate();                    // the surface changed: repaint at the next present or pump
std::string window_title();                  // "" while no window is open
bool window_is_fullscreen();
uint32_t window_present_count();             // window_present calls since start (tests)
// What the screen shows of the window's content, 0x00RRGGBB rows without gaps (tests).
bool window_read_back(std::vector<uint32_t>& pixels, int& width, int& height);
struct TextCall {
    int x, y;
    std::string text;
    uint32_t rgb;
};
const std::vector<TextCall>& text_calls();   // headless: draw_text calls since the last clear
void clear_text_calls();

// ---- Events and input ----
enum class EventKind { None, KeyDown, KeyUp, MouseDown, MouseUp, Menu, Close, Quit, OpenDocuments, Activate, Deactivate };
struct Event {
    EventKind kind = EventKind::None;
    int key = -1;            // virtual key number 0..127 of the original host's keyboard
    uint32_t modifiers = 0;  // MOD_* bits
    int x = 0, y = 0;        // pointer position in the window's picture
    int clicks = 1;          // 2 for a double click
    uint32_t menu = 0;       // menu id << 16 | item
    std::vector<std::string> paths;
};
constexpr uint32_t MOD_CMD = 1, MOD_SHIFT = 2, MOD_CAPS = 4, MOD_OPTION = 8, MOD_CONTROL = 16;
bool poll_event(Event& e);             // pumps the toolkit, pops one queued event
void push_event(const Event& e);       // scripted input (headless) and toolkit callbacks
void get_keys(uint8_t keymap[16]);     // 128-bit map: bit (k & 7) of byte (k >> 3) for key k
void set_key(int key, bool down);      // headless scripting
void get_mouse(int& x, int& y);
void set_mouse(int x, int y);          // headless scripting; warps on the desktop
void show_cursor(bool on);

// ---- Alerts, confirmations, file choosers ----
enum class AlertKind { Note, Caution, Stop };
// Returns 1 for OK, 0 for Cancel. Headless: prints on standard error, answers by set_confirm_answer.
int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel);
void set_confirm_answer(int answer);
bool choose_open_file(const std::string& title, std::string& path);
bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path);
void set_file_answers(const std::vector<std::string>& paths); // headless: answers queue, "" = cancel

// ---- Audio ----
using AudioCallback = void (*)(int16_t* out, int frames, void* user); // interleaved stereo
bool audio_open(int rate, AudioCallback cb, void* user);
void audio_close();
void audio_pause(bool paused);
void audio_lock();
void audio_unlock();

} // namespace plat
