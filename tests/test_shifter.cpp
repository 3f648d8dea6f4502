// Shifter registers: border detection, video counter, resolution and colour writes, frozen block.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

#include "chips/shifter.h"
#include "core/events.h"
#include "core/ext.h"
#include "host/prefs.h"
#include "host/screen.h"
#include "tests/video_fixture.h"

namespace {

// Checks the emulated shifter through its register calls: each test places the beam by setting
// globals such as cycles and raster, writes or reads addresses from 0xFF8200 up, then compares the
// video globals the screen code draws from. The fixture rebuilds that shared state before each
// test and releases it afterwards, because the globals outlive a test. Order matters throughout:
// the beam position must be set before the access, since the same write has different effects at
// different cycles. The last test sends the state through a file and back, and expects damaged
// blocks to change nothing.
struct ShifterTest : ::testing::Test {
    void SetUp() override {
        fresh_video_state();
        video_base = 0x10000;
        // A colour write that repeats the stored word is ignored, so a palette left over from
        // another test could hide the changes that ColourWrites expects.
        for (int32_t& w : shifter.palette) w = 0;
    }
    void TearDown() override { leave_video_state(); }
    // A sync write on a given line of the current frame.
    static void sync_at(int32_t line, bool hz60) {
        raster = line;
        cycles = line * 512 - 256;
        SHIFTER_PutB(0xFF820A, hz60 ? 2 : 0);
    }
};

// Opening the top border moves the first visible line up by 29 (64 to 35) and adds 29 lines;
// opening the bottom adds 38. Both together give 200 + 29 + 38 = 267 lines.
TEST_F(ShifterTest, TopAndBottomBorderDetection) {
    struct Case {
        const char* name;
        std::array<int32_t, 4> lines; // positive: 60 Hz write, negative: 50 Hz write, 0: none
        int32_t vis, nvisi;
    };
    static constexpr std::array cases = {
        Case{"top pair", {30, -31, 0, 0}, 35, 229},
        Case{"bottom pair", {263, -264, 0, 0}, 64, 238},
        Case{"both pairs", {30, -31, 263, -264}, 35, 267},
        Case{"lone 60 Hz write", {263, 0, 0, 0}, 64, 200},
        Case{"50 Hz far before 60 Hz", {-100, 263, 0, 0}, 64, 200},
        Case{"then a 50 Hz write after", {-100, 263, -264, 0}, 64, 238},
        Case{"50 Hz on the line before", {-262, 263, 0, 0}, 64, 238},
        Case{"50 Hz two lines before", {-261, 263, 0, 0}, 64, 200},
        Case{"60 Hz in mid screen", {100, -101, 0, 0}, 64, 200},
        Case{"top limit line 43", {43, -44, 0, 0}, 35, 229},
        Case{"line 44 too late", {44, -45, 0, 0}, 64, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from closed borders, as the overscan flags and the line counts would
        // otherwise carry over from the case before.
        init_shifter(0);
        vis = 64;
        nvisi = 200;
        for (int32_t l : c.lines)
            if (l) sync_at(l > 0 ? l : -l, l > 0);
        EXPECT_EQ(vis, c.vis);
        EXPECT_EQ(nvisi, c.nvisi);
        EXPECT_EQ(overscantop, c.vis == 35 ? 1 : 0);
        EXPECT_EQ(overscanlow, c.nvisi == 238 || c.nvisi == 267 ? 1 : 0);
    }
    EXPECT_EQ(shifter.sync_mode, 0);
    EXPECT_EQ(SHIFTER_GetB(0xFF820A), 0u);
}

TEST_F(ShifterTest, SideBorderDetection) {
    struct Case {
        int32_t pos1, pos2; // cycle within the line of the writes of 2 and then 0
        int32_t open;
    };
    // The pairs sit on the edges of the accepted windows: a first write at cycle 431 opens the
    // borders and one at 430 does not, while near the line's start a second write at 89 still
    // counts but 90 is too late.
    static constexpr std::array cases = {
        Case{10, 50, 1},  Case{0, 89, 1},  Case{100, 200, 0}, Case{440, 500, 1},
        Case{10, 440, 0}, Case{89, 90, 0}, Case{431, 511, 1}, Case{430, 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos1 << "," << c.pos2);
        init_shifter(0);
        raster = 100;
        cycles = 99 * 512 + c.pos1;
        SHIFTER_PutB(0xFF8260, 2);
        cycles = 99 * 512 + c.pos2;
        SHIFTER_PutB(0xFF8260, 0);
        EXPECT_EQ(overscanleft, c.open);
        EXPECT_EQ(overscanright, c.open);
        // The passing value 2 must never stick as the resolution, since this is a colour machine;
        // it only serves to open the borders.
        EXPECT_EQ(shifter.resolution, 0);
    }
}

TEST_F(ShifterTest, VideoCounterFollowsTheBeam) {
    struct Case {
        int32_t cycles;
        uint32_t offset;
    };
    static constexpr std::array cases = {
        Case{0, 0},
        Case{64 * 512 - 1, 0},
        Case{64 * 512 + 95, 0},
        Case{64 * 512 + 99, 2},
        Case{100 * 512 + 200, 36 * 160 + 52},
        Case{263 * 512 + 400, 31992},
        Case{264 * 512 - 2, 31840 + 160},
        Case{264 * 512 - 1, 32000},
        Case{160255, 32000},
    };
    video_base = 0x078000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycles);
        cycles = c.cycles;
        const uint32_t expect = video_base + c.offset;
        // The byte reads bring video_cptr and palpix up to date, so the two globals are compared
        // only after them.
        EXPECT_EQ(SHIFTER_GetB(0xFF8205), (expect >> 16) & 0xFF);
        EXPECT_EQ(SHIFTER_GetB(0xFF8207), (expect >> 8) & 0xFF);
        EXPECT_EQ(SHIFTER_GetB(0xFF8209), expect & 0xFF);
        EXPECT_EQ(uint32_t(video_cptr), expect);
        EXPECT_EQ(palpix, ((c.cycles + 1) % 512) / 4);
    }
    // With open borders the counter runs over the longer picture.
    vis = 35;
    nvisi = 267;
    // Last line of the longer picture, index 266, at column 416: (417 - 96) / 2 is cut to 160, the
    // end of that line.
    cycles = 35 * 512 + 266 * 512 + 416;
    videocptr_inc();
    EXPECT_EQ(uint32_t(video_cptr), video_base + 266 * 160 + 160);
    // The fast setting counts whole lines only: line 49 reads the base.
    Fastvideo = 1;
    raster = 49;
    // cycles keeps its value from the step above, so only raster decides the result here.
    videocptr_inc();
    EXPECT_EQ(uint32_t(video_cptr), video_base);
    raster = 50;
    videocptr_inc();
    EXPECT_EQ(uint32_t(video_cptr), video_base + 160);
    EXPECT_EQ(palpix, 0);
}

