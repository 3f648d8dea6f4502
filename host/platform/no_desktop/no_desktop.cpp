// Built in place of host/platform/gtk/ where GTK 3 or SDL2 is missing: there is no desktop
// backend, so the desktop refuses to start and the program runs headless.
#include "host/platform/backend.h"

const plat::Backend* plat::desktop_backend() { return nullptr; }
