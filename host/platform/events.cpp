// Events section of the platform layer: the one event queue both backends fill, the 128-bit key
// map in the original host's virtual key numbers, the quit signal, and the dispatch of pointer,
// cursor, URI and dialog functions to the active backend.
#include <csignal>
#include <cstring>
#include <deque>

#include "host/platform/backend.h"
#include "host/platform/headless/headless.h"

namespace plat {

namespace {
std::deque<Event> queue;
uint8_t keymap[16];
bool cursor_on = true; // kept here for both backends
volatile std::sig_atomic_t quit_signalled = 0;
// Whether SIGINT is kept for the console debugger instead of asking to quit, and one kept.
volatile std::sig_atomic_t interrupt_diverted = 0, interrupt_kept = 0;

void on_quit_signal(int sig) {
    if (sig == SIGINT && interrupt_diverted) interrupt_kept = 1;
    else quit_signalled = 1;
}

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
    backend().pump();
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
        backend().wait(us);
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

void release_keys() {
    const bool command = key_down(VK_COMMAND);
    clear_keys();
    set_key(VK_COMMAND, command);
    backend().release_keys();
}

uint32_t get_modifiers() {
    uint32_t m = 0;
    if (key_down(VK_COMMAND)) m |= MOD_CMD;
    if (key_down(VK_SHIFT) || key_down(VK_RSHIFT)) m |= MOD_SHIFT;
    if (key_down(VK_OPTION)) m |= MOD_OPTION;
    if (key_down(VK_CONTROL)) m |= MOD_CONTROL;
    if (backend().caps_lock()) m |= MOD_CAPS;
    return m;
}

void get_mouse(int& x, int& y) { backend().get_mouse(x, y); }
void set_mouse(int x, int y) { backend().set_mouse(x, y); }
void show_cursor(bool on) {
    cursor_on = on;
    backend().show_cursor(on);
}

bool cursor_shown() { return cursor_on; }
void content_origin(int& x, int& y) { backend().content_origin(x, y); }
void beep() { backend().beep(); }
bool open_uri(const std::string& uri) { return backend().open_uri(uri); }

void check_dialog(const std::string& title, const std::vector<CheckBox>& boxes, ToggleFn toggled) {
    backend().check_dialog(title, boxes, toggled);
}

void about_dialog(const std::string& title, const std::string& text) { backend().about_dialog(title, text); }

void install_quit_signal() {
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    // Interrupt and hang-up from a terminal end the program as a termination request does:
    // through the quit sequence, so images, the printer capture and the preferences are written.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void divert_interrupt(bool on) {
    // One kept but never taken asks to quit once the diversion ends.
    if (!on && interrupt_kept) quit_signalled = 1;
    interrupt_diverted = on ? 1 : 0;
    interrupt_kept = 0;
}

bool take_interrupt() {
    if (!interrupt_kept) return false;
    interrupt_kept = 0;
    return true;
}

void request_quit() { quit_signalled = 1; }

} // namespace plat
