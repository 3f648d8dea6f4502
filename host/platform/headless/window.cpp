// Headless backend of the window section: an in-memory surface, recorded status-line texts and a
// fixed main screen.
#include <vector>

#include "host/platform/headless/headless.h"
#include "host/platform/headless/headless_backend.h"

namespace plat::headless {

namespace {

// Keeps one window's state in a single object that opening fills, closing resets and the queries
// read. Callers draw through the Surface pointer straight into the pixel vector, and reading back
// copies that same vector, so no present is needed in between. Drawn text never reaches the
// pixels: it collects in a separate list that survives closing the window.
struct headless_window {
    bool open = false;
    bool fullscreen = false;
    std::string title;
    std::vector<uint32_t> pixels;
    Surface surface;
};
headless_window win;
std::vector<TextCall> texts;

constexpr int HEADLESS_SCREEN_W = 1280, HEADLESS_SCREEN_H = 1024;
constexpr int HEADLESS_CHAR_WIDTH = 6;

} // namespace

bool window_open(int width, int height, const char* title) {
    if (width <= 0 || height <= 0) return false;
    win.open = true;
    win.title = title ? title : "";
    win.pixels.assign(size_t(width) * size_t(height), 0);
    // Set after assign, which may move the buffer; a pixel pointer kept from before a reopen is
    // stale.
    win.surface = {win.pixels.data(), width, height, width};
    return true;
}

// Also drops full screen, which reopening without closing keeps.
void window_close() { win = headless_window{}; }

Surface* window_surface() { return win.open ? &win.surface : nullptr; }

void window_set_fullscreen(bool on) { win.fullscreen = on; }
bool window_is_active() { return win.open; }
bool window_is_fullscreen() { return win.fullscreen; }
std::string window_title() { return win.title; }

bool window_read_back(std::vector<uint32_t>& pixels, int& width, int& height) {
    if (!win.open) return false;
    pixels = win.pixels;
    width = win.surface.width;
    height = win.surface.height;
    return true;
}

void draw_text(Surface&, int x, int y, const std::string& text, uint32_t rgb) { texts.push_back({x, y, text, rgb}); }

// Counts bytes, not characters: a two-byte UTF-8 letter measures 12.
int text_width(const std::string& text) { return int(text.size()) * HEADLESS_CHAR_WIDTH; }

void screen_bounds(int& width, int& height) {
    width = HEADLESS_SCREEN_W;
    height = HEADLESS_SCREEN_H;
}

} // namespace plat::headless

const std::vector<plat::TextCall>& plat::text_calls() { return headless::texts; }
void plat::clear_text_calls() { headless::texts.clear(); }
