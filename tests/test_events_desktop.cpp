// Desktop test under Xvfb: the program starts on GTK, one menu command is chosen through the
// toolkit's menu bar, and a quit request (SIGTERM) with its confirmation answered OK ends the
// main loop through the normal shut-down.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/events.h"
#include "core/ext.h"
#include "core/startup.h"
#include "host/menus.h"
#include "host/platform/desktop_events.h"
#include "host/platform/platform.h"
#include "host/prefs.h"
#include "tests/spine_rig.h"
#include "tests/window_fixture.h"

namespace {

using namespace spine_test;

std::string run(const std::string& command, int& status) { return window_test::run_command(command, status); }

// Runs this same binary again under a virtual X server, filtered to the child test, and judges it
// by exit status and printed output.
TEST(EventsDesktop, MenuCommandThroughTheToolkitAndQuit) {
    int status = -1;
    run("command -v xvfb-run", status);
    if (status != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // `timeout` ends a hung child after 120 seconds and kills it 5 seconds later if it is still
    // there; `-a` picks a free display number.
    const std::string out = run(
        "timeout -k 5 120 xvfb-run -a -s '-screen 0 1280x1024x24' env VINTARIUM_EVENTS_CHILD=1 '" + self +
            "' --gtest_filter=EventsDesktopChild.*",
        status);
    if (out.find("xvfb-run: error") != std::string::npos) GTEST_SKIP() << "no X server could be started: " << out;
    EXPECT_EQ(status, 0) << out;
    // A skipped child also exits with 0, so the status alone does not prove that the test ran.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

int frame_count = 0;
int32_t fps_before = 0, fps_after_menu = -1;
bool quit_requested = false;
constexpr int FRAME_LIMIT = 1500;

// Called through `frame_end_hook` while `m68k_go` runs; the globals above carry its progress from
// frame to frame and its results to the test body.
void script() {
    ++frame_count;
    if (frame_count == 10) {
        fps_before = showFPS;
        // A failed assertion only leaves this call; the loop goes on until the frame limit.
        ASSERT_TRUE(plat::desktop::menu_click(menu_command(131, 5)));
    }
    if (frame_count > 10 && fps_after_menu < 0 && showFPS != fps_before) fps_after_menu = showFPS;
    if (fps_after_menu >= 0 && !quit_requested) {
        quit_requested = true;
        // The answer is set before the signal, so it is ready when the confirmation opens.
        plat::desktop::answer_next_dialog(1);
        std::raise(SIGTERM);
    }
    if (frame_count >= FRAME_LIMIT) bQuitProgram = 1;
}

// The half of the test above that runs inside Xvfb.
TEST(EventsDesktopChild, StartChooseQuit) {
    if (!std::getenv("VINTARIUM_EVENTS_CHILD"))
        GTEST_SKIP() << "runs inside EventsDesktop.MenuCommandThroughTheToolkitAndQuit";
    temp_dir dir;
    setenv("XDG_CONFIG_HOME", (dir.path / "cfg").c_str(), 1);
    write_file(dir.path / "tos.img", make_rom(1, 4));
    ASSERT_TRUE(plat::init(true, 0, nullptr));
    set_app_dir(dir.path);
    ReadInPrefs();
    WriteOutPrefs();
    // With this file gone, the existence check at the end can only be met by a later write.
    fs::remove(prefs_path());
    custom_init();
    bQuitProgram = 0;
    frame_end_hook = script;
    m68k_go(1);
    frame_end_hook = nullptr;
    LetsQuit();
    WriteOutPrefs();
    InternetConfig_Shutdown();

    EXPECT_LT(frame_count, FRAME_LIMIT) << "the quit request did not end the loop";
    // The command flips 0 to 1 or 1 to 0; if it never ran, the value stays -1 and matches neither.
    EXPECT_EQ(fps_after_menu, 1 - fps_before) << "the menu command did not run";
    EXPECT_EQ(plat::menu_mark(131, 5), showFPS == 1);
    EXPECT_EQ(bQuitProgram, 1);
    EXPECT_TRUE(fs::exists(prefs_path())) << "the quit sequence writes the preferences";
    plat::shutdown();
}

} // namespace