TEST_F(ShifterTest, ResolutionChanges) {
    SHIFTER_PutB(0xFF8260, 1);
    EXPECT_EQ(shifter.resolution, 1);
    EXPECT_EQ(vmode, 1);
    EXPECT_EQ(wcol, 768); // the screen was reopened for medium resolution
    EXPECT_EQ(cpal, 1);
    // Cleared by hand so that a repeated write which set it again would show up.
    cpal = 0;
    SHIFTER_PutB(0xFF8260, 1); // unchanged: nothing more
    EXPECT_EQ(cpal, 0);
    SHIFTER_PutB(0xFF8260, 2); // a colour machine cannot become monochrome
    EXPECT_EQ(shifter.resolution, 1);
    SHIFTER_PutW(0xFF8260, 0x0100); // the whole word counts
    EXPECT_EQ(shifter.resolution, 1);
    frames++; // in the next frame, so the frame does not mix both resolutions
    SHIFTER_PutL(0xFF8260, 0); // long write back to low
    EXPECT_EQ(shifter.resolution, 0);
    EXPECT_EQ(wcol, 384);

    // On a monochrome machine the rule is reversed: the write of 0 is refused and the resolution
    // stays 2.
    init_shifter(2);
    EXPECT_EQ(wcol, 640);
    SHIFTER_PutB(0xFF8260, 0);
    EXPECT_EQ(shifter.resolution, 2);
    EXPECT_EQ(vmode, 2);
    EXPECT_EQ(SHIFTER_GetB(0xFF8260), 2u);
}

// Two resolution changes with no frames++ between them count as one mixed frame. The first merely
// switches to medium and closes the borders; the second turns on rendering at 768 pixels wide,
// where both resolutions fit.
TEST_F(ShifterTest, MixedResolutionFrameRendersDoubled) {
    overscantop = overscanlow = 1;
    SHIFTER_PutB(0xFF8260, 1);
    EXPECT_EQ(render, 0);
    EXPECT_EQ(overscantop + overscanlow, 0);
    EXPECT_EQ(nvisi, 200);
    SHIFTER_PutB(0xFF8260, 0);
    EXPECT_EQ(render, 1);
    EXPECT_EQ(cmode, 4);
    EXPECT_EQ(drawbig, 1);
    EXPECT_EQ(wcol, 768);
}

