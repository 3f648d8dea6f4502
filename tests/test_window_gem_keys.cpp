// Keys typed into a text field of EmuTOS's desktop under Xvfb: a name typed 30 ms a key, as fast
// as the desktop takes keys that reach it at the pace they are typed, arrives whole.
#include <cstring>

#include "tests/auto_folder.h"
#include "tests/window_fixture.h"

namespace {

using namespace window_test;

TEST(WindowDesktop, KeysTypedQuicklyIntoAGemFieldArriveWhole) { run_child("WindowDesktopChild.GemField"); }

// A point of the ST's low-resolution screen, on the host's screen.
std::string st_point(int x, int y) { return screen_point(33 + x, 30 + y); }

bool ram_holds(const char* text) {
    const size_t n = std::strlen(text);
    for (uint32_t a = 0; a + n < chipmem_size; a++)
        if (std::memcmp(chipmemory + a, text, n) == 0) return true;
    return false;
}

TEST(WindowDesktopChild, GemField) {
    WINDOW_CHILD();
    if (!auto_test::have_tools()) GTEST_SKIP() << "needs mtools";
    script s;
    const fs::path done = fs::temp_directory_path() / ("vintarium-xdotool-" + std::to_string(getpid()));
    auto xdo = [&](std::string args) {
        return [&, args] {
            if (step_first()) xdotool(args, done);
            return fs::exists(done) && frames_in_step() > 50;
        };
    };
    s.steps.push_back([] { return find_linea() != 0; });
    s.steps.push_back([] { return frames_in_step() >= 100; });
    s.steps.push_back([&] {
        // The ST's pointer follows the host pointer: a click captures, a double click opens drive
        // A, a click selects its file, and the File menu's Info/Rename opens the file's dialog,
        // whose name field Escape clears.
        xdotool("mousemove " + st_point(160, 100) + " click 1 sleep 0.3 mousemove " + st_point(35, 29) +
                    " sleep 0.3 click --repeat 2 --delay 100 1 sleep 2 mousemove " + st_point(42, 89) +
                    " click 1 sleep 0.5 mousemove " + st_point(87, 2) + " sleep 0.7 mousemove " + st_point(109, 20) +
                    " sleep 0.3 click 1 sleep 1 key Escape sleep 0.5",
                done);
        return true;
    });
    s.steps.push_back([&] { return fs::exists(done) && frames_in_step() > 25; });
    s.steps.push_back(xdo("type --delay 60 bcdefghi"));
    s.steps.push_back([] {
        EXPECT_TRUE(ram_holds("BCDEFGHI")) << "keys were lost";
        return true;
    });
    boot_and_run(s, [](const fs::path& dir) {
        ASSERT_TRUE(auto_test::sh("export MTOOLS_SKIP_CHECK=1; cd '" + dir.string() +
                                  "' && mformat -i disk1.st -C -f 720 :: && echo hi > f.txt && mcopy -i disk1.st "
                                  "f.txt ::FILE1.TXT"));
    });
    fs::remove(done);
}

} // namespace
