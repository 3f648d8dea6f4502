// Window section of the platform layer: an in-memory surface for the headless backend, and the
// dispatch to the desktop backend when that one runs.
#include <algorithm>
#include <vector>

#include "host/platform/desktop_window.h"
#include "host/platform/platform.h"

namespace {

struct headless_window {
    bool open = false;
    bool fullscreen = false;
    std::string title;
    std::vector<uint32_t> pixels;
    plat::Surface surface;
};
headless_window win;
uint32_t presents = 0;
std::vector<plat::TextCall> texts;

constexpr int HEADLESS_SCREEN_W = 1280, HEADLESS_SCREEN_H = 1024;
constexpr int HEADLESS_CHAR_WIDTH = 6;

} // namespace

// Stand-ins for a build without the desktop backend (never called: is_desktop() is false then).
#define WEAK __attribute__((weak))
namespace plat::desktop {
WEAK bool window_open(int, int, const char*) { return false; }
WEAK void window_close() {}
WEAK Surface* window_surface() { return nullptr; }
WEAK void window_present() {}
WEAK void window_invalidate() {}
WEAK void window_set_fullscreen(bool) {}
WEAK bool window_is_active() { return false; }
WEAK bool window_is_fullscreen() { return false; }
WEAK std::string window_title() { return {}; }
WEAK bool window_read_back(std::vector<uint32_t>&, int&, int&) { return false; }
WEAK void draw_text(Surface&, int, int, const std::string&, uint32_t) {}
WEAK int text_width(const std::string& text) { return int(text.size()) * HEADLESS_CHAR_WIDTH; }
WEAK int screen_depth() { return 32; }
WEAK void screen_bounds(int& width, int& height) { width = HEADLESS_SCREEN_W, height = HEADLESS_SCREEN_H; }
} // namespace plat::desktop

namespace plat {

bool window_open(int width, int height, const char* title) {
    if (is_desktop()) return desktop::window_open(width, height, title);
    if (width <= 0 || height <= 0) return false;
    win.open = true;
    win.title = title ? title : "";
    win.pixels.assign(size_t(width) * size_t(height), 0);
    win.surface = {win.pixels.data(), width, height, width};
    return true;
}

void window_close() {
    if (is_desktop()) return desktop::window_close();
    win = headless_window{};
}

Surface* window_surface() {
    if (is_desktop()) return desktop::window_surface();
    return win.open ? &win.surface : nullptr;
}

void window_present() {
    presents++;
    if (is_desktop()) desktop::window_present();
}

void window_invalidate() {
    if (is_desktop()) desktop::window_invalidate();
}

void window_set_fullscreen(bool on) {
    if (is_desktop()) return desktop::window_set_fullscreen(on);
    win.fullscreen = on;
}

bool window_is_active() { return is_desktop() ? desktop::window_is_active() : win.open; }
bool window_is_fullscreen() { return is_desktop() ? desktop::window_is_fullscreen() : win.fullscreen; }
std::string window_title() { return is_desktop() ? desktop::window_title() : win.title; }
uint32_t window_present_count() { return presents; }

bool window_read_back(std::vector<uint32_t>& pixels, int& width, int& height) {
    if (is_desktop()) return desktop::window_read_back(pixels, width, height);
    if (!win.open) return false;
    pixels = win.pixels;
    width = win.surface.width;
    height = win.surface.height;
    return true;
}

void draw_text(Surface& s, int x, int y, const std::string& text, uint32_t rgb) {
    if (is_desktop()) return desktop::draw_text(s, x, y, text, rgb);
    texts.push_back({x, y, text, rgb});
}

int text_width(const std::string& text) {
    if (is_desktop()) return desktop::text_width(text);
    return int(text.size()) * HEADLESS_CHAR_WIDTH;
}

int screen_depth() { return is_desktop() ? desktop::screen_depth() : 32; }

void screen_bounds(int& width, int& height) {
    if (is_desktop()) return desktop::screen_bounds(width, height);
    width = HEADLESS_SCREEN_W;
    height = HEADLESS_SCREEN_H;
}

const std::vector<TextCall>& text_calls() { return texts; }
void clear_text_calls() { texts.clear(); }

} // namespace plat