TEST_F(ShifterTest, ColourConversion) {
    // Each 3-bit level n becomes n x 9362; the fourth (STE) bit is ignored.
    for (uint32_t n = 0; n < 8; n++) {
        SCOPED_TRACE(n);
        const rgb_colour c = st_colour(n << 8 | n << 4 | n | 0x888);
        EXPECT_EQ(c.red, n * 9362);
        EXPECT_EQ(c.green, n * 9362);
        EXPECT_EQ(c.blue, n * 9362);
    }
    struct Case {
        uint16_t word;
        int32_t pixel32, pixel16;
    };
    // 0x0123 shows the cut to fewer bits: the levels become 0x2492, 0x4924 and 0x6DB6. Their top
    // bytes make 0x24496D, and their top five bits, 4, 9 and 13, pack into 0x112D.
    static constexpr std::array cases = {
        Case{0x0777, 0xFFFFFF, 0x7FFF},
        Case{0x0700, 0xFF0000, 0x7C00},
        Case{0x0070, 0x00FF00, 0x03E0},
        Case{0x0007, 0x0000FF, 0x001F},
        Case{0x0000, 0, 0},
        Case{0x0123, 0x24496D, 0x112D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const rgb_colour rgbv = st_colour(c.word);
        oldDepth = 32;
        EXPECT_EQ(Color2Index(rgbv.red, rgbv.green, rgbv.blue), c.pixel32);
        oldDepth = 16;
        EXPECT_EQ(Color2Index(rgbv.red, rgbv.green, rgbv.blue), c.pixel16);
        oldDepth = 8;
        EXPECT_EQ(Color2Index(rgbv.red, rgbv.green, rgbv.blue), 0);
    }
    // The loop ends with a depth of 8, for which each colour gives 0, while ColourWrites expects
    // 32-bit pixel values.
    oldDepth = 32;
}

TEST_F(ShifterTest, ColourWrites) {
    cycles = 100 * 512 + 40; // palpix 10
    SHIFTER_PutW(0xFF8240 + 2 * 3, 0x0700);
    EXPECT_EQ(rgb.red, 65534);
    EXPECT_EQ(rgb.green, 0);
    EXPECT_EQ(index1[3], 0xFF0000);
    EXPECT_EQ(palpix, 10);
    // index2 holds 16 colours for each beam position, so a change in mid line is recorded at row
    // palpix; (40 + 1) / 4 gives row 10.
    EXPECT_EQ(index2[10 * 16 + 3], 0xFF0000);
    EXPECT_EQ(chgt[10], 1);
    EXPECT_EQ(updatevideo, 1);
    EXPECT_EQ(cpal, 1);

    // The same word again changes nothing, not even the redraw flags.
    updatevideo = cpal = 0;
    SHIFTER_PutW(0xFF8246, 0x0700);
    EXPECT_EQ(updatevideo, 0);
    EXPECT_EQ(cpal, 0);

    SHIFTER_PutW(0xFF8240, 0x0123);
    EXPECT_EQ(SHIFTER_GetB(0xFF8240), 0x01u);
    EXPECT_EQ(SHIFTER_GetB(0xFF8241), 0x23u);
    EXPECT_EQ(SHIFTER_GetW(0xFF8240), 0x0123u);
    SHIFTER_PutW(0xFF8240, 0xF777); // all 16 bits are kept
    EXPECT_EQ(SHIFTER_GetW(0xFF8240), 0xF777u);

    // Byte writes of colours are not supported.
    SHIFTER_PutB(0xFF8240, 0x07);
    EXPECT_EQ(SHIFTER_GetW(0xFF8240), 0xF777u);

    // A long write: the second colour lands at the next beam position, never past the table.
    cycles = 511 - 1; // palpix 127
    // 0xFF8250 is entry 8, so 0x0007 goes to entry 8 and 0x0070 to entry 9. Position 127 is
    // already the last, so the second colour stays there instead of moving on to 128.
    SHIFTER_PutL(0xFF8250, 0x00070070);
    EXPECT_EQ(SHIFTER_GetL(0xFF8250), 0x00070070u);
    EXPECT_EQ(palpix, 127);
    EXPECT_EQ(index2[127 * 16 + 9], 0x00FF00);
    EXPECT_EQ(chgt[127], 1);
    // The long read at the last entry has no entry 16: its low word is 0.
    SHIFTER_PutW(0xFF825E, 0x0444);
    EXPECT_EQ(SHIFTER_GetL(0xFF825E), 0x04440000u);
}

TEST_F(ShifterTest, BaseAndOtherRegisters) {
    SHIFTER_PutB(0xFF8201, 0x12);
    SHIFTER_PutB(0xFF8203, 0x34);
    EXPECT_EQ(load_base, 0x123400u);
    EXPECT_EQ(SHIFTER_GetW(0xFF8200), 0x12u);
    EXPECT_EQ(SHIFTER_GetW(0xFF8202), 0x34u);
    // Only the low byte of the word is used: 0xAB is dropped and 0x56 replaces the middle byte of
    // the base.
    SHIFTER_PutW(0xFF8202, 0xAB56);
    EXPECT_EQ(load_base, 0x125600u);
    SHIFTER_PutL(0xFF8200, 0x00070078);
    EXPECT_EQ(load_base, 0x077800u);
    EXPECT_EQ(SHIFTER_GetL(0xFF8200), 0x00070078u);
    EXPECT_EQ(video_base, 0x10000u); // shown from the next frame only

    struct Case {
        uint32_t addr, value;
        const char* line;
    };
    // Some addresses answer silently and others also print a line; the exact text is compared, so
    // a changed message fails here.
    static constexpr std::array cases = {
        Case{0xFF820B, 0xFF, ""},
        Case{0xFF820F, 0xFF, ""},
        Case{0xFF8261, 0xFF, ""},
        Case{0xFF8280, 0xFF, ""},
        Case{0xFF820D, 4, "low byte video counter STe \n"},
        Case{0xFF8200, 0, "Shifter GetB ff8200\n"},
        Case{0xFF8281, 0, "Shifter GetB ff8281\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(SHIFTER_GetB(c.addr), c.value) << std::hex << c.addr;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    testing::internal::CaptureStdout();
    SHIFTER_PutW(0xFF820A, 2); // the sync register takes byte writes only
    SHIFTER_PutL(0xFF825E, 0);
    SHIFTER_PutB(0xFF8205, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SHIFTER_PutW ff820a\nShifter PutL ff825e\nSHIFTER_PutB ff8205\n");
    EXPECT_EQ(shifter.sync_mode, 0);
    // Word and long reads elsewhere are built from byte reads.
    shifter.sync_mode = 2;
    // The high byte is the sync register and the low byte is the 0xFF that 0xFF820B reads as.
    EXPECT_EQ(SHIFTER_GetW(0xFF820A), 0x02FFu);
    EXPECT_EQ(SHIFTER_GetW(0xFF8260), 0x00FFu);
}

TEST_F(ShifterTest, FrozenBlockRoundTripAndChecks) {
    shifter.palette[5] = 0x0567;
    shifter.base_high = 0x07;
    shifter.sync_mode = 2;
    raster60 = 263;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(freeze_shifter(f), 0);
    EXPECT_EQ(std::ftell(f), long(SHIFTER_BLOCK_SIZE));
    std::rewind(f);
    std::vector<uint8_t> good(SHIFTER_BLOCK_SIZE);
    ASSERT_EQ(std::fread(good.data(), 1, good.size(), f), good.size());
    EXPECT_EQ(good[20], 263 & 0xFF); // raster60, little-endian
    EXPECT_EQ(good[21], 263 >> 8);
    // The palette starts at offset 44 with four bytes an entry, so entry 5 begins at 64 with the
    // low byte of 0x0567.
    EXPECT_EQ(good[36 + 8 + 5 * 4], 0x67);

    auto restore = [](const std::vector<uint8_t>& block) {
        std::FILE* g = std::tmpfile();
        std::fwrite(block.data(), 1, block.size(), g);
        std::rewind(g);
        const int32_t r = unfreeze_shifter(g);
        std::fclose(g);
        return r;
    };
    // Live values are wiped first; otherwise a restore that returned 0 without loading anything
    // would pass.
    shifter.palette[5] = 0;
    raster60 = 0;
    EXPECT_EQ(restore(good), 0);
    EXPECT_EQ(shifter.palette[5], 0x0567);
    EXPECT_EQ(raster60, 263);
    EXPECT_EQ(shifter.sync_mode, 2);

    struct Bad {
        size_t offset;
        uint8_t value;
    };
    // Each entry damages one byte of a good block. The last one sets the third byte of entry 7,
    // which makes the colour 0x10000, one more than 16 bits can hold.
    static constexpr std::array bad = {
        Bad{4, 5}, // vmode out of range
        Bad{4, 2}, // monochrome mode with a colour resolution
        Bad{36 + 6, 3}, // resolution out of range
        Bad{36 + 8 + 4 * 7 + 2, 1}, // a colour wider than 16 bits
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.offset);
        std::vector<uint8_t> block = good;
        block[b.offset] = b.value;
        // This marker differs from the 0x0567 in the block, so a restore that applied the palette
        // before finding the bad byte would be noticed.
        shifter.palette[5] = 0x0111;
        EXPECT_NE(restore(block), 0);
        EXPECT_EQ(shifter.palette[5], 0x0111); // nothing applied
        EXPECT_EQ(vmode, 0);
    }
    // One byte short is enough for refusal, and again the marker must survive.
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    EXPECT_NE(restore(shorter), 0);
    EXPECT_EQ(shifter.palette[5], 0x0111);
    std::fclose(f);
}

} // namespace
