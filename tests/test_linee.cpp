// Shifts and rotates of line E against a reference that moves one bit at a time.
#include <array>

#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

enum Kind { AS, LS, ROX, RO };
struct Ref {
    uint32_t value, flags; // flags packed X N Z V C
};

// One place per step, as the shifter of the 68000 does.
Ref reference(Kind k, bool left, int bits, uint32_t v, uint32_t n, uint32_t flags_in) {
    const uint32_t msb = 1u << (bits - 1);
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    v &= mask;
    uint32_t x = (flags_in >> 4) & 1, c = 0, ov = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t out = left ? (v & msb ? 1u : 0u) : (v & 1u);
        const uint32_t in_top = k == AS ? (v & msb ? 1u : 0u) : k == ROX ? x : k == RO ? out : 0u;
        const uint32_t in_bottom = k == ROX ? x : k == RO ? out : 0u;
        const uint32_t before = v;
        v = left ? ((v << 1) | in_bottom) & mask : (v >> 1) | (in_top ? msb : 0u);
        if (k == AS && left && ((before ^ v) & msb)) ov = 1;
        c = out;
        if (k != RO) x = out;
    }
    if (n == 0 && k == ROX) c = x;
    const uint32_t nf = v & msb ? 1u : 0u, zf = v == 0 ? 1u : 0u;
    return {v, (x << 4) | (nf << 3) | (zf << 2) | (ov << 1) | c};
}

constexpr std::array<uint32_t, 10> values = {0x00000000, 0x00000001, 0x80000000, 0xFFFFFFFF, 0x00000080,
                                             0x00008000, 0x5A5AA5A5, 0xC0000001, 0x7FFF7F7F, 0x12345678};

struct Rot : Rig {};

// Every operation, direction and size with the count in D1 from 0 to 63 (and 64 + n, which
// counts n), X in and out, against the reference; cycles 6 + 2n or 8 + 2n.
TEST_F(Rot, RegisterFormsMatchOneBitReference) {
    int checked = 0;
    for (int kind = 0; kind < 4; kind++)
        for (int left = 0; left < 2; left++)
            for (int sz = 0; sz < 3; sz++) {
                const int bits = 8 << sz;
                const uint32_t op = 0xE000u | (1u << 9) | (uint32_t(left) << 8) | (uint32_t(sz) << 6) | 0x20u |
                                    (uint32_t(kind) << 3) | 2u; // xxx.z D1,D2
                for (uint32_t n = 0; n < 64; n++)
                    for (uint32_t v : values)
                        for (uint32_t xin : {0u, 0x1Fu}) {
                            load({op});
                            D(1) = n + ((v & 1) ? 64u : 0u) + ((v & 2) ? 0xFFFFFF00u : 0u);
                            D(2) = v;
                            set_ccr(xin);
                            const uint32_t cyc = step();
                            const Ref r = reference(Kind(kind), left, bits, v, n, xin);
                            const uint32_t keep = bits == 32 ? 0u : (v & ~((1u << bits) - 1));
                            SCOPED_TRACE(testing::Message()
                                         << std::hex << "op " << op << " n " << n << " v " << v << " flags " << xin);
                            ASSERT_EQ(D(2), keep | r.value);
                            ASSERT_EQ(ccr(), r.flags);
                            ASSERT_EQ(cyc, (sz == 2 ? 8u : 6u) + 2u * n);
                            ASSERT_EQ(pc(), code_at + 2);
                            checked++;
                        }
            }
    EXPECT_EQ(checked, 4 * 2 * 3 * 64 * 10 * 2);
}

// Counts 1-8 from the opcode (field 0 means 8).
TEST_F(Rot, ImmediateCountForms) {
    for (int kind = 0; kind < 4; kind++)
        for (int left = 0; left < 2; left++)
            for (int sz = 0; sz < 3; sz++)
                for (uint32_t field = 0; field < 8; field++) {
                    const uint32_t n = field ? field : 8;
                    const uint32_t op = 0xE000u | (field << 9) | (uint32_t(left) << 8) | (uint32_t(sz) << 6) |
                                        (uint32_t(kind) << 3) | 5u;
                    for (uint32_t v : values) {
                        load({op});
                        D(5) = v;
                        set_ccr(0x10);
                        const uint32_t cyc = step();
                        const int bits = 8 << sz;
                        const Ref r = reference(Kind(kind), left, bits, v, n, 0x10);
                        const uint32_t keep = bits == 32 ? 0u : (v & ~((1u << bits) - 1));
                        SCOPED_TRACE(testing::Message() << std::hex << "op " << op << " v " << v);
                        ASSERT_EQ(D(5), keep | r.value);
                        ASSERT_EQ(ccr(), r.flags);
                        ASSERT_EQ(cyc, (sz == 2 ? 8u : 6u) + 2u * n);
                    }
                }
}

