// The desktop backend's table: GTK 3 window, menus, dialogs and input; SDL2 audio.
#include "host/platform/backend.h"
#include "host/platform/desktop_audio.h"
#include "host/platform/desktop_events.h"
#include "host/platform/desktop_window.h"
#include "host/platform/gtk/gtk_window.h"

namespace plat {

namespace {

// Binds the GTK and SDL functions into one constant table, through which the platform layer
// reaches them; its shutdown slot gets a function that does nothing.
void no_shutdown() {}

// Filled by position, so the order must match Backend's fields: neighbours of one type, such as
// audio_lock and audio_unlock, would swap without a compile error. A non-null audio_open makes the
// audio section play through this table when it is the active one.
const Backend table = {
    "desktop",
    gtk_backend_init,
    no_shutdown,
    desktop::window_open,
    desktop::window_close,
    desktop::window_surface,
    desktop::window_present,
    desktop::window_invalidate,
    desktop::window_set_fullscreen,
    desktop::window_is_active,
    desktop::window_is_fullscreen,
    desktop::window_title,
    desktop::window_read_back,
    desktop::draw_text,
    desktop::text_width,
    desktop::screen_depth,
    desktop::screen_bounds,
    desktop::pump,
    desktop::wait,
    desktop::caps_lock,
    desktop::get_mouse,
    desktop::set_mouse,
    desktop::show_cursor,
    desktop::content_origin,
    desktop::beep,
    desktop::open_uri,
    desktop::release_keys,
    desktop::menu_bar_build,
    desktop::menu_bar_show,
    desktop::menu_item_changed,
    desktop::menu_track,
    desktop::check_dialog,
    desktop::about_dialog,
    desktop::alert,
    desktop::choose_open_file,
    desktop::choose_save_file,
    desktop::audio_open,
    desktop::audio_close,
    desktop::audio_pause,
    desktop::audio_lock,
    desktop::audio_unlock,
};

} // namespace

// The table has static storage, so callers may keep the pointer and never free it.
const Backend* desktop_backend() { return &table; }

} // namespace plat
