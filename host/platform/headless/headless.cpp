// The headless backend's table: an in-memory window, scripted input and answers, no toolkit to
// pump and no audio device of its own (the audio section's null device plays).
#include "host/platform/backend.h"
#include "host/platform/headless/headless.h"
#include "host/platform/headless/headless_backend.h"

namespace plat {

namespace {

bool start(int, char**) { return true; }
void nothing() {}
void nothing_with(bool) {}
int depth() { return 32; }
void menu_bar_build(const std::vector<MenuSpec>&) {}
void menu_item_changed(int, int) {}
uint32_t menu_track() { return 0; }

const Backend table = {
    "headless",
    start,
    nothing,
    headless::window_open,
    headless::window_close,
    headless::window_surface,
    nothing,
    nothing,
    headless::window_set_fullscreen,
    headless::window_is_active,
    headless::window_is_fullscreen,
    headless::window_title,
    headless::window_read_back,
    headless::draw_text,
    headless::text_width,
    depth,
    headless::screen_bounds,
    nothing,
    sleep_us,
    headless::caps_lock,
    headless::get_mouse,
    headless::set_mouse,
    nothing_with,
    headless::content_origin,
    nothing,
    headless::open_uri,
    nothing,
    menu_bar_build,
    nothing_with,
    menu_item_changed,
    menu_track,
    headless::check_dialog,
    headless::about_dialog,
    headless::alert,
    headless::choose_open_file,
    headless::choose_save_file,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

const Backend& headless_backend() { return table; }

void reset_scripts() {
    set_confirm_answer(1);
    set_file_answers({});
    set_dialog_clicks({});
    set_uri_answer(true);
    set_caps_lock(false);
}

} // namespace plat
