// System section of the platform layer (backend choice, clock, sleep, folders) and the dispatch
// of alerts and file choosers to the active backend.
#include "host/platform/platform.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "host/platform/backends.h"

namespace plat {

namespace {
bool desktop_on = false;
const auto clock_origin = std::chrono::steady_clock::now();
} // namespace

bool init(bool want_desktop, int argc, char** argv) {
    desktop_on = false;
    if (!want_desktop) return true;
    if (!gtk_backend_init(argc, argv)) return false;
    desktop_on = true;
    return true;
}

bool is_desktop() { return desktop_on; }

void shutdown() {
    if (desktop_on) desktop::shutdown();
    desktop_on = false;
}

uint64_t microseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                          clock_origin)
                        .count());
}

uint32_t tick_count() { return uint32_t(microseconds() * 60 / 1000000); }

void sleep_us(uint32_t us) {
    timespec ts{time_t(us / 1000000), long(us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path config_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "vintarium";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".config" / "vintarium";
    return std::filesystem::path(".config") / "vintarium";
}

int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel) {
    return desktop_on ? desktop::alert(kind, message, explanation, with_cancel)
                   : headless::alert(kind, message, explanation, with_cancel);
}

void set_confirm_answer(int answer) { headless::set_confirm_answer(answer); }

bool choose_open_file(const std::string& title, std::string& path) {
    return desktop_on ? desktop::choose_open_file(title, path) : headless::choose_open_file(title, path);
}

bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path) {
    return desktop_on ? desktop::choose_save_file(title, proposed, path)
                   : headless::choose_save_file(title, proposed, path);
}

void set_file_answers(const std::vector<std::string>& paths) { headless::set_file_answers(paths); }

} // namespace plat