// The count register equal to the shifted register supplies its value from before the shift.
TEST_F(Rot, CountRegisterIsShiftedRegister) {
    load({0xE7AB}); // LSL.L D3,D3
    D(3) = 4;
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(D(3), 0x40u);
}

// Memory forms: one place on a word, every mode; results against the reference.
TEST_F(Rot, MemoryFormsEveryOperationAndMode) {
    struct Mode {
        uint32_t field; // bits 5-0
        std::array<uint32_t, 3> ext;
        int n_ext;
        uint32_t addr; // where the word lies
        uint32_t cycles;
    };
    // A0 = 0x2000, D1 = 0x10 (index), every mode pointing at a word of its own.
    static constexpr std::array modes = {
        Mode{0x10, {}, 0, 0x2000, 12}, // (A0)
        Mode{0x18, {}, 0, 0x2000, 12}, // (A0)+
        Mode{0x20, {}, 0, 0x1FFE, 14}, // -(A0)
        Mode{0x28, {0x0100}, 1, 0x2100, 16}, // (0x100,A0)
        Mode{0x30, {0x1004}, 1, 0x2014, 18}, // (4,A0,D1.W)
        Mode{0x38, {0x3000}, 1, 0x3000, 16}, // abs.W
        Mode{0x39, {0x0000, 0x3200}, 2, 0x3200, 20}, // abs.L
    };
    for (int kind = 0; kind < 4; kind++)
        for (int left = 0; left < 2; left++)
            for (const Mode& m : modes)
                for (uint32_t v : {0x0001u, 0x8000u, 0x4000u, 0xC001u, 0x0000u})
                    for (uint32_t xin : {0u, 0x10u}) {
                        const uint32_t op = 0xE0C0u | (uint32_t(kind) << 9) | (uint32_t(left) << 8) | m.field;
                        if (m.n_ext == 0) load({op});
                        else if (m.n_ext == 1) load({op, m.ext[0]});
                        else load({op, m.ext[0], m.ext[1]});
                        A(0) = 0x2000;
                        D(1) = 0x10;
                        poke_w(m.addr, v);
                        set_ccr(xin);
                        const uint32_t cyc = step();
                        const Ref r = reference(Kind(kind), left, 16, v, 1, xin);
                        SCOPED_TRACE(testing::Message() << std::hex << "op " << op << " v " << v);
                        ASSERT_EQ(peek_w(m.addr), r.value);
                        ASSERT_EQ(ccr(), r.flags);
                        ASSERT_EQ(cyc, m.cycles);
                        ASSERT_EQ(pc(), code_at + 2 + 2 * uint32_t(m.n_ext));
                        ASSERT_EQ(A(0), m.field == 0x18 ? 0x2002u : m.field == 0x20 ? 0x1FFEu : 0x2000u);
                    }
}

// Rows of the register-form table with their cycles, and the upper bits kept.
TEST_F(Rot, TableRows) {
    struct Case {
        uint32_t op, d1, d, xin, want, flags, cycles;
    };
    static constexpr std::array cases = {
        Case{0xE102, 0, 0xAAAAAA80, 0x00, 0xAAAAAA00, 0x06, 22}, // ASL.B #8: C=X=0, V=1, Z=1
        Case{0xE362, 16, 0x12340001, 0x00, 0x12340000, 0x17, 38}, // ASL.W D1,D2 by 16
        Case{0xE362, 17, 0x12340001, 0x00, 0x12340000, 0x06, 40}, // ... by 17
        Case{0xE2A2, 40, 0x80000000, 0x00, 0xFFFFFFFF, 0x19, 88}, // ASR.L D1,D2 by 40
        Case{0xE33A, 8, 0x00000081, 0x00, 0x00000081, 0x09, 22}, // ROL.B D1,D2 by 8: C=1
        Case{0xE33A, 0, 0x00000081, 0x01, 0x00000081, 0x08, 6}, // ... by 0: C=0
        Case{0xE372, 17, 0x0000ABCD, 0x10, 0x0000ABCD, 0x19, 40}, // ROXL.W by 17: unchanged, C=X
        Case{0xE3B2, 33, 0x12345678, 0x00, 0x12345678, 0x00, 74}, // ROXL.L by 33
        Case{0xE33A, 64, 0x00000081, 0x00, 0x00000081, 0x08, 6}, // ROL.B by 64 counts 0
    };
    for (const Case& c : cases) {
        load({c.op});
        D(1) = c.d1;
        D(2) = c.d;
        set_ccr(c.xin);
        SCOPED_TRACE(testing::Message() << std::hex << c.op << " count " << c.d1);
        EXPECT_EQ(step(), c.cycles);
        EXPECT_EQ(D(2), c.want);
        EXPECT_EQ(ccr(), c.flags);
    }
}

} // namespace
