// Program entry: the application folder, the preferences, start-up, the main loop, shut-down.
//
//   vintarium [--app-dir DIR] [--headless] [--frames N] [--screenshot FILE.png] [--debugger]
//             [DOCUMENT...]
//
// DOCUMENT arguments become one "open documents" event of the host shell (TOS images and floppy
// images), served by the event pump.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chips/psg.h"
#include "core/debugger.h"
#include "core/events.h"
#include "core/ext.h"
#include "core/startup.h"
#include "host/paths.h"
#include "host/platform/platform.h"
#include "host/audio.h"
#include "host/menus.h"
#include "host/prefs.h"
#include "host/screen.h"

namespace {

struct options {
    std::string app_dir;
    bool headless = false;
    bool debugger = false;
    long frames = -1;
    std::string screenshot;
    std::vector<std::string> documents;
};

long frames_left = -1;

void count_frame() {
    if (frames_left > 0 && --frames_left == 0) bQuitProgram = 1;
}

void usage() {
    std::fprintf(stderr, "usage: vintarium [--app-dir DIR] [--headless] [--frames N] [--screenshot FILE.png] "
                         "[--debugger] [DOCUMENT...]\n");
}

// A frame count from 1 to FRAMES_MAX, digits only; anything else is refused with its reason.
constexpr long FRAMES_MAX = 2147483647;
bool frame_count(const std::string& v, long& out) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || errno == ERANGE || n <= 0 || n > FRAMES_MAX) {
        std::fprintf(stderr, "vintarium: --frames takes a whole number from 1 to %ld, not \"%s\"\n", FRAMES_MAX,
                     v.c_str());
        return false;
    }
    out = n;
    return true;
}

bool parse(int argc, char** argv, options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--app-dir") {
            if (!value(o.app_dir)) return false;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--debugger") {
            o.debugger = true;
        } else if (a == "--frames") {
            if (!value(v) || !frame_count(v, o.frames)) return false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a.rfind("--", 0) == 0) {
            return false;
        } else {
            o.documents.push_back(a);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // A console that goes away (output into "| head") only makes the console writes fail: the
    // program runs on and ends through its shut-down.
    std::signal(SIGPIPE, SIG_IGN);
    options opt;
    if (!parse(argc, argv, opt)) {
        usage();
        return 2;
    }
    if (!plat::init(!opt.headless, argc, argv)) {
        std::fprintf(stderr, "The desktop could not be opened; running headless.\n");
        plat::init(false, argc, argv);
    }
    set_app_dir(opt.app_dir.empty() ? plat::executable_dir() : std::filesystem::path(opt.app_dir));

    ReadInPrefs();
    WriteOutPrefs();
    custom_init();
    if (!opt.documents.empty()) {
        // Served by the host event pump like documents opened from the desktop.
        plat::Event docs;
        docs.kind = plat::EventKind::OpenDocuments;
        docs.paths = opt.documents;
        plat::push_event(docs);
    }
    bQuitProgram = 0;
    frames_left = opt.frames;
    if (opt.frames > 0) frame_end_hook = count_frame;
    // The console debugger takes over at the first instruction after the reset.
    if (opt.debugger) activate_debugger();
    m68k_go(1);

    LetsQuit();
    TearDownSound();
    PSG_PrinterClose();
    WriteOutPrefs();
    InternetConfig_Shutdown();
    restore_depth();
    std::string why;
    if (!opt.screenshot.empty() && !write_screenshot(opt.screenshot, &why))
        std::fprintf(stderr, "Screenshot not written: %s: %s\n", opt.screenshot.c_str(), why.c_str());
    std::fflush(stdout);
    plat::shutdown();
    return 0;
}
