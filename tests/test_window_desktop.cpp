// The emulator window as a person uses it, under Xvfb with EmuTOS: the captured mouse moves the
// ST's pointer and drags a selection on the desktop.
#include <array>
#include <cstring>
#include <fstream>

#include "chips/ikbd.h"
#include "host/events.h"
#include "tests/auto_folder.h"
#include "tests/window_fixture.h"

namespace {

using namespace window_test;

TEST(WindowDesktop, CapturedMouseMovesTheStPointer) { run_child("WindowDesktopChild.CapturedMouse"); }

struct motion {
    const char* moves; // xdotool commands
    int times;         // repeated so often
    int dx, dy;        // the ST pointer's expected motion
};
// Small slow steps, large ones in quick succession, one beyond a packet's reach (the keyboard
// processor splits it), and back to the start.
constexpr std::array motions = {
    motion{"mousemove_relative -- -4 -3 sleep 0.03", 30, -120, -90},
    motion{"mousemove_relative -- 100 70 sleep 0.05", 2, 200, 140},
    motion{"mousemove_relative -- -150 -100", 1, -150, -100},
    motion{"mousemove_relative -- 7 5 sleep 0.01", 10, 70, 50},
};

std::string repeated(const motion& m) {
    std::string s;
    for (int n = 0; n < m.times; n++) s += std::string(m.moves) + " ";
    return s;
}

// Pixels of a low-resolution screen at `base` that differ from `before`, as a per-pixel mask.
std::vector<bool> changed_pixels(uint32_t base, const std::vector<uint8_t>& before) {
    std::vector<bool> m(320 * 200);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            const uint32_t word = uint32_t(y) * 160 + uint32_t(x / 16) * 8;
            const int bit = 15 - x % 16;
            for (uint32_t p = 0; p < 4; p++) {
                const uint32_t a = word + p * 2;
                const uint16_t now = ram_word(base + a), was = uint16_t(before[a] << 8 | before[a + 1]);
                if (((now ^ was) >> bit) & 1) m[size_t(y) * 320 + size_t(x)] = true;
            }
        }
    return m;
}

// The most changed pixels on one row: the mouse pointer alone changes at most 16.
int widest_changed_row(const std::vector<bool>& m) {
    int best = 0;
    for (int y = 0; y < 200; y++) {
        int n = 0;
        for (int x = 0; x < 320; x++) n += m[size_t(y) * 320 + size_t(x)];
        best = std::max(best, n);
    }
    return best;
}

TEST(WindowDesktopChild, CapturedMouse) {
    WINDOW_CHILD();
    script s;
    uint32_t la = 0;
    int x0 = 0, y0 = 0;
    const fs::path done = fs::temp_directory_path() / ("vintarium-xdotool-" + std::to_string(getpid()));
    auto xdo = [&](std::function<std::string()> args) {
        return [&, args] {
            if (step_first()) xdotool(args(), done);
            return fs::exists(done) && frames_in_step() > 10;
        };
    };
    auto wait = [](long n) { return [n] { return frames_in_step() >= n; }; };
    s.steps.push_back([&] { return (la = find_linea()) != 0; });
    s.steps.push_back(wait(100));
    // The first click captures the mouse.
    s.steps.push_back(xdo([] { return "mousemove " + screen_point(192, 129) + " click 1"; }));
    for (int driver : {1, 0}) {
        s.steps.push_back([driver] {
            stmouse = driver;
            return true;
        });
        for (size_t i = 0; i < motions.size(); i++) {
            s.steps.push_back([&] {
                x0 = st_mouse_x(la);
                y0 = st_mouse_y(la);
                return true;
            });
            s.steps.push_back(xdo([i] { return repeated(motions[i]); }));
            s.steps.push_back([&, i, driver] {
                EXPECT_EQ(st_mouse_x(la) - x0, motions[i].dx) << "from " << x0 << "," << y0 << ", motion " << i << ", ST mouse driver " << driver;
                EXPECT_EQ(st_mouse_y(la) - y0, motions[i].dy) << "motion " << i << ", ST mouse driver " << driver;
                return true;
            });
        }
    }
    // A drag with the left button held draws the desktop's selection rectangle.
    std::vector<uint8_t> before;
    uint32_t screen = 0;
    s.steps.push_back([&] {
        screen = uint32_t(ram_word(0x44E)) << 16 | ram_word(0x450);
        if (screen + 32000 > chipmem_size) return false;
        before.assign(chipmemory + screen, chipmemory + screen + 32000);
        return true;
    });
    s.steps.push_back(xdo([] { return std::string("mousedown 1 sleep 0.1 ") + repeated(motions[0]) + " sleep 0.2"; }));
    s.steps.push_back([&] {
        EXPECT_GE(widest_changed_row(changed_pixels(screen, before)), 50) << "no selection rectangle drawn";
        return true;
    });
    s.steps.push_back(xdo([] { return std::string("mouseup 1"); }));
    boot_and_run(s);
    fs::remove(done);
    EXPECT_NE(la, 0u) << "the line-A variables were not found";
}

} // namespace

