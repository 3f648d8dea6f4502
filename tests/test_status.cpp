// Status line: texts as recorded draw calls, lights and their countdown, clipping.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "chips/shifter.h"
#include "core/events.h"
#include "core/ext.h"
#include "core/tos.h"
#include "host/platform/headless/headless.h"
#include "host/platform/platform.h"
#include "host/prefs.h"
#include "host/screen.h"
#include "host/status.h"
#include "tests/video_fixture.h"

namespace {

constexpr uint32_t LIGHT_OFF = 0x9C9C9C, GREEN = 0x00FF00, RED = 0xFF0000, BAND = 0xC3C3C3;

struct StatusTest : ::testing::Test {
    void SetUp() override {
        fresh_video_state();
        emutos = 0;
        tos = 14;
        erlight = inclight = 0;
        plat::clear_text_calls();
    }
    void TearDown() override {
        emutos = 0;
        deltatick = 0;
        leave_video_state();
    }
    static uint32_t at(int x, int y) {
        const plat::Surface* s = plat::window_surface();
        return s->pixels[size_t(y) * size_t(s->stride) + size_t(x)];
    }
    static uint32_t light_pixel(int unit) { return at(50 + 65 * unit, wline + 6); }
    static std::string texts() {
        std::string all;
        for (const plat::TextCall& t : plat::text_calls())
            all += std::to_string(t.x) + "," + std::to_string(t.y - wline) + ":" + t.text + "|";
        return all;
    }
};

TEST_F(StatusTest, DrawStatusTexts) {
    struct Case {
        int32_t tos, emutos, paused;
        const char* texts;
    };
    static constexpr std::array cases = {
        Case{14, 0, 0, "5,10:Disk A:|70,10:Disk B:|135,10:HDD  :|200,10:Tos:14|237,10:Skip: -  FPS: ---|"},
        Case{26, 0, 0, "5,10:Disk A:|70,10:Disk B:|135,10:HDD  :|200,10:Tos:26|237,10:Skip: -  FPS: ---|"},
        Case{12, 1, 0, "5,10:Disk A:|70,10:Disk B:|135,10:HDD  :|200,10:EmuTos    |237,10:Skip: -  FPS: ---|"},
        // The pause marker follows the TOS field at the pen position (6 pixels a character here).
        Case{14, 0, 1, "5,10:Disk A:|70,10:Disk B:|135,10:HDD  :|200,10:Tos:14|236,10:  **Paused**|"},
        Case{12, 1, 1, "5,10:Disk A:|70,10:Disk B:|135,10:HDD  :|200,10:EmuTos    |260,10:  **Paused**|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts);
        tos = c.tos;
        emutos = c.emutos;
        pause1 = c.paused;
        plat::clear_text_calls();
        DrawStatus();
        EXPECT_EQ(texts(), c.texts);
    }
    EXPECT_EQ(at(0, wline), 0u); // the black line on top
    EXPECT_EQ(at(383, wline), 0u);
    EXPECT_EQ(at(2, wline + 1), BAND); // the band
    EXPECT_EQ(at(39, wline + 5), 0x757575u); // the bezel
    EXPECT_EQ(light_pixel(2), LIGHT_OFF);
    for (const plat::TextCall& t : plat::text_calls()) EXPECT_EQ(t.rgb, 0u);
}

TEST_F(StatusTest, FrameRateFormatting) {
    struct Case {
        uint32_t delta;
        const char* text;
    };
    static constexpr std::array cases = {Case{50, "050"},  Case{49, "050"},   Case{51, "050"},
                                         Case{48, "048"},  Case{52, "052"},   Case{1, "001"},
                                         Case{999, "999"}, Case{1000, "999"}, Case{1200, "999"}};
    for (const Case& c : cases) EXPECT_EQ(fps_text(c.delta), c.text) << c.delta;

    deltatick = 0;
    draw_fps();
    EXPECT_TRUE(plat::text_calls().empty());
    deltatick = 49;
    flagmouse = 1;
    draw_fps();
    ASSERT_EQ(plat::text_calls().size(), 2u);
    EXPECT_EQ(texts(), "300,10:050|262,10:0|");
    EXPECT_EQ(plat::text_calls()[1].rgb, 0x00C300u); // absolute tracking works
    flagmouse = 0;
    plat::clear_text_calls();
    draw_fps();
    EXPECT_EQ(plat::text_calls()[1].rgb, 0u);
    fullscreen = 1;
    plat::clear_text_calls();
    draw_fps();
    EXPECT_TRUE(plat::text_calls().empty());
}

TEST_F(StatusTest, LightsAndTheirCountdown) {
    DrawStatus();
    light(0, 0);
    EXPECT_EQ(light_pixel(0), GREEN);
    light(0, 1); // a write after a read in the same frame leaves it red
    EXPECT_EQ(light_pixel(0), RED);
    light(2, 0);
    EXPECT_EQ(light_pixel(2), GREEN);
    EXPECT_EQ(light_pixel(1), LIGHT_OFF);
    EXPECT_EQ(erlight, 1);
    for (int step = 1; step <= 5; step++) {
        fdc_status = 0x80;
        light_step();
        EXPECT_EQ(fdc_status, 0); // the motor-on bit goes in every counted frame
        EXPECT_EQ(light_pixel(0), RED) << step;
    }
    light_step(); // the sixth step puts them out
    EXPECT_EQ(light_pixel(0), LIGHT_OFF);
    EXPECT_EQ(light_pixel(2), LIGHT_OFF);
    EXPECT_EQ(erlight, 0);
    fdc_status = 0x80;
    light_step(); // no light waiting: nothing counted, the bit stays
    EXPECT_EQ(fdc_status, 0x80);

    // Full screen: nothing is drawn, but the countdown still clears the motor-on bit.
    light(1, 0);
    fullscreen = 1;
    open_screen();
    light(1, 1);
    DrawStatus();
    EXPECT_EQ(plat::window_surface()->height, wline);
    for (int step = 0; step < 6; step++) light_step();
    EXPECT_EQ(fdc_status, 0);
    EXPECT_EQ(erlight, 0);
}

TEST_F(StatusTest, DrawingIsClippedToTheSurface) {
    // A surface smaller than the layout expects: nothing may be written outside it.
    ASSERT_TRUE(plat::window_open(100, wline + 5, "small"));
    DrawStatus();
    deltatick = 50;
    draw_fps();
    light(2, 1);
    status_field(rcpr, 235, "Exp:012");
    EXPECT_EQ(at(99, wline + 4), BAND);
    EXPECT_EQ(at(45, wline + 4), LIGHT_OFF);
    owcol = 0;
    open_screen();
}

} // namespace
