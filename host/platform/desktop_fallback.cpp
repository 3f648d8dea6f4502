// Weak stand-ins for the desktop backend's system, alert and file-chooser entry points. The
// GTK backend's definitions replace them; without it the desktop backend does not start.
#include "host/platform/backends.h"

#define WEAK __attribute__((weak))

WEAK bool gtk_backend_init(int, char**) { return false; }

namespace plat::desktop {
WEAK void shutdown() {}
WEAK int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel) {
    return headless::alert(kind, message, explanation, with_cancel);
}
WEAK bool choose_open_file(const std::string& title, std::string& path) {
    return headless::choose_open_file(title, path);
}
WEAK bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path) {
    return headless::choose_save_file(title, proposed, path);
}
} // namespace plat::desktop
