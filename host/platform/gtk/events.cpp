// Desktop backend, events section: GTK key, button, focus and drop signals of the emulator window
// become records of the layer's queue; keys are translated by physical position (X11 hardware
// keycodes, evdev + 8) into the original host's virtual key numbers. Pointer warp and cursor
// hiding use GDK on X11.
#include <gtk/gtk.h>

#include <array>
#include <cmath>

#include "host/platform/desktop_events.h"
#include "host/platform/gtk/gtk_events.h"
#include "host/platform/gtk/gtk_window.h"

namespace {

// Virtual key of each evdev key code, -1 where none. Letters and digits by their position on a
// US layout; the left Control key is the one Control key, both Alt keys the Option key, and both
// Super keys and the right Control key (the host key, as virtual-machine programs have it; the
// ST's single Control key does not need it) the Command key.
// The grave and backslash keys take the virtual keys that give the ST's US ` ~ and \ | keys, and
// the ISO key left of Z (102-key keyboards) the one that gives the ST's ISO key.
constexpr std::array<int16_t, 256> make_keys() {
    std::array<int16_t, 256> k{};
    for (auto& v : k) v = -1;
    const int16_t pairs[][2] = {
        {1, 53},    {2, 18},    {3, 19},    {4, 20},    {5, 21},    {6, 23},    {7, 22},    {8, 26},    {9, 28},
        {10, 25},   {11, 29},   {12, 27},   {13, 24},   {14, 51},   {15, 48},   {16, 12},   {17, 13},   {18, 14},
        {19, 15},   {20, 17},   {21, 16},   {22, 32},   {23, 34},   {24, 31},   {25, 35},   {26, 33},   {27, 30},
        {28, 36},   {29, 59},   {30, 0},    {31, 1},    {32, 2},    {33, 3},    {34, 5},    {35, 4},    {36, 38},
        {37, 40},   {38, 37},   {39, 41},   {40, 39},   {41, 42},   {42, 56},   {43, 10},   {44, 6},    {45, 7},
        {46, 8},    {47, 9},    {48, 11},   {49, 45},   {50, 46},   {51, 43},   {52, 47},   {53, 44},   {54, 60},
        {55, 67},   {56, 58},   {57, 49},   {58, 57},   {59, 122},  {60, 120},  {61, 99},   {62, 118},  {63, 96},
        {64, 97},   {65, 98},   {66, 100},  {67, 101},  {68, 109},  {69, 71},   {71, 89},   {72, 91},   {73, 92},
        {74, 78},   {75, 86},   {76, 87},   {77, 88},   {78, 69},   {79, 83},   {80, 84},   {81, 85},   {82, 82},
        {83, 65},   {86, 50},   {87, 103},  {88, 111},  {96, 76},   {97, 55},   {98, 75},   {100, 58},  {102, 115},
        {103, 126}, {104, 116}, {105, 123}, {106, 124}, {107, 119}, {108, 125}, {109, 121}, {110, 114}, {111, 117},
        {117, 81},  {125, 55},  {126, 55},  {183, 105}, {184, 107}, {185, 113},
    };
    for (const auto& p : pairs) k[size_t(p[0])] = p[1];
    return k;
}
constexpr std::array<int16_t, 256> evdev_keys = make_keys();

constexpr size_t LEFT_CTRL = 29, RIGHT_CTRL = 97;

// Physical keys held, so that two keys (both Alt keys, both Super keys) share one virtual key.
std::array<bool, 256> held{};
// Keys held since the program let go of them on the ST (release_keys): out of the key map, and
// their repeats and release send nothing. Command keys still count: they never reach the ST.
std::array<bool, 256> stale{};

bool counts(size_t c) { return held[c] && (!stale[c] || evdev_keys[c] == plat::VK_COMMAND); }

bool virtual_key_held(int vk) {
    for (size_t c = 0; c < held.size(); c++)
        if (evdev_keys[c] == vk && counts(c)) return true;
    return false;
}

// Control comes from the left Control key alone; the right one is a Command key.
uint32_t modifiers_of(guint state) {
    uint32_t m = 0;
    if ((state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) || held[RIGHT_CTRL]) m |= plat::MOD_CMD;
    if (state & GDK_SHIFT_MASK) m |= plat::MOD_SHIFT;
    if (state & GDK_LOCK_MASK) m |= plat::MOD_CAPS;
    if (state & GDK_MOD1_MASK) m |= plat::MOD_OPTION;
    if ((state & GDK_CONTROL_MASK) && !(held[RIGHT_CTRL] && !held[LEFT_CTRL])) m |= plat::MOD_CONTROL;
    return m;
}

gboolean on_key(GtkWidget*, GdkEventKey* ev, gpointer) {
    const int code = int(ev->hardware_keycode) - 8;
    const int vk = code >= 0 && code < 256 ? evdev_keys[size_t(code)] : -1;
    if (vk < 0) return TRUE;
    const bool down = ev->type == GDK_KEY_PRESS;
    // The keyboard processor repeats by itself; a key held since the keys were let go stays so.
    if (down && held[size_t(code)]) return TRUE;
    const bool was_held = virtual_key_held(vk), was_stale = stale[size_t(code)];
    held[size_t(code)] = down;
    stale[size_t(code)] = false;
    plat::set_key(vk, virtual_key_held(vk));
    if (was_stale && vk != plat::VK_COMMAND) return TRUE; // the ST had its release already
    // Modifiers are queued in order with the other keys, once per change of the virtual key (two
    // physical keys share one).
    if (plat::is_modifier_key(vk) && was_held == virtual_key_held(vk)) return TRUE;
    plat::Event e;
    e.kind = down ? plat::EventKind::KeyDown : plat::EventKind::KeyUp;
    e.key = vk;
    e.modifiers = modifiers_of(ev->state);
    e.time_ms = ev->time;
    const gunichar ch = gdk_keyval_to_unicode(gdk_keyval_to_lower(ev->keyval));
    e.chr = ch < 128 ? int(ch) : 0;
    plat::push_event(e);
    return TRUE; // every key is the emulator's: no mnemonics, no F10
}

// Window coordinates of the picture for a point of the drawing area (the full-screen picture is
// scaled and centred as the window section draws it).
void area_to_picture(double ax, double ay, int& x, int& y) {
    GtkWidget* area = gtk_picture_area();
    const plat::Surface* s = plat::window_surface();
    if (!area || !s || !plat::window_is_fullscreen() || s->width <= 0 || s->height <= 0) {
        x = int(std::floor(ax));
        y = int(std::floor(ay));
        return;
    }
    const double aw = gtk_widget_get_allocated_width(area), ah = gtk_widget_get_allocated_height(area);
    double scale = std::min(aw / s->width, ah / s->height);
    if (scale >= 1.0) scale = std::floor(scale);
    const double ox = std::floor((aw - s->width * scale) / 2), oy = std::floor((ah - s->height * scale) / 2);
    x = int(std::floor((ax - ox) / scale));
    y = int(std::floor((ay - oy) / scale));
}

void picture_to_area(int x, int y, int& ax, int& ay) {
    GtkWidget* area = gtk_picture_area();
    const plat::Surface* s = plat::window_surface();
    if (!area || !s || !plat::window_is_fullscreen() || s->width <= 0 || s->height <= 0) {
        ax = x;
        ay = y;
        return;
    }
    const double aw = gtk_widget_get_allocated_width(area), ah = gtk_widget_get_allocated_height(area);
    double scale = std::min(aw / s->width, ah / s->height);
    if (scale >= 1.0) scale = std::floor(scale);
    ax = int(std::floor((aw - s->width * scale) / 2) + x * scale);
    ay = int(std::floor((ah - s->height * scale) / 2) + y * scale);
}

gboolean on_button(GtkWidget* w, GdkEventButton* ev, gpointer) {
    if (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE) return TRUE; // double-click records
    if (ev->type == GDK_BUTTON_PRESS) gtk_widget_grab_focus(w);
    plat::Event e;
    e.kind = ev->type == GDK_BUTTON_PRESS ? plat::EventKind::MouseDown : plat::EventKind::MouseUp;
    area_to_picture(ev->x, ev->y, e.x, e.y);
    e.modifiers = modifiers_of(ev->state);
    if (ev->button == 3) e.modifiers |= plat::MOD_CONTROL; // the right button acts as a Control click
    plat::push_event(e);
    return TRUE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* ev, gpointer) {
    // Keys held now, going out or coming in, were let go on the ST (Deactivate).
    plat::desktop::release_keys();
    plat::Event e;
    e.kind = ev->in ? plat::EventKind::Activate : plat::EventKind::Deactivate;
    plat::push_event(e);
    return FALSE;
}

void on_drop(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint, guint time, gpointer) {
    gchar** uris = gtk_selection_data_get_uris(data);
    plat::Event e;
    e.kind = plat::EventKind::OpenDocuments;
    for (gchar** u = uris; u && *u; ++u) {
        gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
        if (file) e.paths.emplace_back(file);
        g_free(file);
    }
    g_strfreev(uris);
    if (!e.paths.empty()) plat::push_event(e);
    gtk_drag_finish(ctx, TRUE, FALSE, time);
}

void on_window_created(GtkWidget* top, GtkWidget* area) {
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(top, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(top, "key-release-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(top, "focus-in-event", G_CALLBACK(on_focus), nullptr);
    g_signal_connect(top, "focus-out-event", G_CALLBACK(on_focus), nullptr);
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_button), nullptr);
    g_signal_connect(area, "button-release-event", G_CALLBACK(on_button), nullptr);
    gtk_drag_dest_set(top, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(top);
    g_signal_connect(top, "drag-data-received", G_CALLBACK(on_drop), nullptr);
    gtk_menus_attach(top, area);
}

const bool hooked = [] {
    gtk_window_created_hook = on_window_created;
    return true;
}();

GdkDevice* pointer_device() {
    GdkDisplay* d = gdk_display_get_default();
    GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

GdkWindow* area_window() {
    GtkWidget* area = gtk_picture_area();
    return area ? gtk_widget_get_window(area) : nullptr;
}

gboolean wake(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

} // namespace

namespace plat::desktop {

void pump() { gtk_pump_pending(); }

void wait(uint32_t us) {
    if (gtk_events_pending()) return gtk_pump_pending();
    bool woke = false;
    const guint id = g_timeout_add(us / 1000 ? us / 1000 : 1, wake, &woke);
    gtk_main_iteration_do(TRUE);
    if (!woke) g_source_remove(id);
    gtk_pump_pending();
}

bool caps_lock() {
    GdkDisplay* d = gdk_display_get_default();
    return d && gdk_keymap_get_caps_lock_state(gdk_keymap_get_for_display(d));
}

// The pointer in area coordinates as last read or placed, for the relative warp.
double read_ax = 0, read_ay = 0;
bool have_read = false;

void get_mouse(int& x, int& y) {
    x = y = 0;
    GdkWindow* w = area_window();
    GdkDevice* dev = pointer_device();
    if (!w || !dev) return;
    double ax = 0, ay = 0;
    gdk_window_get_device_position_double(w, dev, &ax, &ay, nullptr);
    read_ax = ax, read_ay = ay, have_read = true;
    area_to_picture(ax, ay, x, y);
}

void set_mouse(int x, int y) {
    GdkWindow* w = area_window();
    GdkDevice* dev = pointer_device();
    if (!w || !dev) return;
    int ax = 0, ay = 0;
    picture_to_area(x, y, ax, ay);
    GdkDisplay* d = gdk_window_get_display(w);
    // Moved by the distance from where the pointer was read: a motion made since the read is kept
    // instead of being undone by the warp.
    if (have_read && gtk_warp_pointer_by(d, int(std::lround(ax - read_ax)), int(std::lround(ay - read_ay)))) {
        read_ax = ax, read_ay = ay;
    } else {
        int ox = 0, oy = 0;
        gdk_window_get_origin(w, &ox, &oy);
        gdk_device_warp(dev, gdk_window_get_screen(w), ox + ax, oy + ay);
    }
    // Sent now: a warp left in the output buffer would run just before the next pointer query
    // and undo every motion made in between.
    gdk_display_flush(d);
}

void show_cursor(bool on) {
    GdkWindow* w = area_window();
    if (!w) return;
    if (on) return gdk_window_set_cursor(w, nullptr);
    GdkCursor* blank = gdk_cursor_new_for_display(gdk_window_get_display(w), GDK_BLANK_CURSOR);
    gdk_window_set_cursor(w, blank);
    g_object_unref(blank);
}

void content_origin(int& x, int& y) {
    x = y = 0;
    if (GdkWindow* w = area_window()) gdk_window_get_origin(w, &x, &y);
}

void release_keys() {
    // A release that another window or a grab (menu, dialog) took is caught up from the keyboard;
    // keys pressed meanwhile count as held.
    GdkDisplay* d = gdk_display_get_default();
    std::array<bool, 256> now{};
    if (!d || !gtk_keys_down(d, now.data())) now.fill(false);
    for (size_t c = 0; c < held.size(); c++) held[c] = stale[c] = now[c] && evdev_keys[c] >= 0;
    plat::clear_keys();
    for (size_t c = 0; c < held.size(); c++)
        if (counts(c)) plat::set_key(evdev_keys[c], true);
}

void beep() {
    if (GdkDisplay* d = gdk_display_get_default()) gdk_display_beep(d);
}

bool open_uri(const std::string& uri) {
    GError* err = nullptr;
    GtkWidget* top = gtk_emulator_window();
    const gboolean ok = gtk_show_uri_on_window(top ? GTK_WINDOW(top) : nullptr, uri.c_str(), GDK_CURRENT_TIME, &err);
    if (err) g_error_free(err);
    return ok;
}

} // namespace plat::desktop
