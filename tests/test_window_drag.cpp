// Drags on the EmuTOS desktop under Xvfb: an icon dragged by the host pointer, with relative and
// with absolute pointer motion, with and without the ST mouse driver setting, goes where the host
// pointer takes it, and absolute following goes on after the release.
#include <array>

#include "host/events.h"
#include "tests/window_fixture.h"

namespace {

using namespace window_test;

TEST(WindowDesktop, IconDragsFollowThePointer) { run_child("WindowDesktopChild.IconDrags"); }

// The picture's origin of the ST's low-resolution screen in the window.
constexpr int ORIGIN_X = 33, ORIGIN_Y = 30;

using screen_image = std::vector<uint8_t>;

screen_image screen_now() {
    const uint32_t base = uint32_t(ram_word(0x44E)) << 16 | ram_word(0x450);
    return base + 32000 <= chipmem_size ? screen_image(chipmemory + base, chipmemory + base + 32000) : screen_image();
}

// The low-resolution colour index of pixel (x, y).
int pixel(const screen_image& s, int x, int y) {
    const uint8_t* w = s.data() + y * 160 + (x / 16) * 8;
    const int bit = 15 - x % 16;
    int c = 0;
    for (int p = 0; p < 4; p++) c |= ((w[p * 2] << 8 | w[p * 2 + 1]) >> bit & 1) << p;
    return c;
}

using pointers = std::initializer_list<std::array<int, 2>>;

// The pixels that differ between two screens, leaving out the mouse pointer's image around each
// of the pointer positions given.
std::vector<bool> changed(const screen_image& a, const screen_image& b, pointers at) {
    std::vector<bool> m(320 * 200);
    if (a.size() != 32000 || b.size() != 32000) return m;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            bool pointer = false;
            for (const auto& p : at) pointer |= x >= p[0] - 8 && x < p[0] + 16 && y >= p[1] - 8 && y < p[1] + 16;
            m[size_t(y * 320 + x)] = !pointer && pixel(a, x, y) != pixel(b, x, y);
        }
    return m;
}

struct box {
    int left = 320, top = 200, right = -1, bottom = -1;
};

// The bounding box of the pixels set in `a` and not in `b`.
box only_in(const std::vector<bool>& a, const std::vector<bool>& b) {
    box r;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            if (a[size_t(y * 320 + x)] && !b[size_t(y * 320 + x)])
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
    return r;
}

struct drag_case {
    int driver; // the ST mouse driver setting
    bool absolute; // xdotool's absolute moves, else relative ones
    int x, y; // the icon's centre
    int dx, dy; // the drag, in twenty steps
    const char* pause; // between the steps
};
// Drive A, the trash, drive B and the printer, each dragged by 40 pixels on both axes, the way a
// hand does: small steps faster than the frames. Held at the centre, the host pointer cannot take
// absolute moves faster than one a frame.
constexpr std::array drags = {
    drag_case{1, false, 35, 29, 40, 40, "0.015"},
    drag_case{1, true, 35, 168, 40, -40, "0.015"},
    drag_case{0, false, 115, 29, 40, 40, "0.015"},
    drag_case{0, true, 276, 168, -40, -40, "0.06"},
};

