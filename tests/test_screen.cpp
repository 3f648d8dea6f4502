// Screen renderers in the headless backend: whole frames compared with a per-pixel reference.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "chips/shifter.h"
#include "core/events.h"
#include "core/ext.h"
#include "core/memory.h"
#include "host/platform/headless/headless.h"
#include "host/platform/platform.h"
#include "host/prefs.h"
#include "host/screen.h"
#include "tests/host_fixtures.h"
#include "tests/video_fixture.h"

namespace {

constexpr uint32_t RAM_SIZE = 512 * 1024;
constexpr uint32_t BASE = 0x8000;
constexpr std::array<uint16_t, 16> PALETTE = {0x012, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777,
                                              0x123, 0x321, 0x456, 0x654, 0x111, 0x222, 0x333, 0x444};

uint32_t expand555(uint32_t p) {
    auto e = [](uint32_t c) { return (c << 3) | (c >> 2); };
    return e((p >> 10) & 31) << 16 | e((p >> 5) & 31) << 8 | e(p & 31);
}

struct ScreenTest : ::testing::Test {
    std::unique_ptr<uint8_t[]> ram; // exactly RAM_SIZE: reads past it show under AddressSanitizer
    uint8_t* saved_memory = nullptr;
    uint32_t saved_size = 0;

    void SetUp() override {
        saved_memory = chipmemory;
        saved_size = chipmem_size;
        ram.reset(new uint8_t[RAM_SIZE]);
        uint32_t seed = 12345;
        for (uint32_t i = 0; i < RAM_SIZE; i++) {
            seed = seed * 1103515245u + 12345u;
            ram[i] = uint8_t(seed >> 16);
        }
        chipmemory = ram.get();
        chipmem_size = RAM_SIZE;
        fresh_video_state();
        set_palette();
        video_base = BASE;
    }
    void TearDown() override {
        chipmemory = saved_memory;
        chipmem_size = saved_size;
        leave_video_state();
    }

    static void set_palette() {
        for (uint32_t i = 0; i < 16; i++) SHIFTER_PutW(0xFF8240 + 2 * i, PALETTE[i]);
    }
    // Switch the host depth and rebuild the window for it.
    static void use_depth(int32_t depth) {
        oldDepth = depth;
        owcol = 0;
        open_screen();
    }
    // The main loop's line ends of one frame; `before_line` runs ahead of each.
    static void run_frame(const std::function<void(int32_t)>& before_line = nullptr) {
        drawnext = 1;
        for (int32_t n = 1; n <= 313; n++) {
            if (before_line) before_line(n);
            drawraster(n);
        }
    }
    // Host colour of colour number c as the window shows it.
    static uint32_t shown(uint32_t c) {
        return oldDepth == 16 ? expand555(uint32_t(index1[c])) : uint32_t(index1[c]);
    }

    // Colour number of pixel x of a line at addr (4 planes low, 2 medium), bit by bit.
    uint32_t plane_pixel(uint64_t addr, int x, int planes = 4) const {
        const uint64_t group = addr + uint64_t(x / 16) * 2 * planes;
        uint32_t c = 0;
        for (int p = 0; p < planes; p++) {
            const uint32_t w = uint32_t(ram[group + 2 * p]) << 8 | ram[group + 2 * p + 1];
            c |= ((w >> (15 - x % 16)) & 1) << p;
        }
        return c;
    }

