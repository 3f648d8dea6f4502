// Desktop backend, window section: a GTK 3 top-level window showing our own 32-bit surface
// through a cairo image surface; status-line text through pango. The emulator's loop pumps GTK.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/platform/desktop_window.h"
#include "host/platform/gtk/gtk_window.h"

// Keeps one window and one pixel buffer, which the cairo image painted by on_draw shares with the
// surface handed to callers. window_open builds both and creates the window if there is none;
// callers then write pixels through window_surface and call window_present, which queues a redraw
// and runs GTK so that on_draw can paint. This hook has to be set before the window is created,
// because create_window calls it at that moment and skips it when null.
void (*gtk_window_created_hook)(GtkWidget* window, GtkWidget* area) = nullptr;

namespace {

GtkWidget* top = nullptr;
GtkWidget* area = nullptr;
cairo_surface_t* image = nullptr;
std::vector<uint32_t> pixels;
plat::Surface surface;
bool is_full = false;

// The status line's font: 9 points at the 72 dpi of the original host, so 9 pixels.
constexpr double TEXT_DPI = 72.0;
constexpr const char* TEXT_FONT = "Sans 9";

gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (!image) return TRUE;
    // The pixels are written without cairo knowing, so it must drop whatever it has cached of the
    // image.
    cairo_surface_mark_dirty(image);
    const double aw = gtk_widget_get_allocated_width(w), ah = gtk_widget_get_allocated_height(w);
    double scale = 1.0;
    if (is_full && surface.width > 0 && surface.height > 0) {
        // Full screen: the largest whole factor that fits (or shrink when even 1 does not).
        scale = std::min(aw / surface.width, ah / surface.height);
        // A 640x480 picture on a 1920x1080 area gives min(3, 2.25) = 2.25, floored to 2. A factor
        // below 1 stays fractional, since flooring it would give 0.
        if (scale >= 1.0) scale = std::floor(scale);
    }
    // Whole-pixel offsets centre the picture: in that example (1920 - 1280) / 2 = 320 and (1080 -
    // 960) / 2 = 60.
    cairo_translate(cr, std::floor((aw - surface.width * scale) / 2), std::floor((ah - surface.height * scale) / 2));
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    // The filter belongs to the source pattern, so it can be set only after the source; nearest
    // keeps enlarged pixels sharp.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    return TRUE;
}

// Returning TRUE stops GTK's default handler from destroying the window, so top and area stay
// valid until window_close.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
    plat::Event e;
    e.kind = plat::EventKind::Close;
    plat::push_event(e);
    return TRUE; // the emulator asks and shuts down itself
}

void create_window() {
    top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(top), FALSE);
    gtk_window_set_position(GTK_WINDOW(top), GTK_WIN_POS_CENTER);
    area = gtk_drawing_area_new();
    gtk_widget_set_can_focus(area, TRUE);
    gtk_container_add(GTK_CONTAINER(top), area);
    g_signal_connect(area, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(top, "delete-event", G_CALLBACK(on_delete), nullptr);
    if (gtk_window_created_hook) gtk_window_created_hook(top, area);
}

// Shared by draw_text and text_width so that measured and drawn text agree. The caller owns the
// layout and must unref it.
PangoLayout* make_layout(cairo_t* cr, const std::string& text) {
    static PangoFontDescription* font = pango_font_description_from_string(TEXT_FONT);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), TEXT_DPI);
    // The resolution was changed after the layout was made, so the layout has to be told to
    // recompute.
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    return layout;
}

} // namespace

bool gtk_backend_init(int argc, char** argv) { return gtk_init_check(&argc, &argv); }

GtkWidget* gtk_emulator_window() { return top; }
GtkWidget* gtk_picture_area() { return area; }

// Events beyond the 256th stay queued for the next call. Signal handlers run inside this call, so
// callers must have their state consistent first.
void gtk_pump_pending() {
    // Bounded, so a flood of events cannot hold the emulation.
    for (int n = 0; n < 256 && gtk_events_pending(); n++) gtk_main_iteration_do(FALSE);
}

