// Window section of the platform layer: every call goes to the active backend; the present count
// is kept here for both.
#include "host/platform/backend.h"
#include "host/platform/headless/headless.h"

namespace plat {

namespace {
// Forwards each window call to whatever backend() returns at that moment, so callers need not know
// which one is active. The present counter is the only state here; windows, surfaces and titles
// belong to the backend. A window opened on one backend is therefore not carried over when the
// active one changes.
uint32_t presents = 0;
} // namespace

bool window_open(int width, int height, const char* title) { return backend().window_open(width, height, title); }
void window_close() { backend().window_close(); }
Surface* window_surface() { return backend().window_surface(); }

void window_present() {
    // Counted before forwarding and whether or not a window is open, so it numbers requests, not
    // frames shown.
    presents++;
    backend().window_present();
}

void window_invalidate() { backend().window_invalidate(); }
void window_set_fullscreen(bool on) { backend().window_set_fullscreen(on); }
bool window_is_active() { return backend().window_is_active(); }
bool window_is_fullscreen() { return backend().window_is_fullscreen(); }
std::string window_title() { return backend().window_title(); }
// Nothing resets this count, so measure by the difference between two readings.
uint32_t window_present_count() { return presents; }

bool window_read_back(std::vector<uint32_t>& pixels, int& width, int& height) {
    return backend().window_read_back(pixels, width, height);
}

void draw_text(Surface& s, int x, int y, const std::string& text, uint32_t rgb) {
    backend().draw_text(s, x, y, text, rgb);
}

int text_width(const std::string& text) { return backend().text_width(text); }
int screen_depth() { return backend().screen_depth(); }
void screen_bounds(int& width, int& height) { backend().screen_bounds(width, height); }

} // namespace plat
