// The desktop backend's emulator window, for the other parts of the GTK backend (events, menus).
#pragma once
#include <gtk/gtk.h>

// Starts GTK; false when no display can be opened. Called by plat::init for the desktop backend.
bool gtk_backend_init(int argc, char** argv);

GtkWidget* gtk_emulator_window(); // the top-level window, null before the first window_open
GtkWidget* gtk_picture_area(); // the drawing area holding the picture and the status line
// Called once when the top-level window has been created (connect input signals here).
extern void (*gtk_window_created_hook)(GtkWidget* window, GtkWidget* area);
// Runs the pending GTK events without blocking.
void gtk_pump_pending();
