// Events section of the platform layer: the one event queue both backends fill, the 128-bit key
// map in the original host's virtual key numbers, the quit signal, and the dispatch of pointer,
// cursor and URI functions to the active backend.
#include <csignal>
#include <cstring>
#include <deque>

#include "host/platform/desktop_events.h"
#include "host/platform/headless/headless_events.h"
#include "host/platform/platform.h"

namespace plat {

namespace {
std::deque<Event> queue;
uint8_t keymap[16];
bool caps_on = false;
volatile std::sig_atomic_t quit_signalled = 0;

void on_quit_signal(int) { quit_signalled = 1; }

void take_signal() {
    if (!quit_signalled) return;
    quit_signalled = 0;
    Event e;
    e.kind = EventKind::Quit;
    queue.push_back(e);
}

bool key_down(int k) { return (keymap[k >> 3] >> (k & 7)) & 1; }
} // namespace

void pump() {
    if (is_desktop()) desktop::pump();
    take_signal();
}

bool poll_event(Event& e) {
    pump();
    if (queue.empty()) return false;
    e = std::move(queue.front());
    queue.pop_front();
    return true;
}

bool wait_event(Event& e, uint32_t us) {
    pump();
    if (queue.empty()) {
        if (is_desktop()) desktop::wait(us);
        else sleep_us(us);
        take_signal();
    }
    return poll_event(e);
}

bool take_event(EventKind kind, Event& e) {
    pump();
    for (auto it = queue.begin(); it != queue.end(); ++it)
        if (it->kind == kind) {
            e = std::move(*it);
            queue.erase(it);
            return true;
        }
    return false;
}

void push_event(const Event& e) { queue.push_back(e); }
void flush_events() { queue.clear(); }
size_t queued_events() { return queue.size(); }

void get_keys(uint8_t out[16]) { std::memcpy(out, keymap, sizeof keymap); }

void set_key(int key, bool down) {
    if (key < 0 || key > 127) return;
    if (down) keymap[key >> 3] |= uint8_t(1u << (key & 7));
    else keymap[key >> 3] &= uint8_t(~(1u << (key & 7)));
}

void clear_keys() { std::memset(keymap, 0, sizeof keymap); }

void set_caps_lock(bool on) { caps_on = on; }

uint32_t get_modifiers() {
    uint32_t m = 0;
    if (key_down(VK_COMMAND)) m |= MOD_CMD;
    if (key_down(VK_SHIFT) || key_down(VK_RSHIFT)) m |= MOD_SHIFT;
    if (key_down(VK_OPTION)) m |= MOD_OPTION;
    if (key_down(VK_CONTROL)) m |= MOD_CONTROL;
    if (is_desktop() ? desktop::caps_lock() : caps_on) m |= MOD_CAPS;
    return m;
}

void get_mouse(int& x, int& y) {
    if (is_desktop()) desktop::get_mouse(x, y);
    else headless::get_mouse(x, y);
}

void set_mouse(int x, int y) {
    if (is_desktop()) desktop::set_mouse(x, y);
    else headless::set_mouse(x, y);
}

void show_cursor(bool on) {
    headless::show_cursor(on); // keeps the state for both backends
    if (is_desktop()) desktop::show_cursor(on);
}

bool cursor_shown() { return headless::cursor_shown(); }

void content_origin(int& x, int& y) {
    if (is_desktop()) desktop::content_origin(x, y);
    else headless::content_origin(x, y);
}

void beep() {
    if (is_desktop()) desktop::beep();
}

bool open_uri(const std::string& uri) {
    return is_desktop() ? desktop::open_uri(uri) : headless::open_uri(uri);
}
const std::vector<std::string>& opened_uris() { return headless::opened_uris(); }
void set_uri_answer(bool ok) { headless::set_uri_answer(ok); }

void check_dialog(const std::string& title, const std::vector<CheckBox>& boxes, ToggleFn toggled) {
    if (is_desktop()) desktop::check_dialog(title, boxes, toggled);
    else headless::check_dialog(title, boxes, toggled);
}
void set_dialog_clicks(const std::vector<int>& items) { headless::set_dialog_clicks(items); }

void about_dialog(const std::string& title, const std::string& text) {
    if (is_desktop()) desktop::about_dialog(title, text);
    else headless::about_dialog(title, text);
}

void install_quit_signal() {
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    // Interrupt and hang-up from a terminal end the program as a termination request does:
    // through the quit sequence, so images, the printer capture and the preferences are written.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

} // namespace plat

// Stand-ins for a build without the desktop backend (never called: is_desktop() is false then).
#define WEAK __attribute__((weak))
namespace plat::desktop {
WEAK void pump() {}
WEAK void wait(uint32_t us) { sleep_us(us); }
WEAK bool caps_lock() { return false; }
WEAK void get_mouse(int& x, int& y) { x = y = 0; }
WEAK void set_mouse(int, int) {}
WEAK void show_cursor(bool) {}
WEAK void content_origin(int& x, int& y) { x = y = 0; }
WEAK void beep() {}
WEAK bool open_uri(const std::string&) { return false; }
WEAK void menu_bar_build(const std::vector<MenuSpec>&) {}
WEAK void menu_bar_show(bool) {}
WEAK void menu_item_changed(int, int) {}
WEAK uint32_t menu_track() { return 0; }
WEAK bool menu_click(uint32_t) { return false; }
WEAK void answer_next_dialog(int) {}
WEAK void check_dialog(const std::string& title, const std::vector<CheckBox>& boxes, ToggleFn toggled) {
    headless::check_dialog(title, boxes, toggled);
}
WEAK void about_dialog(const std::string& title, const std::string& text) { headless::about_dialog(title, text); }
} // namespace plat::desktop
