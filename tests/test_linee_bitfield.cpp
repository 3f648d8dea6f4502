// The 68020 bit-field instructions (list 2) against a reference that walks the field bit by bit.
#include <array>

#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

struct BitField : Rig {
    BitField() { installed_list = 2; }
};

// Extension word: register rn, offset from D1, width from D2.
constexpr uint32_t ext_dd = 0x3862;

// Bit i of the field (0 = first, most significant) in a register or in memory from ea.
uint32_t reg_bit(uint32_t r, uint32_t off, uint32_t i) { return (r >> (31 - ((off + i) & 31))) & 1; }
uint32_t mem_bit(uint32_t ea, int32_t off, uint32_t i) {
    const int64_t pos = int64_t(off) + i;
    const uint32_t byte = ea + uint32_t(int32_t(pos >> 3));
    return (peek_b(byte & 0xFFFFFF) >> (7 - (pos & 7))) & 1;
}

TEST_F(BitField, RegisterFieldsExtractAndInsert) {
    Lcg g;
    for (uint32_t off : {0u, 3u, 28u, 31u, 35u, 63u})
        for (uint32_t w = 1; w <= 32; w++) {
            const uint32_t v = g.next(), src = g.next();
            uint32_t want = 0;
            for (uint32_t i = 0; i < w; i++) want = (want << 1) | reg_bit(v, off, i);
            load({0xE9C0, ext_dd}); // BFEXTU D0{D1:D2},D3
            D(0) = v;
            D(1) = off;
            D(2) = w == 32 ? 64 : w; // a width register of 64 counts 32
            set_ccr(0x1F);
            EXPECT_EQ(step(), 8u);
            ASSERT_EQ(D(3), want) << off << " " << w;
            ASSERT_EQ(ccr(), 0x10u | ((want >> (w - 1)) << 3) | (want == 0 ? 4u : 0u));
            // BFINS D3,D0{D1:D2}: the field takes src's low w bits, every other bit is kept.
            load({0xEFC0, ext_dd});
            D(3) = src;
            step();
            for (uint32_t i = 0; i < w; i++)
                ASSERT_EQ(reg_bit(D(0), off, i), (src >> (w - 1 - i)) & 1) << off << " " << w << " " << i;
            for (uint32_t i = w; i < 32; i++) ASSERT_EQ(reg_bit(D(0), off, i), reg_bit(v, off, i));
        }
}

TEST_F(BitField, MemoryFieldsExtractAndSet) {
    rig::map(0x10, 1, rig::Kind::trace);
    constexpr uint32_t ea = 0x100010;
    Lcg g;
    for (int32_t off : {-16, -8, -1, 0, 1, 7, 8, 13, 39})
        for (uint32_t w = 1; w <= 32; w++) {
            for (uint32_t a = ea - 8; a < ea + 16; a++) poke_b(a, g.next() >> 24);
            uint32_t want = 0;
            for (uint32_t i = 0; i < w; i++) want = (want << 1) | mem_bit(ea, off, i);
            load({0xE9D0, ext_dd}); // BFEXTU (A0){D1:D2},D3
            A(0) = ea;
            D(1) = uint32_t(off);
            D(2) = w;
            EXPECT_EQ(step(), 8u);
            ASSERT_EQ(D(3), want) << off << " " << w;
            // BFSET (A0){D1:D2}: one long read, one byte read, the long written, the byte only
            // when the field reaches it.
            std::array<uint32_t, 24> before{};
            for (uint32_t k = 0; k < 24; k++) before[k] = peek_b(ea - 8 + k);
            load({0xEED0, ext_dd});
            rig::log.clear();
            step();
            const uint32_t A0 = ea + uint32_t(off >> 3), b = uint32_t(off) & 7;
            ASSERT_EQ(rig::log.size(), b + w > 32 ? 4u : 3u);
            EXPECT_EQ(rig::log[0].op, 'r');
            EXPECT_EQ(rig::log[0].size, 4);
            EXPECT_EQ(rig::log[0].addr, A0);
            EXPECT_EQ(rig::log[1].addr, A0 + 4);
            EXPECT_EQ(rig::log[2].op, 'w');
            EXPECT_EQ(rig::log[2].size, 4);
            for (uint32_t k = 0; k < 24; k++) {
                const int64_t first = int64_t(off) + 64, pos = int64_t(k) * 8; // bit positions from ea - 8
                uint32_t byte = before[k];
                for (uint32_t bit = 0; bit < 8; bit++)
                    if (pos + bit >= first && pos + bit < first + w) byte |= 0x80u >> bit;
                ASSERT_EQ(peek_b(ea - 8 + k), byte) << off << " " << w << " byte " << k;
            }
        }
}