namespace {

using namespace window_test;

TEST(WindowDesktop, TypedKeysReachTheOs) { run_child("WindowDesktopChild.Typing"); }

// Every printable character of the ST's US layout, without and with Shift, typed quickly.
constexpr const char* typed =
    "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./ ~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>? World !@#";

struct special_key {
    const char* name; // xdotool key name
    uint32_t got;     // scan code << 16 | character, as the OS returns it
    uint32_t mask = 0xFF00FF;
};
// The ST keys without a character of their own, Control held with a letter, and the ISO key left
// of Z (X's brokenbar lies only on that key, at a level that holds further modifiers).
constexpr std::array special_keys = {
    special_key{"Insert", 0x520000}, special_key{"Home", 0x470000},   special_key{"End", 0x610000},
    special_key{"Delete", 0x53007F}, special_key{"ctrl+a", 0x1E0001}, special_key{"brokenbar", 0x600000, 0xFF0000},
};

uint32_t ram_long(uint32_t a) { return uint32_t(ram_word(a)) << 16 | ram_word(a + 2); }

// The key log of tests/m68k/auto/keylog.s: the address of its count word.
uint32_t find_key_log() {
    for (uint32_t a = 0x800; a + 16 < chipmem_size; a += 2)
        if (std::memcmp(chipmemory + a, "KEYLOG!!", 8) == 0) return a + 8;
    return 0;
}

TEST(WindowDesktopChild, Typing) {
    WINDOW_CHILD();
    if (!auto_test::have_tools()) GTEST_SKIP() << "needs m68k-linux-gnu-as and mtools";
    script s;
    uint32_t log = 0;
    const fs::path done = fs::temp_directory_path() / ("vintarium-xdotool-" + std::to_string(getpid()));
    const fs::path text = fs::temp_directory_path() / ("vintarium-typed-" + std::to_string(getpid()));
    std::ofstream(text) << typed;
    std::string keys;
    for (const auto& k : special_keys) keys += std::string(k.name) + " ";
    const size_t expected = std::strlen(typed) + special_keys.size();
    s.steps.push_back([&] { return (log = find_key_log()) != 0; });
    // The pointer rests over the window (the keyboard follows it), which is never clicked: keys
    // and modifiers reach the ST without the mouse being captured.
    s.steps.push_back([&] {
        if (step_first()) xdotool("mousemove " + screen_point(192, 129) + " sleep 0.3 type --delay 30 --file '" +
                                      text.string() + "' && xdotool key --delay 60 " + keys,
                                  done);
        return fs::exists(done) && (ram_word(log) >= expected || frames_in_step() > 500);
    });
    boot_and_run(s, [](const fs::path& dir) { auto_test::auto_folder_disk(dir, "keylog"); }, 300);
    fs::remove(done);
    fs::remove(text);
    ASSERT_NE(log, 0u) << "the key log program did not start";
    const size_t n = ram_word(log);
    std::string chars;
    for (size_t i = 0; i < n && i < std::strlen(typed); i++) chars += char(ram_long(log + 2 + uint32_t(i) * 4) & 0xFF);
    EXPECT_EQ(chars, typed);
    std::string rest;
    for (size_t i = std::strlen(typed); i < n; i++) {
        char b[16];
        std::snprintf(b, sizeof b, " %06x", ram_long(log + 2 + uint32_t(i) * 4) & 0xFF00FF);
        rest += b;
    }
    ASSERT_EQ(n, expected) << "after the characters:" << rest;
    for (size_t i = 0; i < special_keys.size(); i++)
        EXPECT_EQ(ram_long(log + 2 + uint32_t(std::strlen(typed) + i) * 4) & special_keys[i].mask, special_keys[i].got)
            << special_keys[i].name;
}

} // namespace
