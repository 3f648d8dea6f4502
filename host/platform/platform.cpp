// System section of the platform layer (backend choice, clock, sleep, folders) and the dispatch
// of alerts and file choosers to the active backend.
#include "host/platform/platform.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "host/platform/backend.h"

namespace plat {

namespace {
// Selects the backend that the rest of the layer reaches through backend(), and forwards alerts
// and file choosers to it. init picks it and shutdown returns to headless, so calls before the one
// or after the other still find a table. The clock, sleep and folder functions work without any
// backend.
const Backend* active = nullptr; // null until init: the headless backend
const auto clock_origin = std::chrono::steady_clock::now();
} // namespace

const Backend& backend() { return active ? *active : headless_backend(); }

bool init(bool want_desktop, int argc, char** argv) {
    // Set before the desktop is tried, so a failed start leaves headless active although init
    // returns false.
    active = &headless_backend();
    if (!want_desktop) return true;
    const Backend* desktop = desktop_backend();
    if (!desktop || !desktop->start(argc, argv)) return false;
    active = desktop;
    return true;
}

bool is_desktop() { return &backend() != &headless_backend(); }

void shutdown() {
    backend().shutdown();
    active = &headless_backend();
}

uint64_t microseconds() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - clock_origin)
            .count());
}

// Multiplying before dividing keeps fractions of a second: 1,500,000 µs gives 90 ticks. The 32-bit
// result wraps, so compare ticks by unsigned difference.
uint32_t tick_count() { return uint32_t(microseconds() * 60 / 1000000); }

void sleep_us(uint32_t us) {
    timespec ts{time_t(us / 1000000), long(us % 1000000) * 1000};
    // nanosleep writes the unslept time back into ts, so a signal resumes the wait instead of
    // shortening or restarting it.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Reusing ec keeps this fallback from throwing on a system error; the result is then an empty
    // path.
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path config_dir_from(const char* xdg, const char* home, const char* passwd_home) {
    auto absolute = [](const char* p) { return p && *p == '/'; };
    if (absolute(xdg)) return std::filesystem::path(xdg) / "vintarium";
    for (const char* h : {home, passwd_home})
        if (absolute(h)) return std::filesystem::path(h) / ".config" / "vintarium";
    return {};
}

std::filesystem::path config_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // The password database only when the environment names no folder.
    if (auto dir = config_dir_from(xdg, home, nullptr); !dir.empty()) return dir;
    // Backs the strings of pw: pw_dir points into it, so it must outlive the final call.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // A missing entry returns 0 with found null, so both outcomes end in a null home.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0) found = nullptr;
    return config_dir_from(xdg, home, found ? found->pw_dir : nullptr);
}

int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel) {
    return backend().alert(kind, message, explanation, with_cancel);
}

bool choose_open_file(const std::string& title, std::string& path) { return backend().choose_open_file(title, path); }

bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path) {
    return backend().choose_save_file(title, proposed, path);
}

} // namespace plat
