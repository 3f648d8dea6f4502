// The relative pointer warp, kept apart from the backend's other units: Xlib's macros (None,
// KeyPress, ...) clash with the layer's names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "host/platform/gtk/gtk_events.h"

bool gtk_warp_pointer_by(GdkDisplay* display, int dx, int dy) {
    if (!GDK_IS_X11_DISPLAY(display)) return false;
    XWarpPointer(gdk_x11_display_get_xdisplay(display), None, None, 0, 0, 0, 0, dx, dy);
    return true;
}
