// Blitter: register reads and writes of every size, the start by the control byte, the transfer's
// words, shifts, masks, halftone lines and memory order, the stop at a bus error, and the frozen block.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "blitter/blitter.h"
#include "tests/chips_fixture.h"

using namespace chips_test;

// tests/fake_host.cpp: the look at the host that brings a quit request, and the looks so far.
extern int fake_quit_at_transfer_poll, fake_transfer_polls;

namespace {

constexpr uint32_t SRC = 0x100000, DST = 0x200000; // pages 0x10 and 0x20 of the rig's RAM

// The machine with the Blitter answering on the bus and every register back at zero.
void reset_blitter() {
    reset_machine();
    Blitter = 1;
    std::fill(std::begin(halftone), std::end(halftone), 0);
    std::fill(std::begin(halftone_ram), std::end(halftone_ram), 0);
    source_x_inc = source_y_inc = dest_x_inc = dest_y_inc = 0;
    source_addr_reg = dest_addr_reg = 0;
    end_mask_1 = end_mask_2 = end_mask_3 = 0;
    x_count = y_count = 0;
    hop = op = line_num = skewreg = FXSR = NFSR = 0;
    halftone_curroffset = halftone_direction = 0;
    blit = 0;
}

// Registers of one transfer, written through the bus as a program would; start() writes the
// control byte.
struct setup {
    int hop = 2, op = 3;
    int32_t sx = 2, sy = 2, dx = 2, dy = 2;
    uint32_t src = SRC, dst = DST;
    uint16_t x = 1, y = 1;
    uint16_t m1 = 0xFFFF, m2 = 0xFFFF, m3 = 0xFFFF;
    uint8_t skew = 0;