TEST_F(BitField, SearchSignExtendAndFlagRows) {
    struct Case {
        uint32_t op, ext, d0, d1, d2, d3_out, flags;
    };
    static constexpr std::array cases = {
        Case{0xEDC0, ext_dd, 0x00F00000, 35, 8, 35 + 5, 0x00}, // BFFFO: offset register unreduced
        Case{0xEDC0, ext_dd, 0x00000000, 5, 12, 5 + 12, 0x04}, // BFFFO on zero: offset + width
        Case{0xEDC0, ext_dd, 0x80000000, 0, 0, 0, 0x08}, // first bit set: the offset
        Case{0xEBC0, ext_dd, 0x80000000, 0, 1, 0xFFFFFFFF, 0x08}, // BFEXTS width 1
        Case{0xEBC0, ext_dd, 0x87654321, 0, 32, 0x87654321, 0x08}, // BFEXTS width 32
        Case{0xE9C0, 0x3000 | (28 << 6) | 8, 0x8000000F, 0, 0, 0xF8, 0x08}, // immediate offset 28, width 8
        Case{0xE9C0, 0x3000, 0x12345678, 0, 0, 0x12345678, 0x00}, // width field 0 is 32
    };
    for (const Case& c : cases) {
        load({c.op, c.ext});
        D(0) = c.d0;
        D(1) = c.d1;
        D(2) = c.d2;
        set_ccr(0x13);
        SCOPED_TRACE(testing::Message() << std::hex << "op " << c.op << " d0 " << c.d0);
        EXPECT_EQ(step(), 8u);
        EXPECT_EQ(D(3), c.d3_out);
        EXPECT_EQ(ccr(), 0x10u | c.flags);
    }
    // BFINS with the low w bits of the source zero: Z = 1, N = 0.
    load({0xEFC0, ext_dd});
    D(0) = 0xFFFFFFFF;
    D(1) = 4;
    D(2) = 8;
    D(3) = 0xFFFFFF00;
    step();
    EXPECT_EQ(D(0), 0xF00FFFFFu);
    EXPECT_EQ(ccr() & 0x0F, 0x04u);
    // BFCHG and BFCLR on a register.
    load({0xEAC0, ext_dd});
    D(0) = 0x0F0F0F0F;
    step();
    EXPECT_EQ(D(0), 0x00FF0F0Fu); // offset 4, width 8: bits 27-20 inverted
    load({0xECC0, ext_dd});
    step();
    EXPECT_EQ(D(0), 0x000F0F0Fu);
}

TEST_F(BitField, CyclesAndLengthsOfEveryMode) {
    struct Mode {
        uint32_t field, e0, e1;
        int n_ext;
        uint32_t cycles;
    };
    static constexpr std::array modes = {
        Mode{0x00, 0, 0, 0, 8},       Mode{0x10, 0, 0, 0, 8},       Mode{0x28, 0x0010, 0, 1, 12},
        Mode{0x30, 0x1004, 0, 1, 14}, Mode{0x38, 0x3000, 0, 1, 12}, Mode{0x39, 0, 0x3000, 2, 16},
        Mode{0x3A, 0x0100, 0, 1, 12}, Mode{0x3B, 0x1004, 0, 1, 14},
    };
    for (uint32_t op = 0; op < 8; op++)
        for (const Mode& m : modes) {
            const bool writes = op == 2 || op == 4 || op == 6 || op == 7;
            if (writes && m.field >= 0x3A) continue;
            const uint32_t opcode = 0xE8C0 | op << 8 | m.field;
            load({opcode, 0x3000 | 8, m.e0, m.e1}); // offset 0, width 8
            A(0) = 0x2000;
            D(1) = 0x10;
            SCOPED_TRACE(testing::Message() << std::hex << "op " << opcode);
            EXPECT_EQ(step(), m.cycles);
            EXPECT_EQ(pc(), code_at + 4 + 2 * uint32_t(m.n_ext));
        }
}

} // namespace