    static uint32_t at(int x, int y) {
        const plat::Surface* s = plat::window_surface();
        return s->pixels[size_t(y) * size_t(s->stride) + size_t(x)];
    }
    // Compares the picture area with expect(x, y); reports the first few differences.
    static void expect_picture(const std::function<uint32_t(int, int)>& expect, int x_end = -1) {
        const plat::Surface* s = plat::window_surface();
        ASSERT_NE(s, nullptr);
        ASSERT_GE(s->height, wline);
        int bad = 0;
        for (int y = 0; y < wline && bad < 5; y++)
            for (int x = 0; x < (x_end < 0 ? wcol : x_end) && bad < 5; x++)
                if (at(x, y) != expect(x, y)) {
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << std::hex << at(x, y) << ", expected "
                                  << expect(x, y);
                    bad++;
                }
    }
};

TEST_F(ScreenTest, LowResolutionFrameAtBothDepths) {
    for (int32_t depth : {32, 16}) {
        SCOPED_TRACE(depth);
        use_depth(depth);
        run_frame();
        EXPECT_EQ(drawnext, 0);
        EXPECT_EQ(wcol, 384);
        EXPECT_EQ(wline, 267);
        expect_picture([&](int x, int y) {
            const int n = y + 35;
            if (n < vis || n >= vis + nvisi || x < 32 || x >= 352) return shown(0);
            return shown(plane_pixel(BASE + uint64_t(n - vis) * 160, x - 32));
        });
    }
}

TEST_F(ScreenTest, MediumResolutionFrame) {
    init_shifter(1);
    set_palette();
    ASSERT_EQ(cmode, 1);
    run_frame();
    expect_picture([&](int x, int y) {
        const int n = y / 2 + 35;
        if (n < vis || n >= vis + nvisi || x < 64 || x >= 704) return shown(0);
        return shown(plane_pixel(BASE + uint64_t(n - vis) * 160, x - 64, 2));
    });
}

TEST_F(ScreenTest, DoubledLowResolutionFrame) {
    expand = 1;
    init_shifter(0);
    set_palette();
    ASSERT_EQ(cmode, 4);
    ASSERT_EQ(drawbig, 1);
    run_frame();
    expect_picture([&](int x, int y) {
        const int n = y / 2 + 35;
        if (n < vis || n >= vis + nvisi || x < 64 || x >= 704) return shown(0);
        return shown(plane_pixel(BASE + uint64_t(n - vis) * 160, (x - 64) / 2));
    });
}

TEST_F(ScreenTest, OpenBordersFillThePicture) {
    vis = 35;
    nvisi = 267;
    // The side borders open on line 100 only.
    run_frame([](int32_t n) {
        if (n == 100) overscanleft = overscanright = 1;
    });
    expect_picture([&](int x, int y) {
        const int n = y + 35;
        const uint64_t src = BASE + uint64_t(n - vis) * 160;
        if (n == 100) return shown(plane_pixel(src, x)); // 384 pixels from 192 bytes
        if (x < 32 || x >= 352) return shown(0);
        return shown(plane_pixel(src, x - 32));
    });
    EXPECT_EQ(overscanleft, 0);
    EXPECT_EQ(rasterleft0, 603);

    // At double size such a line still shows 320 ST pixels, from pixel 0.
    expand = 1;
    init_shifter(0);
    vis = 35;
    nvisi = 267;
    run_frame([](int32_t n) {
        if (n == 100) overscanleft = overscanright = 1;
    });
    const uint64_t src = BASE + uint64_t(100 - vis) * 160;
    for (int row : {130, 131})
        for (int x = 0; x < 640; x++) ASSERT_EQ(at(x, row), shown(plane_pixel(src, x / 2))) << x << "," << row;
    EXPECT_EQ(at(640, 130), 0xFFFFFFFFu); // no right border either: the rest keeps the reset paint
}

TEST_F(ScreenTest, PaletteOnlyChangeRedrawsPictureAndStaleBorders) {
    run_frame();
    constexpr uint32_t MARK = 0x123456;
    // A frame without a pending redraw is not drawn or copied at all.
    bufferv32[10 * 384 + 5] = MARK;
    const uint32_t presents = plat::window_present_count();
    drawnext = 0;
    for (int32_t n = 1; n <= 313; n++) drawraster(n);
    EXPECT_EQ(plat::window_present_count(), presents);
    EXPECT_NE(at(5, 10), MARK);

    // Only colour 1 changes: every picture line is redrawn, the borders keep their paint.
    SHIFTER_PutW(0xFF8242, 0x0037);
    drawnext = updatevideo = 0;
    bufferv32[(100 - 35) * 384 + 3] = MARK; // left border of a picture line
    for (int32_t n = 1; n <= 313; n++) drawraster(n);
    EXPECT_EQ(cpal, 0);
    EXPECT_EQ(cpalnext, 0);
    EXPECT_EQ(at(5, 10), MARK);
    EXPECT_EQ(at(3, 100 - 35), MARK);
    expect_picture([&](int x, int y) {
        const int n = y + 35;
        if (x == 5 && y == 10) return MARK;
        if (x == 3 && y == 100 - 35) return MARK;
        if (n < vis || n >= vis + nvisi || x < 32 || x >= 352) return shown(0);
        return shown(plane_pixel(BASE + uint64_t(n - vis) * 160, x - 32));
    });

    // Colour 0 changes: the borders are repainted too.
    SHIFTER_PutW(0xFF8240, 0x0001);
    drawnext = 0;
    for (int32_t n = 1; n <= 313; n++) drawraster(n);
    EXPECT_EQ(at(5, 10), shown(0));
    EXPECT_EQ(at(3, 100 - 35), shown(0));
}

TEST_F(ScreenTest, BaseNearTheEndOfRamWithOpenBorders) {
    video_base = RAM_SIZE - 32000;
    vis = 35;
    nvisi = 267;
    run_frame([](int32_t) { overscanleft = overscanright = 1; });
    // Lines and groups whose source would leave RAM are painted in the border colour.
    expect_picture([&](int x, int y) {
        const uint64_t src = uint64_t(video_base) + uint64_t(y) * 160;
        const uint64_t group_end = src + uint64_t(x / 32 + 1) * 16;
        return group_end <= RAM_SIZE ? shown(plane_pixel(src, x)) : shown(0);
    });
    EXPECT_EQ(at(0, 266), shown(0));

    // A base whose 32000 bytes would not fit: nothing is drawn or copied.
    plat::Surface* s = plat::window_surface();
    std::fill_n(s->pixels, size_t(s->stride) * size_t(wline), 0x00ABCDEFu);
    video_base = RAM_SIZE - 31999;
    run_frame();
    EXPECT_EQ(at(100, 100), 0x00ABCDEFu);
    EXPECT_EQ(drawnext, 1);
}

TEST_F(ScreenTest, MonochromePolarity) {
    init_shifter(2);
    ASSERT_EQ(cmode, 2);
    struct Case {
        uint16_t colour0;
        uint32_t set, clear;
    };
    static constexpr std::array cases = {Case{0x0001, 0x000000, 0xFFFFFF}, Case{0x0000, 0xFFFFFF, 0x000000},
                                         Case{0x0777, 0x000000, 0xFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour0);
        shifter.palette[0] = c.colour0;
        drawnext = 1;
        update_palette();
        Screen_Draw();
        EXPECT_EQ(drawnext, 0);
        EXPECT_EQ(cpal, 0);
        EXPECT_EQ(updatevideo, 0);
        EXPECT_EQ(videosize, 32000);
        expect_picture(
            [&](int x, int y) { return (ram[BASE + y * 80 + x / 8] >> (7 - x % 8)) & 1 ? c.set : c.clear; });
    }
    // Paused: the grey veil covers the picture and the status line.
    pause1 = 1;
    drawnext = 1;
    Screen_Draw();
    EXPECT_EQ(at(0, 0), 0x000000u);
    EXPECT_EQ(at(1, 0), 0xFFFFFFu);
    EXPECT_EQ(at(1, 405), 0x000000u);
}

TEST_F(ScreenTest, FourPlaneModeOf640x400) {
    fixscreen = 1;
    open_screen();
    ASSERT_EQ(cmode, 3);
    ASSERT_EQ(wcol, 640);
    video_base = 0x10000;
    drawnext = 1;
    Screen_Draw();
    EXPECT_EQ(videosize, 128000);
    expect_picture([&](int x, int y) { return shown(plane_pixel(video_base + uint64_t(y) * 320, x)); });
}

TEST_F(ScreenTest, OtherDepthsDrawNothing) {
    plat::Surface* s = plat::window_surface();
    std::fill_n(s->pixels, size_t(s->stride) * size_t(s->height), 0x00ABCDEFu);
    oldDepth = 8;
    run_frame();
    init_shifter(2);
    oldDepth = 8;
    s = plat::window_surface();
    std::fill_n(s->pixels, size_t(s->stride) * size_t(s->height), 0x00ABCDEFu);
    drawnext = 1;
    Screen_Draw();
    for (int y = 0; y < s->height; y += 7)
        for (int x = 0; x < s->width; x += 5) ASSERT_EQ(at(x, y), 0x00ABCDEFu);
}

TEST_F(ScreenTest, ReopeningWithTheSameSizeTouchesNothing) {
    run_frame();
    qdborder[100] = 42;
    const uint32_t before = at(100, 100);
    const plat::Surface* s = plat::window_surface();
    open_screen();
    EXPECT_EQ(plat::window_surface(), s);
    EXPECT_EQ(qdborder[100], 42);
    EXPECT_EQ(at(100, 100), before);
    // A new size rebuilds and marks every border for repainting.
    expand = 1;
    open_screen();
    EXPECT_EQ(wcol, 768);
    EXPECT_EQ(qdborder[100], BORDER_DIRTY);
    EXPECT_EQ(plat::window_surface()->height, 534 + 12);
    EXPECT_EQ(res.left, 65);
    EXPECT_EQ(plat::window_title(), "Vintarium: AtariST Screen");
    // Full screen drops the status line and shows the normal picture, which the window scales.
    fullscreen = 1;
    open_screen();
    EXPECT_EQ(plat::window_surface()->width, 384);
    EXPECT_EQ(plat::window_surface()->height, 267);
    EXPECT_TRUE(plat::window_is_fullscreen());
    fullscreen = 0;
}

TEST_F(ScreenTest, ScreenshotIsThePicture) {
    run_frame();
    const std::string path = (std::filesystem::temp_directory_path() / "vintarium_test_shot.png").string();
    ASSERT_TRUE(write_screenshot(path));
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    EXPECT_EQ(img.width, 384u);
    EXPECT_EQ(img.height, 267u);
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
    for (int y = 0; y < 267; y += 13)
        for (int x = 0; x < 384; x += 7) {
            const uint8_t* p = &px[(size_t(y) * 384 + size_t(x)) * 3];
            ASSERT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], at(x, y)) << x << "," << y;
        }
    std::filesystem::remove(path);
    EXPECT_FALSE(write_screenshot("/nonexistent-dir/shot.png"));

    // Refusals say why; a FIFO as the target is refused at once instead of blocking.
    const auto fifo = std::filesystem::temp_directory_path() /
                      ("vintarium_test_shot_fifo" + std::to_string(getpid()));
    ASSERT_TRUE(host_test::make_fifo(fifo));
    std::string why;
    EXPECT_FALSE(write_screenshot(fifo.string(), &why));
    EXPECT_EQ(why, "it is not a regular file");
    std::filesystem::remove(fifo);
    EXPECT_FALSE(write_screenshot("/nonexistent-dir/shot.png", &why));
    EXPECT_EQ(why, "No such file or directory");
}

} // namespace