    void write() const {
        put_word(0xFF8A20, uint32_t(sx));
        put_word(0xFF8A22, uint32_t(sy));
        put_word(0xFF8A2E, uint32_t(dx));
        put_word(0xFF8A30, uint32_t(dy));
        put_long(0xFF8A24, src);
        put_long(0xFF8A32, dst);
        put_word(0xFF8A36, x);
        put_word(0xFF8A38, y);
        put_word(0xFF8A28, m1);
        put_word(0xFF8A2A, m2);
        put_word(0xFF8A2C, m3);
        put_word(0xFF8A3A, uint32_t(hop << 8 | op));
        put_byte(0xFF8A3D, skew);
    }
    void start(uint8_t control = 0x80) const {
        write();
        put_byte(0xFF8A3C, control);
    }
};

// --- Registers ---

struct write_read {
    int wsize; // 1, 2, 4 bytes
    uint32_t waddr, value;
    int rsize;
    uint32_t raddr, expected;
};

void bus_write(int size, uint32_t a, uint32_t v) {
    if (size == 1) put_byte(a, v);
    else if (size == 2) put_word(a, v);
    else put_long(a, v);
}
uint32_t bus_read(int size, uint32_t a) { return size == 1 ? get_byte(a) : size == 2 ? get_word(a) : get_long(a); }

constexpr std::array read_back = {
    write_read{2, 0xFF8A00, 0x1234, 2, 0xFF8A00, 0x1234},
    write_read{2, 0xFF8A1D, 0xBEEF, 2, 0xFF8A1C, 0xBEEF}, // odd address: the word below
    write_read{2, 0xFF8A20, 0x8003, 2, 0xFF8A20, 0x8003},
    write_read{2, 0xFF8A30, 0xFFFE, 2, 0xFF8A30, 0xFFFE},
    write_read{2, 0xFF8A2A, 0x8000, 2, 0xFF8A2A, 0x8000},
    write_read{2, 0xFF8A36, 0x0050, 2, 0xFF8A36, 0x0050},
    write_read{1, 0xFF8A00, 0x12, 2, 0xFF8A00, 0}, // byte writes reach no word register
    write_read{1, 0xFF8A21, 0x12, 2, 0xFF8A20, 0},
    write_read{1, 0xFF8A28, 0x12, 2, 0xFF8A28, 0},
    write_read{1, 0xFF8A39, 0x12, 2, 0xFF8A38, 0},
    write_read{1, 0xFF8A3A, 0xFF, 1, 0xFF8A3A, 3},
    write_read{1, 0xFF8A3B, 0xFF, 1, 0xFF8A3B, 15},
    write_read{2, 0xFF8A3A, 0x0E2B, 1, 0xFF8A3A, 2},
    write_read{2, 0xFF8A3A, 0x0E2B, 1, 0xFF8A3B, 11},
    write_read{1, 0xFF8A3D, 0xFF, 1, 0xFF8A3D, 0xCF}, // bits 4 and 5 dropped
    write_read{1, 0xFF8A3C, 0x7F, 1, 0xFF8A3C, 0}, // no bit 7: not stored
    write_read{2, 0xFF8A24, 0x1234, 4, 0xFF8A24, 0}, // address registers take longs only
    write_read{2, 0xFF8A34, 0x1234, 4, 0xFF8A32, 0},
    write_read{4, 0xFF8A24, 0x12345677, 4, 0xFF8A24, 0x345677},
    write_read{4, 0xFF8A32, 0xFFFFFFFF, 4, 0xFF8A32, 0xFFFFFF},
    write_read{4, 0xFF8A02, 0xAAAA5555, 4, 0xFF8A02, 0xAAAA5555},
    write_read{4, 0xFF8A1E, 0xAAAA5555, 2, 0xFF8A1E, 0xAAAA}, // no word after the last: low half dropped
    write_read{4, 0xFF8A1E, 0xAAAA5555, 2, 0xFF8A00, 0},
    write_read{4, 0xFF8A28, 0x00FF8000, 2, 0xFF8A2A, 0x8000},
    write_read{4, 0xFF8A28, 0x00FF8000, 4, 0xFF8A28, 0x00FF8000},
    write_read{4, 0xFF8A38, 0x00070102, 1, 0xFF8A3A, 1}, // y_count, then HOP and OP
    write_read{4, 0xFF8A38, 0x00070102, 2, 0xFF8A38, 7},
};

TEST(Blitter, RegistersReadBackByteWordAndLong) {
    for (const write_read& c : read_back) {
        reset_blitter();
        SCOPED_TRACE(testing::Message() << std::hex << "write " << c.wsize << " at " << c.waddr << ", read "
                                        << c.rsize << " at " << c.raddr);
        bus_write(c.wsize, c.waddr, c.value);
        testing::internal::CaptureStdout();
        EXPECT_EQ(bus_read(c.rsize, c.raddr), c.expected);
        testing::internal::GetCapturedStdout();
    }
    reset_blitter();
    put_word(0xFF8A20, 0x8003);
    put_word(0xFF8A30, 0x7FFF);
    EXPECT_EQ(source_x_inc, -32765);
    EXPECT_EQ(dest_y_inc, 32767);
}

struct unanswered {
    int size;
    uint32_t addr, expected;
    const char* output;
};

constexpr std::array unanswered_reads = {
    unanswered{1, 0xFF8A00, 0, "BLIT_GetB ff8a00\n"},
    unanswered{1, 0xFF8A39, 0, "BLIT_GetB ff8a39\n"},
    unanswered{2, 0xFF8A24, 0, "BLIT_GetW ff8a24\n"},
    unanswered{2, 0xFF8A3A, 0, "BLIT_GetW ff8a3a\n"},
    unanswered{2, 0xFF8A1F, 0, "BLIT_GetW ff8a1f\n"},
    unanswered{2, 0xFF8A3D, 0, "BLIT_GetW ff8a3d\n"},
    unanswered{4, 0xFF8A3A, 0x000000C5, "BLIT_GetW ff8a3a\n"}, // high half unanswered, low the control word
    unanswered{4, 0xFF8A22, 0x00000000, "BLIT_GetW ff8a24\n"},
    unanswered{4, 0xFF8A25, 0x00000000, "BLIT_GetW ff8a25\nBLIT_GetW ff8a27\n"},
};

TEST(Blitter, UnansweredReadsPrintTheirAddressAndGiveZero) {
    for (const unanswered& c : unanswered_reads) {
        reset_blitter();
        put_byte(0xFF8A3D, 0xC5);
        put_word(0xFF8A28, 0); // no stray values in halves that do answer
        SCOPED_TRACE(testing::Message() << std::hex << c.addr << " size " << c.size);
        testing::internal::CaptureStdout();
        const uint32_t got = bus_read(c.size, c.addr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(got, c.expected);
        EXPECT_FALSE(took_bus_error());
    }
    reset_blitter();
    testing::internal::CaptureStdout();
    put_byte(0xFF8A01, 0x12); // writes without a register are ignored in silence
    put_word(0xFF8A26, 0x1234);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// --- Start ---

TEST(Blitter, ControlByteStartsOnlyWithBit7AndLines) {
    reset_blitter();
    rig::poke_word(DST, 0x1111);
    setup s;
    s.hop = 0; // all ones
    s.y = 0;
    s.start(0x81);
    EXPECT_EQ(get_byte(0xFF8A3C), 0u) << "y_count 0: nothing stored";
    EXPECT_EQ(rig::peek_word(DST), 0x1111u);

    s.y = 1;
    s.start(0xA3);
    EXPECT_EQ(rig::peek_word(DST), 0xFFFFu);
    EXPECT_EQ(line_num, 0xA3);
    EXPECT_EQ(get_byte(0xFF8A3C), 0x23u);
    EXPECT_EQ(get_word(0xFF8A3C), 0x2300u);
    EXPECT_EQ(get_word(0xFF8A38), 0u);
    EXPECT_EQ(get_word(0xFF8A36), 1u);

    put_word(0xFF8A38, 1);
    put_byte(0xFF8A3C, 0x05); // a new line number alone is not stored
    EXPECT_EQ(get_byte(0xFF8A3C), 0x23u);
    EXPECT_EQ(get_word(0xFF8A38), 1u) << "nothing ran";
    put_byte(0xFF8A3C, 0x80);
    EXPECT_EQ(get_word(0xFF8A38), 0u);

    // The mirror 0xFF7F30-0xFF7F6D takes writes 0xAD0 below the registers.
    rig::poke_word(DST, 0);
    s.start(0);
    put_byte(0xFF7F6C, 0x80);
    EXPECT_EQ(rig::peek_word(DST), 0xFFFFu);

    // A start while a transfer runs stores the control byte and the even addresses, and runs nothing.
    rig::poke_word(DST, 0);
    s.start(0);
    put_long(0xFF8A24, 0x12345677);
    blit = 1;
    BLIT_PutB(0xFF8A3C, 0x87);
    blit = 0;
    EXPECT_EQ(line_num, 0x87);
    EXPECT_EQ(source_addr_reg, 0x345676u);
    EXPECT_EQ(rig::peek_word(DST), 0u);
}

TEST(Blitter, OddAddressesAreMadeEvenByTheStart) {
    reset_blitter();
    setup s;
    s.sx = s.sy = s.dx = s.dy = 0;
    s.src = 0x12345677;
    s.dst = 0x200001;
    s.start();
    EXPECT_EQ(get_long(0xFF8A24), 0x345676u);
    EXPECT_EQ(get_long(0xFF8A32), 0x200000u);
}

TEST(Blitter, WordWriteOfControlTakesTheSkewFirst) {
    reset_blitter();
    setup s;
    s.x = 2;
    s.write();
    rig::poke_word(SRC, 0x1234);
    rig::poke_word(SRC + 2, 0xABCD);
    rig::poke_word(SRC + 4, 0x5678);
    put_word(0xFF8A3C, 0xC1C4); // FXSR, NFSR, skew 4, then the start
    EXPECT_EQ(skewreg, 0xC4);
    EXPECT_EQ(FXSR, 1);
    EXPECT_EQ(NFSR, 1);
    EXPECT_EQ(line_num, 0xC1);
    // FXSR read 0x1234 first; NFSR shifted a zero word in for the last word.
    EXPECT_EQ(rig::peek_word(DST), 0x4ABCu);
    EXPECT_EQ(rig::peek_word(DST + 2), 0xD000u);
    EXPECT_EQ(get_long(0xFF8A24), SRC + 2 + 2); // one extra word, none for the last, then the Y step

    // A long write at 0xFF8A3A: HOP and OP first, then skew and control.
    reset_blitter();
    setup t;
    t.hop = 2;
    t.write();
    rig::poke_word(SRC, 0x00F0);
    rig::poke_word(DST, 0x0F0F);
    put_long(0xFF8A3A, 0x01068000); // HOP 1, OP 6 (xor), control 0x80: halftone word 0 is 0
    EXPECT_EQ(hop, 1);
    EXPECT_EQ(op, 6);
    EXPECT_EQ(rig::peek_word(DST), 0x0F0Fu);
    put_word(0xFF8A38, 1);
    put_long(0xFF8A24, SRC);
    put_long(0xFF8A32, DST);
    put_long(0xFF8A3A, 0x02068000);
    EXPECT_EQ(rig::peek_word(DST), 0x0FFFu);
}

// --- Transfer ---

// Source words in the order they are read, at SRC + i * sx (a zero increment reads w[0] again).
struct shift_case {
    int32_t sx;
    uint8_t skew; // the skew byte: FXSR 0x80, NFSR 0x40, skew
    uint16_t x, y;
    std::array<uint16_t, 2> out;
};
constexpr std::array<uint16_t, 4> words = {0x1234, 0xABCD, 0x5678, 0x9EF0};

constexpr std::array shift_cases = {
    shift_case{2, 0x84, 2, 1, {0x4ABC, 0xD567}}, // the worked example, direction P
    shift_case{-2, 0x84, 2, 1, {0xD123, 0x8ABC}}, // and N
    shift_case{2, 0x00, 2, 1, {0x1234, 0xABCD}}, // skew 0, P: the newest word
    shift_case{-2, 0x00, 2, 1, {0x0000, 0x1234}}, // skew 0, N: the word before the newest
    shift_case{2, 0x44, 2, 1, {0x0123, 0x4000}}, // NFSR, P: low 12 bits of the last word zero
    shift_case{-2, 0xC4, 2, 1, {0xD123, 0x0ABC}}, // NFSR, N: top 4 bits zero
    shift_case{2, 0x04, 1, 2, {0x0123, 0x4ABC}}, // top bits of line 2 come from line 1's last word
    shift_case{0, 0x04, 2, 1, {0x0123, 0x4123}}, // increment 0 is direction P
};

TEST(Blitter, SourceShiftBySkewDirectionFxsrAndNfsr) {
    for (const shift_case& c : shift_cases) {
        reset_blitter();
        SCOPED_TRACE(testing::Message() << "sx " << c.sx << std::hex << " skew byte " << int(c.skew));
        const uint32_t base = SRC + 0x100;
        for (int i = 3; i >= 0; --i) rig::poke_word(base + uint32_t(i * c.sx), words[size_t(i)]);
        setup s;
        s.sx = s.sy = c.sx;
        s.src = base;
        s.x = c.x;
        s.y = c.y;
        s.skew = c.skew;
        s.start();
        EXPECT_EQ(rig::peek_word(DST), c.out[0]);
        EXPECT_EQ(rig::peek_word(DST + 2), c.out[1]);
    }
}

// HOP 0 (all ones) into zeros: which words a line writes and with which mask, and how far the
// addresses move (source: the reads a HOP 2 transfer would make).
struct count_case {
    uint16_t x;
    uint8_t skew;
    std::array<uint16_t, 4> out;
    uint32_t source_reads; // per line, HOP 2
};
constexpr std::array count_cases = {
    count_case{0, 0x00, {0x000F, 0, 0, 0}, 1}, // 0 behaves as 1
    count_case{0, 0xC0, {0x000F, 0, 0, 0}, 2}, // FXSR adds a read, NFSR plays no part
    count_case{1, 0x00, {0x000F, 0, 0, 0}, 1},           count_case{2, 0x00, {0x000F, 0x0F00, 0, 0}, 2},
    count_case{3, 0x00, {0x000F, 0x00F0, 0x0F00, 0}, 3}, count_case{3, 0x80, {0x000F, 0x00F0, 0x0F00, 0}, 4},
    count_case{3, 0x40, {0x000F, 0x00F0, 0x0F00, 0}, 2}, count_case{4, 0xC0, {0x000F, 0x00F0, 0x00F0, 0x0F00}, 4},
};

TEST(Blitter, WordsPerLineMasksAndAddressSteps) {
    for (const count_case& c : count_cases) {
        SCOPED_TRACE(testing::Message() << "x_count " << c.x << std::hex << " skew byte " << int(c.skew));
        for (int h : {0, 2}) {
            reset_blitter();
            rig::map(SRC >> 16, 1, rig::Kind::trace);
            setup s;
            s.hop = h;
            s.x = c.x;
            s.y = 3;
            s.m1 = 0x000F;
            s.m2 = 0x00F0;
            s.m3 = 0x0F00;
            s.sx = 4;
            s.sy = 6;
            s.dx = 2;
            s.dy = 0x100;
            s.skew = c.skew;
            s.start();
            const uint32_t words_moved = c.x >= 2 ? c.x - 1u : 0u;
            EXPECT_EQ(get_long(0xFF8A32), DST + 3 * (words_moved * 2 + 0x100));
            EXPECT_EQ(get_long(0xFF8A24), SRC + 3 * ((c.source_reads - 1) * 4 + 6)) << "HOP " << h;
            EXPECT_EQ(rig::log.size(), h == 2 ? 3 * c.source_reads : 0u) << "HOP " << h;
            if (h != 0) continue;
            for (uint32_t line = 0; line < 3; ++line) {
                for (uint32_t i = 0; i < 4; ++i) {
                    EXPECT_EQ(rig::peek_word(DST + line * (words_moved * 2 + 0x100) + 2 * i), c.out[i])
                        << line << " " << i;
                }
            }
        }
    }
}

TEST(Blitter, EveryLogicOperation) {
    // S = 0xFF00 (halftone), D = 0xF0F0.
    constexpr std::array<uint16_t, 16> results = {0x0000, 0xF000, 0x0F00, 0xFF00, 0x00F0, 0xF0F0, 0x0FF0, 0xFFF0,
                                                  0x000F, 0xF00F, 0x0F0F, 0xFF0F, 0x00FF, 0xF0FF, 0x0FFF, 0xFFFF};
    for (int o = 0; o < 16; ++o) {
        reset_blitter();
        halftone[0] = 0xFF00;
        rig::poke_word(DST, 0xF0F0);
        rig::poke_word(DST + 2, 0xF0F0);
        setup s;
        s.hop = 1;
        s.op = o;
        s.x = 2;
        s.m3 = 0x0FF0; // the last word keeps D outside its mask
        s.start();
        EXPECT_EQ(rig::peek_word(DST), results[size_t(o)]) << "OP " << o;
        EXPECT_EQ(rig::peek_word(DST + 2), (0xF0F0 & 0xF00F) | (results[size_t(o)] & 0x0FF0)) << "OP " << o;
    }
    // HOP 3: the shifted source ANDed with the halftone word.
    reset_blitter();
    halftone[0] = 0x0FF0;
    rig::poke_word(SRC, 0x1234);
    setup s;
    s.hop = 3;
    s.skew = 4;
    s.start();
    EXPECT_EQ(rig::peek_word(DST), 0x0120u);
}

struct halftone_case {
    uint8_t control, skew;
    int32_t dy;
    std::array<int, 3> lines;
    int32_t end_line, direction;
};
constexpr std::array halftone_cases = {
    halftone_case{0x8F, 0x00, 4, {15, 0, 1}, 2, 1}, // steps up, 15 wraps to 0
    halftone_case{0x80, 0x00, 0, {0, 1, 2}, 3, 1}, // dy 0 steps up too (one word, written 3 times)
    halftone_case{0x81, 0x00, -4, {1, 0, 15}, 14, -1}, // steps down, 0 wraps to 15
    halftone_case{0xA2, 0x07, 4, {7, 8, 9}, 10, 1}, // bit 5: start from the skew
};

TEST(Blitter, HalftoneLinesStepAndWrap) {
    for (const halftone_case& c : halftone_cases) {
        reset_blitter();
        SCOPED_TRACE(testing::Message() << std::hex << "control " << int(c.control));
        for (int i = 0; i < 16; ++i) halftone[i] = uint16_t(0x1000 + i);
        setup s;
        s.hop = 1;
        s.y = 3;
        s.dy = c.dy;
        s.dst = DST + 0x100;
        s.skew = c.skew;
        s.start(c.control);
        for (int line = 0; line < 3; ++line) {
            if (c.dy == 0 && line < 2) continue;
            const uint32_t at = DST + 0x100 + uint32_t(line * c.dy);
            EXPECT_EQ(rig::peek_word(at), 0x1000u + uint32_t(c.lines[size_t(line)])) << line;
        }
        EXPECT_EQ(halftone_curroffset, c.end_line);
        EXPECT_EQ(halftone_direction, c.direction);
        EXPECT_EQ(halftone_ram[15], 0x100Fu);
    }
    // HOP 0 and 2 latch nothing.
    for (int i = 0; i < 16; ++i) halftone[i] = 0;
    halftone_curroffset = 9;
    setup s;
    s.hop = 2;
    s.start(0x83);
    EXPECT_EQ(halftone_ram[15], 0x100Fu);
    EXPECT_EQ(halftone_curroffset, 9);
}

TEST(Blitter, AddressesWrapAt32BitsAndAreUsedAs24) {
    reset_blitter();
    betterbus = 0; // RAM 0-4 writes are not bus errors then
    rig::poke_word(0, 0x1234);
    setup s;
    s.hop = 0;
    s.dst = 0;
    s.dy = -2;
    s.y = 2;
    s.sx = s.sy = -2;
    s.src = 0;
    s.start();
    EXPECT_EQ(rig::peek_word(0), 0xFFFFu);
    EXPECT_EQ(get_long(0xFF8A32), 0xFFFFFFFCu); // the second line went to 0xFFFFFE, in the I/O area
    EXPECT_EQ(get_long(0xFF8A24), 0xFFFFFFFCu);
    EXPECT_FALSE(took_bus_error());
    // A next transfer continues from the 32-bit address.
    put_word(0xFF8A38, 1);
    put_byte(0xFF8A3C, 0x80);
    EXPECT_EQ(get_long(0xFF8A32), 0xFFFFFFFAu);
}

// The bank sees every access in the chip's order: per line the extra source word, then for each
// word source, destination read, destination write; odd increments reach the bank as they are.
TEST(Blitter, MemoryOrderOnTheTracingBank) {
    reset_blitter();
    rig::map(SRC >> 16, 1, rig::Kind::trace);
    rig::map(DST >> 16, 1, rig::Kind::trace);
    setup s;
    s.x = 2;
    s.sx = 3;
    s.skew = 0x80;
    s.start();
    using A = rig::Access;
    const std::vector<A> expected = {
        {'r', 2, SRC, 0},     {'r', 2, SRC + 3, 0}, {'r', 2, DST, 0},     {'w', 2, DST, 0},
        {'r', 2, SRC + 6, 0}, {'r', 2, DST + 2, 0}, {'w', 2, DST + 2, 0},
    };
    EXPECT_EQ(rig::log, expected);

    // OP 0, 5 and 15 read and write every destination word; HOP 0 and 1 read no source word but
    // leave the source address where HOP 2 does.
    for (int h : {0, 1, 2}) {
        for (int o : {0, 5, 15}) {
            reset_blitter();
            rig::map(SRC >> 16, 1, rig::Kind::trace);
            rig::map(DST >> 16, 1, rig::Kind::trace);
            setup t;
            t.hop = h;
            t.op = o;
            t.x = 3;
            t.y = 2;
            t.skew = 0x80;
            t.start();
            int src_reads = 0, dst_reads = 0, dst_writes = 0;
            for (const A& a : rig::log) {
                if (a.addr >> 16 == SRC >> 16) ++src_reads;
                else if (a.op == 'r') ++dst_reads;
                else ++dst_writes;
            }
            SCOPED_TRACE(testing::Message() << "HOP " << h << " OP " << o);
            EXPECT_EQ(src_reads, h == 2 ? 8 : 0);
            EXPECT_EQ(dst_reads, 6);
            EXPECT_EQ(dst_writes, 6);
            EXPECT_EQ(source_addr_reg, SRC + 2 * (3 * 2 + 2));
        }
    }
}

// A write that raises a bus error ends the transfer: one exception frame, nothing written after.
TEST(Blitter, BusErrorStopsTheTransferAtTheFaultingWord) {
    reset_blitter();
    rig::map(DST >> 16, 1, rig::Kind::rom);
    const uint32_t sp = regs.registers[15];
    setup s;
    s.hop = 0;
    s.x = 3;
    s.y = 2;
    s.dx = 2;
    s.dy = 2;
    s.start();
    EXPECT_EQ(rig::log.size(), 2u) << "one destination read and the refused write";
    EXPECT_EQ(sp - regs.registers[15], 14u) << "one bus-error frame";
    EXPECT_EQ(y_count, 2);
    EXPECT_EQ(dest_addr_reg, DST);
    EXPECT_EQ(blit, 0);
    EXPECT_TRUE(took_bus_error());
    // The next access after the transfer reaches the chips again.
    put_word(0xFF8A38, 0x55);
    EXPECT_EQ(y_count, 0x55);
}

// A fault while stacking that exception (the stack in ROM too) resets the machine: the transfer ends
// there as well, instead of faulting and resetting once per remaining word.
TEST(Blitter, DoubleFaultEndsTheTransfer) {
    reset_blitter();
    rig::map(DST >> 16, 1, rig::Kind::rom);
    rig::map(0x30, 1, rig::Kind::rom);
    regs.registers[15] = 0x310000;
    const uint32_t resets = exception_double_faults();
    setup s;
    s.hop = 0;
    s.x = 3;
    s.y = 2;
    testing::internal::CaptureStdout();
    s.start();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(exception_double_faults(), resets + 1) << out;
    int blit_writes = 0;
    for (const rig::Access& a : rig::log) blit_writes += a.op == 'w' && a.addr >> 16 == DST >> 16;
    EXPECT_EQ(blit_writes, 1);
    EXPECT_EQ(y_count, 2);
    EXPECT_EQ(blit, 0);
}

// --- Quit requests ---

// A transfer runs whole inside one write, up to 65535 lines of 65535 words; it looks at the host
// every few thousand words, and a quit request met there ends it after the word just written, with
// the registers at that word. Without one, a transfer that the host was asked about many times
// comes out whole.
TEST(Blitter, QuitRequestEndsALongTransferAtAWordBoundary) {
    struct quit_case {
        const char* what;
        uint16_t x;
        int32_t dx, dy;
        int polls; // the quit request comes at this look at the host
    };
    static constexpr quit_case cases[] = {
        {"within one long line", 0xFFFF, 2, 2, 3},
        {"one word per line", 1, 0, 2, 2},
    };
    for (const quit_case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_blitter();
        setup s;
        s.hop = 0;
        s.op = 15;
        s.x = c.x;
        s.y = 0xFFFF;
        s.dx = c.dx;
        s.dy = c.dy;
        fake_quit_at_transfer_poll = c.polls;
        s.start();
        EXPECT_EQ(bQuitProgram, 1);
        const uint32_t done = (dest_addr_reg - DST) / 2 + 1; // words written, the last at dest_addr_reg
        EXPECT_GE(done, uint32_t(c.polls));
        EXPECT_LE(done, uint32_t(c.polls) * 8192) << "a look every few thousand words";
        EXPECT_EQ(get_word(dest_addr_reg), 0xFFFF);
        EXPECT_EQ(get_word(dest_addr_reg + 2), 0) << "nothing after the last word";
        EXPECT_EQ(y_count, c.x == 1 ? 0xFFFF - (done - 1) : 0xFFFF) << "its line is still counted";
        EXPECT_EQ(blit, 0);
        bQuitProgram = 0;
    }

    // 4 lines of 30000 words, copied with skew 4 from a pattern: many looks, no request.
    reset_blitter();
    for (uint32_t i = 0; i < 4 * 30000 + 1; ++i) put_word(SRC + 2 * i, (i * 0x9E37u) & 0xFFFF);
    setup s;
    s.x = 30000;
    s.y = 4;
    s.skew = 4;
    fake_transfer_polls = 0;
    s.start();
    EXPECT_GE(fake_transfer_polls, 20);
    EXPECT_EQ(y_count, 0);
    EXPECT_EQ(dest_addr_reg, DST + 2 * 4 * 30000);
    uint32_t prev = 0, wrong = 0;
    for (uint32_t i = 0; i < 4 * 30000; ++i) {
        const uint32_t w = (i * 0x9E37u) & 0xFFFF;
        wrong += get_word(DST + 2 * i) != (((prev << 16 | w) >> 4) & 0xFFFF);
        prev = w;
    }
    EXPECT_EQ(wrong, 0u);
}

// --- Frozen state ---

TEST(Blitter, FrozenBlockRoundTripAndHostileBlocksRefused) {
    reset_blitter();
    for (int i = 0; i < 16; ++i) halftone[i] = uint16_t(0x100 * i + 1), halftone_ram[i] = uint16_t(0x55 + i);
    end_mask_1 = 0x0FFF, end_mask_2 = 0xFFFF, end_mask_3 = 0xF000;
    NFSR = 1, FXSR = 0, x_count = 80, y_count = 0, hop = 3, op = 15, line_num = 0xA5, skewreg = 0x4C;
    dest_addr_reg = 0xFFFFFFFC, source_addr_reg = 0x123456;
    halftone_curroffset = 7, halftone_direction = -1;
    source_x_inc = -2, source_y_inc = 160, dest_x_inc = 8, dest_y_inc = -32768;

    block_file file;
    ASSERT_EQ(freeze_blitter(file.f), 0);
    ASSERT_EQ(file.size(), 116);
    std::vector<uint8_t> block(116);
    file.rewind();
    ASSERT_EQ(std::fread(block.data(), 1, block.size(), file.f), block.size());
    EXPECT_EQ(block[4], 0x55); // halftone_ram[0], little-endian
    EXPECT_EQ(block[37], 0x00); // halftone[0] = 0x0001
    EXPECT_EQ(block[80], 3); // hop
    EXPECT_EQ(block[87], 0xFF); // dest_addr_reg's top byte

    reset_blitter();
    file.rewind();
    ASSERT_EQ(unfreeze_blitter(file.f), 0);
    EXPECT_EQ(halftone[15], 0x0F01);
    EXPECT_EQ(halftone_ram[15], 0x55 + 15);
    EXPECT_EQ(end_mask_3, 0xF000);
    EXPECT_EQ(NFSR, 1);
    EXPECT_EQ(x_count, 80);
    EXPECT_EQ(op, 15);
    EXPECT_EQ(line_num, 0xA5);
    EXPECT_EQ(skewreg, 0x4C);
    EXPECT_EQ(dest_addr_reg, 0xFFFFFFFCu);
    EXPECT_EQ(source_addr_reg, 0x123456u);
    EXPECT_EQ(halftone_direction, -1);
    EXPECT_EQ(source_x_inc, -2);
    EXPECT_EQ(dest_y_inc, -32768);

    struct hostile {
        size_t offset;
        uint8_t value;
    };
    constexpr std::array hostile_blocks = {hostile{0, 1}, hostile{3, 0x80}, hostile{80, 4}, hostile{81, 16}};
    for (const hostile& h : hostile_blocks) {
        std::vector<uint8_t> bad = block;
        bad[h.offset] = h.value;
        block_file f;
        std::fwrite(bad.data(), 1, bad.size(), f.f);
        f.rewind();
        reset_blitter();
        EXPECT_NE(unfreeze_blitter(f.f), 0) << "offset " << h.offset;
        EXPECT_EQ(blit, 0);
        EXPECT_EQ(hop, 0);
        EXPECT_EQ(x_count, 0) << "nothing applied";
    }
    block_file short_file;
    std::fwrite(block.data(), 1, 115, short_file.f);
    short_file.rewind();
    reset_blitter();
    EXPECT_NE(unfreeze_blitter(short_file.f), 0);
    EXPECT_EQ(x_count, 0);
}

} // namespace
