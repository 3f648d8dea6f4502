// Program entry: the application folder, the preferences, start-up, the main loop, shut-down.
//
//   vintarium [--app-dir DIR] [--headless] [--frames N] [--screenshot FILE.png] [DOCUMENT...]
//
// DOCUMENT arguments become one "open documents" event of the host shell (TOS images and floppy
// images), served by the event pump.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    long frames = -1;
    std::string screenshot;
    std::vector<std::string> documents;
};

long frames_left = -1;

void count_frame() {
    if (frames_left > 0 && --frames_left == 0) bQuitProgram = 1;
}

void usage() {
    std::fprintf(stderr,
                 "usage: vintarium [--app-dir DIR] [--headless] [--frames N] [--screenshot FILE.png] "
                 "[DOCUMENT...]\n");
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
        } else if (a == "--frames") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.frames = std::strtol(v.c_str(), &end, 10);
            if (*end || o.frames <= 0) return false;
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
    m68k_go(1);

    LetsQuit();
    TearDownSound();
    WriteOutPrefs();
    InternetConfig_Shutdown();
    restore_depth();
    if (!opt.screenshot.empty() && !write_screenshot(opt.screenshot))
        std::fprintf(stderr, "Screenshot not written: %s\n", opt.screenshot.c_str());
    std::fflush(stdout);
    plat::shutdown();
    return 0;
}
