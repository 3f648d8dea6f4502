// Desktop tests of the emulator window under Xvfb: a parent test runs this binary's child test
// under xvfb-run; the child boots EmuTOS in the GTK window, drives it with xdotool from the frame
// hook and reads what the emulated OS received from its RAM.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/ext.h"
#include "core/memory.h"
#include "core/startup.h"
#include "host/audio.h"
#include "host/platform/platform.h"
#include "host/prefs.h"
#include "tests/spine_rig.h"

namespace window_test {

namespace fs = std::filesystem;

inline const fs::path rom_path = fs::path(VINTARIUM_SHARED_DIR) / "roms" / "etos256us.img";

using spine_test::run_command;

// The parent half: runs `child` (a gtest filter) under a fresh X server and checks that it passed
// and that the toolkit printed no warning.
inline void run_child(const std::string& child) {
#ifndef VINTARIUM_HAVE_DESKTOP
    GTEST_SKIP() << "built without the desktop backend";
#endif
    if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path;
    int status = -1;
    run_command("command -v xvfb-run && command -v xdotool", status);
    if (status != 0) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string out = run_command(
        "timeout -k 5 240 xvfb-run -a -s '-screen 0 1280x1024x24' env GSETTINGS_BACKEND=memory VINTARIUM_WINDOW_CHILD=1 '" +
            self + "' --gtest_filter=" + child,
        status);
    if (out.find("xvfb-run: error") != std::string::npos) GTEST_SKIP() << "no X server could be started: " << out;
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
    EXPECT_EQ(out.find("Gtk-CRITICAL"), std::string::npos) << out;
    EXPECT_EQ(out.find("Gtk-WARNING"), std::string::npos) << out;
}

#define WINDOW_CHILD()                                                                                  \
    if (!std::getenv("VINTARIUM_WINDOW_CHILD")) GTEST_SKIP() << "runs inside its WindowDesktop parent"; \
    if (!fs::exists(window_test::rom_path)) GTEST_SKIP() << "no EmuTOS image"

// A scripted run: each step is called once a frame until it returns true, then the next one.
struct script {
    std::vector<std::function<bool()>> steps;
    size_t at = 0;
    long frames = 0, step_start = 0, limit = 60000;
    bool first = true; // the current step's first call
};
inline script* current = nullptr;

inline void script_hook() {
    script& s = *current;
    ++s.frames;
    if (s.at < s.steps.size()) {
        const bool finished = s.steps[s.at]();
        s.first = finished;
        if (finished) {
            ++s.at;
            s.step_start = s.frames;
        }
    }
    if (s.at >= s.steps.size() || s.frames > s.limit) bQuitProgram = 1;
}

inline long frames_in_step() { return current->frames - current->step_start; }
inline bool step_first() { return current->first; }

// Boots EmuTOS in the GTK window from a scratch folder (at maximum speed until `after_boot`
// frames have run, then at the normal pace) and runs `s`. `prepare` runs before the start-up, with
// the settings read.
inline void boot_and_run(script& s, const std::function<void(const fs::path&)>& prepare = {},
                         long after_boot = 1500) {
    spine_test::temp_dir dir;
    setenv("XDG_CONFIG_HOME", (dir.path / "cfg").c_str(), 1);
    fs::copy_file(rom_path, dir.path / "tos.img");
    ASSERT_TRUE(plat::init(true, 0, nullptr));
    set_app_dir(dir.path);
    ReadInPrefs();
    WriteOutPrefs();
    maxspeed = 1;
    if (prepare) prepare(dir.path);
    custom_init();
    bQuitProgram = 0;
    s.steps.insert(s.steps.begin(), [after_boot] {
        if (current->frames < after_boot) return false;
        maxspeed = 0;
        return true;
    });
    current = &s;
    frame_end_hook = script_hook;
    m68k_go(1);
    frame_end_hook = nullptr;
    current = nullptr;
    EXPECT_GE(s.at, s.steps.size()) << "the script stopped at step " << s.at << " after " << s.frames << " frames";
    LetsQuit();
    TearDownSound();
    plat::shutdown();
}

inline uint16_t ram_word(uint32_t a) {
    return a + 1 < chipmem_size ? uint16_t(chipmemory[a] << 8 | chipmemory[a + 1]) : 0;
}

// The line-A variables of the running OS, found by the screen description around their base:
// planes and bytes per line at the base, and the resolution and bytes per line below it.
inline uint32_t find_linea() {
    for (uint32_t a = 0x400; a < 0x80000 && a + 4 < chipmem_size; a += 2)
        if (ram_word(a + 2) == 160 && ram_word(a - 2) == 160 && ram_word(a) == 4 && ram_word(a - 4) == 200 &&
            ram_word(a - 12) == 320)
            return a;
    return 0;
}

// The ST's mouse position (line-A GCURX and GCURY).
inline int st_mouse_x(uint32_t la) { return int16_t(ram_word(la - 0x25A)); }
inline int st_mouse_y(uint32_t la) { return int16_t(ram_word(la - 0x258)); }

// Runs xdotool with `args` (which may chain further commands with &&) in the background; `done`
// names a file made when it has finished.
inline void xdotool(const std::string& args, const fs::path& done) {
    fs::remove(done);
    const std::string cmd = "(xdotool " + args + "; touch '" + done.string() + "') >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// The global position of a point of the window's picture.
inline std::string screen_point(int x, int y) {
    int ox = 0, oy = 0;
    plat::content_origin(ox, oy);
    return std::to_string(ox + x) + " " + std::to_string(oy + y);
}

} // namespace window_test