TEST(WindowDesktopChild, IconDrags) {
    WINDOW_CHILD();
    script s;
    uint32_t la = 0;
    const fs::path done = fs::temp_directory_path() / ("vintarium-xdotool-" + std::to_string(getpid()));
    auto xdo = [&](std::function<std::string()> args) {
        return [&, args] {
            if (step_first()) xdotool(args(), done);
            return fs::exists(done) && frames_in_step() > 25;
        };
    };
    auto st_pointer = [&] { return std::array<int, 2>{st_mouse_x(la), st_mouse_y(la)}; };
    // xdotool's move of the ST's pointer to (x, y): the host pointer put there while the pointer is
    // followed, else moved by the distance.
    auto move_to = [&](int driver, int x, int y) {
        if (driver) return "mousemove " + screen_point(ORIGIN_X + x, ORIGIN_Y + y);
        return "mousemove_relative -- " + std::to_string(x - st_mouse_x(la)) + " " +
               std::to_string(y - st_mouse_y(la));
    };
    s.steps.push_back([&] { return (la = find_linea()) != 0; });
    s.steps.push_back([] { return frames_in_step() >= 100; });
    s.steps.push_back(xdo([] { return "mousemove " + screen_point(192, 129) + " click 1"; })); // captures
    screen_image still, selected, dragged;
    std::array<int, 2> at{}, held{};
    for (const drag_case& d : drags) {
        const std::string what = "driver " + std::to_string(d.driver) + (d.absolute ? ", absolute" : ", relative");
        s.steps.push_back([&, d] {
            stmouse = d.driver;
            return true;
        });
        // A click on the empty desktop leaves nothing selected; then the pointer goes onto the icon.
        s.steps.push_back(xdo([&, d] { return move_to(d.driver, 160, 100) + " click 1"; }));
        s.steps.push_back(xdo([&, d] { return move_to(d.driver, d.x, d.y); }));
        s.steps.push_back([&] {
            still = screen_now();
            at = st_pointer();
            return true;
        });
        s.steps.push_back(xdo([] { return std::string("mousedown 1"); }));
        s.steps.push_back([&] {
            selected = screen_now();
            return true;
        });
        s.steps.push_back(xdo([&, d] {
            std::string moves;
            for (int n = 1; n <= 20; n++) {
                const int sx = d.dx / 20, sy = d.dy / 20;
                if (!d.absolute) moves += "mousemove_relative -- " + std::to_string(sx) + " " + std::to_string(sy);
                else if (d.driver)
                    moves += "mousemove " + screen_point(ORIGIN_X + d.x + n * sx, ORIGIN_Y + d.y + n * sy);
                else
                    moves += "mousemove " +
                             screen_point(192 + sx, 129 + sy); // from the centre the pointer is held at
                moves += std::string(" sleep ") + d.pause + " ";
            }
            return moves;
        }));
        s.steps.push_back([&] {
            dragged = screen_now();
            held = st_pointer();
            return true;
        });
        s.steps.push_back(xdo([] { return std::string("mouseup 1"); }));
        s.steps.push_back([&, d, what] {
            // The desktop draws the icon's outline around it at the press and moves it with the
            // pointer: the edges of the outline ahead of the drag move by the drag.
            const std::vector<bool> none(320 * 200);
            const box from = only_in(changed(still, selected, {at, held}), none);
            const box to = only_in(changed(still, dragged, {at, held}), none);
            EXPECT_EQ(at, (std::array<int, 2>{d.x, d.y})) << what;
            EXPECT_EQ(held, (std::array<int, 2>{d.x + d.dx, d.y + d.dy})) << what;
            EXPECT_GT(from.right - from.left, 20) << what << ": no outline at the press";
            EXPECT_NEAR(d.dx > 0 ? to.right - from.right : to.left - from.left, d.dx, 3) << what;
            EXPECT_NEAR(d.dy > 0 ? to.bottom - from.bottom : to.top - from.top, d.dy, 3) << what;
            // The ST's pointer did not move on the release; the icon left its place.
            EXPECT_EQ(st_pointer(), held) << what;
            const box gone = only_in(changed(still, screen_now(), {at, held}), none);
            EXPECT_LE(gone.left, from.left + 3) << what << ": the icon stayed";
            return true;
        });
        if (!d.driver) continue;
        // Absolute following after the release: the ST's pointer goes where the host pointer goes,
        // and the host pointer stays there.
        s.steps.push_back(xdo([] { return "mousemove " + screen_point(ORIGIN_X + 200, ORIGIN_Y + 120); }));
        s.steps.push_back([&, what] {
            EXPECT_EQ(st_pointer(), (std::array<int, 2>{200, 120})) << what;
            int x = 0, y = 0;
            plat::get_mouse(x, y);
            EXPECT_EQ(x, ORIGIN_X + 200) << what << ": the host pointer was moved";
            EXPECT_EQ(y, ORIGIN_Y + 120) << what;
            return true;
        });
    }
    boot_and_run(s);
    fs::remove(done);
}

} // namespace