namespace plat::desktop {

bool window_open(int width, int height, const char* t) {
    if (width <= 0 || height <= 0) return false;
    if (!top) create_window();
    gtk_window_set_title(GTK_WINDOW(top), t ? t : "");
    // The old image points into pixels, so it goes before assign can move that buffer.
    if (image) cairo_surface_destroy(image);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride <= 0) return false;
    pixels.assign(size_t(stride / 4) * size_t(height), 0);
    image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24,
                                                width, height, stride);
    // With image null after a failure, window_surface gives null and on_draw paints plain black.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        image = nullptr;
        return false;
    }
    // Cairo's stride is in bytes, the surface's in pixels: a 640-pixel row has 2560 bytes, hence
    // 2560 / 4 = 640.
    surface = {pixels.data(), width, height, stride / 4};
    gtk_widget_set_size_request(area, width, height);
    gtk_widget_show_all(top);
    gtk_window_present(GTK_WINDOW(top));
    gtk_widget_queue_draw(area);
    gtk_pump_pending();
    return true;
}

// Destroying top destroys area with it, so both are nulled and a later window_open starts afresh,
// running the hook again.
void window_close() {
    if (top) gtk_widget_destroy(top);
    top = area = nullptr;
    if (image) cairo_surface_destroy(image);
    image = nullptr;
    pixels.clear();
    surface = {};
    is_full = false;
    gtk_pump_pending();
}

Surface* window_surface() { return image ? &surface : nullptr; }

void window_invalidate() {
    if (area) gtk_widget_queue_draw(area);
}

void window_present() {
    window_invalidate();
    gtk_pump_pending();
}

// The window is otherwise fixed to the picture's size, so it is made resizable before growing to
// full screen. is_full changes before the pump so that draws run there use the new scaling.
void window_set_fullscreen(bool on) {
    if (!top || on == is_full) return;
    is_full = on;
    gtk_window_set_resizable(GTK_WINDOW(top), on);
    if (on) gtk_window_fullscreen(GTK_WINDOW(top));
    else gtk_window_unfullscreen(GTK_WINDOW(top));
    gtk_pump_pending();
}

bool window_is_active() { return top && gtk_window_is_active(GTK_WINDOW(top)); }
bool window_is_fullscreen() { return is_full; }
std::string window_title() {
    const char* t = top ? gtk_window_get_title(GTK_WINDOW(top)) : nullptr;
    return t ? t : "";
}

// Reads what the window shows, borders and scaling included, so the size is the area's and not the
// surface's. Fails while the area is unmapped.
bool window_read_back(std::vector<uint32_t>& out, int& width, int& height) {
    GdkWindow* gw = area ? gtk_widget_get_window(area) : nullptr;
    if (!gw || !gtk_widget_get_mapped(area)) return false;
    width = gtk_widget_get_allocated_width(area);
    height = gtk_widget_get_allocated_height(area);
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, width, height);
    if (!pb) return false;
    const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    out.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Rows may be padded and pixels may carry alpha, hence stride and channels; bytes 12
            // 34 56 (hex) become 0x123456.
            const guchar* p = px + size_t(y) * size_t(stride) + size_t(x) * size_t(channels);
            out[size_t(y) * size_t(width) + size_t(x)] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    g_object_unref(pb);
    return true;
}

// x is the left edge and y the baseline, in pixels. Pango measures in 1/PANGO_SCALE pixel, so a
// baseline of 10 pixels with y = 20 puts the layout's top at 10.
void draw_text(Surface& s, int x, int y, const std::string& text, uint32_t rgb) {
    if (!s.pixels || s.width <= 0 || s.height <= 0) return;
    cairo_surface_t* cs = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s.pixels),
                                                              CAIRO_FORMAT_RGB24, s.width, s.height, s.stride * 4);
    if (cairo_surface_status(cs) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(cs);
        PangoLayout* layout = make_layout(cr, text);
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
        cairo_move_to(cr, x, y - pango_layout_get_baseline(layout) / double(PANGO_SCALE));
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_flush(cs);
    }
    cairo_surface_destroy(cs);
}

// A layout needs a cairo context but nothing is drawn, so one 1x1 surface is kept for all calls.
int text_width(const std::string& text) {
    static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    PangoLayout* layout = make_layout(cr, text);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    cairo_destroy(cr);
    return w;
}

int screen_depth() { return 32; }

// Falls back from the primary monitor to the first one, then to 1280x1024, so both outputs are
// always set.
void screen_bounds(int& width, int& height) {
    width = 1280;
    height = 1024;
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return;
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    if (!m) return;
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    width = r.width;
    height = r.height;
}

} // namespace plat::desktop
