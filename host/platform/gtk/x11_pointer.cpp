// The relative pointer warp and the keyboard's state, kept apart from the backend's other units: Xlib's macros (None,
// KeyPress, ...) clash with the layer's names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "host/platform/gtk/gtk_events.h"

bool gtk_warp_pointer_by(GdkDisplay* display, int dx, int dy) {
    if (!GDK_IS_X11_DISPLAY(display)) return false;
    XWarpPointer(gdk_x11_display_get_xdisplay(display), None, None, 0, 0, 0, 0, dx, dy);
    return true;
}

bool gtk_keys_down(GdkDisplay* display, bool* down) {
    if (!GDK_IS_X11_DISPLAY(display)) return false;
    char keys[32];
    XQueryKeymap(gdk_x11_display_get_xdisplay(display), keys);
    for (int k = 8; k < 256; k++) down[k - 8] = (keys[k >> 3] >> (k & 7)) & 1;
    return true;
}
