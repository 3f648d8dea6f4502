// A program on the emulated processor drives the Blitter through its registers: a plain copy, a
// halftone fill and a shifted copy with end masks. Each result is checked against a picture the
// test computes bit by bit.
#include <array>
#include <vector>

#include "blitter/blitter.h"
#include "chips_program.h"

using namespace chips_test;

namespace {

struct BlitterProgram : program_machine {};

constexpr uint32_t COPY_SRC = 0x20000, COPY_DST = 0x30000; // 3 lines of 4 words, strides 8 and 12
constexpr uint32_t FILL_DST = 0x38000; // 20 lines of 2 words, stride 4
constexpr uint32_t SHIFT_SRC = 0x24000, SHIFT_DST = 0x34000; // 4 lines, strides 6 and 8
constexpr uint32_t CHECKS = 0x3F000; // y_count and destination after each

uint16_t pattern(uint32_t a) { return uint16_t((a * 0x9E37u) >> 3); }

uint16_t rol3(uint16_t v) { return uint16_t((v << 3) | (v >> 13)); }

// Bit i of a row of words, most significant bit of the first word first.
bool bit(const std::vector<uint16_t>& row, uint32_t i) { return (row[i / 16] >> (15 - i % 16)) & 1; }
void set_bit(std::vector<uint16_t>& row, uint32_t i, bool v) {
    const uint16_t m = uint16_t(0x8000u >> (i % 16));
    row[i / 16] = uint16_t(v ? row[i / 16] | m : row[i / 16] & ~m);
}

TEST_F(BlitterProgram, CopyHalftoneFillAndShiftedCopyMatchTheReference) {
    Blitter = 1;
    for (uint32_t a = 0x20000; a < 0x3F000; a += 2) put_word(a, pattern(a));
    ASSERT_TRUE(load(R"(
        lea     0xffff8a00.w,%a0
        lea     0x3f000,%a2
        | Copy: 4 words x 3 lines, HOP 2 (source), OP 3, skew 0.
        move.w  #2,0x20(%a0)
        move.w  #2,0x22(%a0)
        move.l  #0x20000,0x24(%a0)
        move.w  #-1,0x28(%a0)
        move.w  #-1,0x2a(%a0)
        move.w  #-1,0x2c(%a0)
        move.w  #2,0x2e(%a0)
        move.w  #6,0x30(%a0)
        move.l  #0x30000,0x32(%a0)
        move.w  #4,0x36(%a0)
        move.w  #3,0x38(%a0)
        move.w  #0x0203,0x3a(%a0)
        move.w  #0x8000,0x3c(%a0)
1:      btst    #7,0x3c(%a0)          | done at once
        bne.s   1b
        move.w  0x38(%a0),(%a2)+
        move.l  0x32(%a0),(%a2)+
        | Halftone fill: 16 pattern words, XOR into 2 words x 20 lines from line 5.
        lea     (%a0),%a1
        move.w  #0x8421,%d0
        moveq   #15,%d1
2:      move.w  %d0,(%a1)+
        rol.w   #3,%d0
        dbra    %d1,2b
        move.w  #2,0x30(%a0)
        move.l  #0x38000,0x32(%a0)
        move.w  #2,0x36(%a0)
        move.w  #20,0x38(%a0)
        move.b  #1,0x3a(%a0)
        move.b  #6,0x3b(%a0)
        move.b  #0x85,0x3c(%a0)
        move.w  0x38(%a0),(%a2)+
        move.l  0x32(%a0),(%a2)+
        | Shifted copy: 40 bits per line moved 5 bits right, 3 words x 4 lines, end masks.
        move.w  #2,0x20(%a0)
        move.w  #2,0x22(%a0)
        move.l  #0x24000,0x24(%a0)
        move.w  #0x07ff,0x28(%a0)
        move.w  #0xffff,0x2a(%a0)
        move.w  #0xfff8,0x2c(%a0)
        move.w  #2,0x2e(%a0)
        move.w  #4,0x30(%a0)
        move.l  #0x34000,0x32(%a0)
        move.w  #3,0x36(%a0)
        move.w  #4,0x38(%a0)
        move.w  #0x0203,0x3a(%a0)
        move.w  #0x8005,0x3c(%a0)
        move.w  0x38(%a0),(%a2)+
        move.l  0x32(%a0),(%a2)+
        .short  0x4afb
)"));
    ASSERT_TRUE(run(5)) << "the program did not end";

    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(get_word(COPY_DST + 12 * y + 2 * x), pattern(COPY_SRC + 8 * y + 2 * x))
                << "copy " << y << " " << x;

    std::array<uint16_t, 16> ht{};
    for (uint16_t i = 0, v = 0x8421; i < 16; ++i, v = rol3(v)) ht[i] = v;
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            const uint32_t a = FILL_DST + 4 * y + 2 * x;
            EXPECT_EQ(get_word(a), uint16_t(pattern(a) ^ ht[(5 + y) & 15])) << "fill " << y << " " << x;
        }

    for (uint32_t y = 0; y < 4; ++y) {
        std::vector<uint16_t> src(3), want(4), got(4);
        for (uint32_t x = 0; x < 3; ++x) src[x] = pattern(SHIFT_SRC + 6 * y + 2 * x);
        for (uint32_t x = 0; x < 4; ++x) want[x] = pattern(SHIFT_DST + 8 * y + 2 * x);
        for (uint32_t i = 0; i < 40; ++i) set_bit(want, i + 5, bit(src, i));
        for (uint32_t x = 0; x < 4; ++x) got[x] = uint16_t(get_word(SHIFT_DST + 8 * y + 2 * x));
        EXPECT_EQ(got, want) << "shifted line " << y;
    }

    // After each transfer y_count read 0 and the destination stood after the last line.
    constexpr std::array<uint32_t, 3> ends = {COPY_DST + 3 * 12, FILL_DST + 20 * 4, SHIFT_DST + 4 * 8};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(get_word(CHECKS + 6 * k), 0u) << k;
        EXPECT_EQ(get_long(CHECKS + 6 * k + 2), ends[k]) << k;
    }
}

} // namespace
