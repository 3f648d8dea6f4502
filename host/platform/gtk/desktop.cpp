// Desktop backend of the platform layer (GTK 3 window, menus, dialogs and input; SDL2 audio).
#include <gtk/gtk.h>
