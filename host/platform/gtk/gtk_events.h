// Shared pieces of the desktop backend's events, menus and dialogs.
#pragma once
#include <gtk/gtk.h>

// Puts the menu bar above the picture area of a newly created window.
void gtk_menus_attach(GtkWidget* window, GtkWidget* area);
// A dialog about to run: answered at once by a test's answer_next_dialog, if one is pending.
void gtk_dialog_prepared(GtkDialog* dialog);
// The file chooser inside a widget (a chooser dialog), null for none.
GtkWidget* gtk_find_chooser_widget(GtkWidget* w);
// Moves the pointer by (dx, dy) from wherever it is, in one X request; false where the display
// is not X11.
bool gtk_warp_pointer_by(GdkDisplay* display, int dx, int dy);
// The physical keys down now, by evdev key code (X11 key code - 8), 256 entries; false where the
// display is not X11.
bool gtk_keys_down(GdkDisplay* display, bool* down);
