// Lines 8 and C: OR, AND, EXG, MULU/MULS, DIVU/DIVS, ABCD/SBCD, and the 68020 PACK/UNPK.
#include <array>

#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

struct Line8 : Rig {};

// ---- multiply and divide against 64-bit host arithmetic ------------------------------------------
constexpr std::array<uint32_t, 16> dividends = {0,          1,          100,        0xFFFFFF9C /* -100 */,
                                                0x7FFF,     0x8000,     0xFFFF,     0x10000,
                                                0x20001,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                                0x00017FFF, 0xFFFE8000, 0x7FFF0000, 0x12345678};
// None of the divisors is zero, because check_division also divides on the host. From 0x8000 up
// they are negative for DIVS: 0x8000 is -32768, 0xFFFF is -1 and 0xFFFD is -3.
constexpr std::array<uint32_t, 12> divisors = {1,      2,      3,      0x7FFF, 0x8000, 0xFFFF,
                                               0xFFFE, 0xFFFD, 0x0100, 0x1234, 0x8001, 0x7FFE};

// Runs one DIVU.W or DIVS.W and compares D0, the flags, the cycles and the PC with a division done
// on the host. dvs must be nonzero and fit in 16 bits, since it is ORed under a marker in the
// upper half of D1.
void check_division(bool sign, uint32_t dvd, uint32_t dvs, uint32_t flags_in) {
    Rig::load({sign ? 0x81C1u : 0x80C1u}); // DIVx.W D1,D0
    D(0) = dvd;
    D(1) = 0xABCD0000u | dvs;
    set_ccr(flags_in);
    const uint32_t cyc = Rig::step();
    SCOPED_TRACE(testing::Message() << std::hex << (sign ? "DIVS " : "DIVU ") << dvd << " / " << dvs);
    int64_t q, r;
    if (sign) {
        // The 16-bit cast sign-extends the divisor, so 0xFFFE becomes -2. In 64 bits 0x80000000 /
        // 0xFFFF is 2147483648, an ordinary overflow case, while the same division in int32_t
        // would be undefined on the host.
        const int64_t a = int32_t(dvd), b = int16_t(uint16_t(dvs));
        q = a / b;
        // The remainder takes the sign of the dividend: -100 / 3 gives q = -33 and r = -1, so D0
        // should read 0xFFFFFFDF.
        r = a % b;
    } else {
        q = int64_t(dvd) / int64_t(dvs);
        r = int64_t(dvd) % int64_t(dvs);
    }
    // The quotient has to fit 16 bits. For DIVS, 0xFFFE8000 / 3 is exactly -32768 and still fits,
    // but 0x8000 / 1 is 32768 and overflows; DIVU accepts the latter and first overflows at
    // 0x10000.
    const bool overflow = sign ? (q < -32768 || q > 32767) : q > 0xFFFF;
    if (overflow) {
        EXPECT_EQ(D(0), dvd);
        EXPECT_EQ(ccr(), (flags_in & 0x14) | 0x0A); // X, Z kept; N = V = 1, C = 0
    } else {
        EXPECT_EQ(D(0), (uint32_t(r) << 16) | (uint32_t(q) & 0xFFFF));
        // N is bit 15 of the quotient for both forms, so DIVU 0x8000 / 1 sets it although the
        // quotient is unsigned. V and C are expected clear and X unchanged.
        const uint32_t n = (uint32_t(q) >> 15) & 1, z = (q == 0);
        EXPECT_EQ(ccr(), (flags_in & 0x10) | (n << 3) | (z << 2));
    }
    EXPECT_EQ(cyc, sign ? 158u : 140u);
    EXPECT_EQ(pc(), code_at + 2);
}

TEST_F(Line8, DivisionAgainstHostArithmetic) {
    for (bool sign : {false, true}) {
        for (uint32_t dvd : dividends)
            for (uint32_t dvs : divisors) check_division(sign, dvd, dvs, 0x1F);
        Lcg g;
        for (int i = 0; i < 3000; i++) {
            const uint32_t dvd = g.next(), dvs = g.next() >> 16;
            // Small divisors of small dividends give quotients in range too.
            const uint32_t d = (i & 1) ? dvd : dvd >> (g.next() & 31);
            // A random zero divisor is skipped, as it would divide by zero on the host. Bit 1 of i
            // picks the flags and bit 0 the dividend, so full and shifted dividends both meet both
            // flag patterns.
            if (dvs) check_division(sign, d, dvs, i & 2 ? 0x00 : 0x15);
        }
    }
}

TEST_F(Line8, MultiplyAgainstHostArithmetic) {
    Lcg g;
    for (bool sign : {false, true})
        for (int i = 0; i < 4000; i++) {
            static constexpr std::array<uint32_t, 8> edge = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x8001, 0xFFFE, 2};
            // The first 64 rounds pair every edge value with every edge value: the low three bits
            // of i choose a, the next three b. Round 29 gives a = 0x8001 and b = 0x8000. Later
            // rounds use random words.
            const uint32_t a = i < 64 ? edge[i & 7] : g.next() & 0xFFFF;
            const uint32_t b = i < 64 ? edge[(i >> 3) & 7] : g.next() & 0xFFFF;
            load({sign ? 0xC1C1u : 0xC0C1u}); // MULx.W D1,D0
            D(0) = 0x5A5A0000u | a;
            D(1) = 0xA5A50000u | b;
            set_ccr(0x13);
            // The sign extension matters here: 0xFFFF * 2 is 0xFFFFFFFE for MULS but 0x0001FFFE
            // for MULU.
            const uint32_t want = sign ? uint32_t(int64_t(int16_t(uint16_t(a))) * int64_t(int16_t(uint16_t(b))))
                                       : uint32_t(uint64_t(a) * uint64_t(b));
            SCOPED_TRACE(testing::Message() << std::hex << (sign ? "MULS " : "MULU ") << a << " * " << b);
            EXPECT_EQ(step(), 70u);
            EXPECT_EQ(D(0), want);
            // X survives from the 0x13 put in, while V and C drop out. N is bit 31 for MULU as
            // well: 0xFFFF * 0xFFFF is 0xFFFE0001 and leaves 0x18.
            EXPECT_EQ(ccr(), 0x10u | ((want >> 31) << 3) | (want == 0 ? 4u : 0u));
        }
}

TEST_F(Line8, DivideByZeroFrame) {
    // DIVU.W #0,D1: V cleared, N Z C X kept, D1 kept; the frame holds the next instruction.
    load({0x82FC, 0x0000});
    D(1) = 0x12345678;
    set_ccr(0x1F);
    EXPECT_EQ(step(), 144u);
    EXPECT_EQ(D(1), 0x12345678u);
    EXPECT_EQ(ccr(), 0x1Du);
    EXPECT_EQ(rig::vector_taken(), 5);
    EXPECT_EQ(A(7), stack_at - 6);
    EXPECT_EQ(peek_l(stack_at - 4), code_at + 4);
    // DIVS.W (A0)+,D0 with a zero word: A0 stepped before the exception.
    load({0x81D8});
    A(0) = 0x3000;
    poke_w(0x3000, 0);
    // The first exception left A7 six bytes lower, so it is put back before the second one is
    // checked against stack_at.
    A(7) = stack_at;
    EXPECT_EQ(step(), 162u);
    EXPECT_EQ(A(0), 0x3002u);
    EXPECT_EQ(peek_l(stack_at - 4), code_at + 2);
}

// ---- cycles and lengths of every operand mode ----------------------------------------------------
struct ModeRow {
    // field is ORed into the low six bits of the opcode, and e0 and e1 follow as its extension
    // words. A zero in the tomem columns means that the mode has no memory destination form and is
    // passed over.
    uint32_t field, e0, e1;
    int n_ext; // extension words (an immediate long takes one more)
    uint32_t or_bw, or_l, tomem_bw, tomem_l, divu, divs, mul;
};
// A0 = 0x2000 and D1 = 0x10; every address lands in the 0x0101-filled area.
constexpr std::array mode_rows = {
    ModeRow{0x01, 0, 0, 0, 4, 8, 0, 0, 140, 158, 70}, // D1
    ModeRow{0x10, 0, 0, 0, 8, 14, 12, 20, 144, 162, 74}, // (A0)
    ModeRow{0x18, 0, 0, 0, 8, 14, 12, 20, 144, 162, 74}, // (A0)+
    ModeRow{0x20, 0, 0, 0, 10, 16, 14, 22, 146, 164, 76}, // -(A0)
    ModeRow{0x28, 0x0100, 0, 1, 12, 18, 16, 24, 148, 166, 78}, // (d16,A0)
    ModeRow{0x30, 0x1004, 0, 1, 14, 20, 18, 26, 150, 168, 80}, // (d8,A0,D1.W)
    ModeRow{0x38, 0x3000, 0, 1, 12, 18, 16, 24, 148, 166, 78}, // abs.W
    ModeRow{0x39, 0x0000, 0x3200, 2, 16, 22, 20, 28, 152, 170, 82}, // abs.L
    ModeRow{0x3A, 0x0100, 0, 1, 12, 18, 0, 0, 148, 166, 78}, // (d16,PC)
    ModeRow{0x3B, 0x1004, 0, 1, 14, 20, 0, 0, 150, 168, 80}, // (d8,PC,D1.W)
    ModeRow{0x3C, 0x0101, 0x0101, 1, 8, 16, 0, 0, 144, 162, 74}, // #imm
};

TEST_F(Line8, CyclesAndLengthsOfEveryMode) {
    for (const ModeRow& m : mode_rows) {
        auto run = [&](uint32_t op, uint32_t want, int n_ext) {
            // Memory is refilled for each opcode, since the OR and AND forms with a memory
            // destination write to it. The divides need a nonzero word there, or they would take
            // the zero divide exception and fail the counts.
            fill();
            if (n_ext == 0) load({op});
            else if (n_ext == 1) load({op, m.e0});
            else load({op, m.e0, m.e1});
            A(0) = 0x2000;
            // D1 is both the operand of the first row and the index: extension 0x1004 adds 4 and
            // D1.W to the base, so (d8,A0,D1.W) uses address 0x2014.
            D(1) = 0x10;
            A(7) = stack_at;
            SCOPED_TRACE(testing::Message() << std::hex << "op " << op);
            EXPECT_EQ(step(), want);
            EXPECT_EQ(pc(), code_at + 2 + 2 * uint32_t(n_ext));
        };
        const int long_ext = m.field == 0x3C ? 2 : m.n_ext;
        for (uint32_t line : {0x8000u, 0xC000u}) {
            run(line | 0x00 | m.field, m.or_bw, m.n_ext);
            run(line | 0x40 | m.field, m.or_bw, m.n_ext);
            run(line | 0x80 | m.field, m.or_l, long_ext);
            // For the D1 row these bit patterns are other instructions: 0x8100 | 0x01 is SBCD and
            // 0xC140 | 0x01 is EXG.
            if (m.tomem_bw) {
                run(line | 0x100 | m.field, m.tomem_bw, m.n_ext);
                run(line | 0x140 | m.field, m.tomem_bw, m.n_ext);
                run(line | 0x180 | m.field, m.tomem_l, m.n_ext);
            }
        }
        run(0x80C0 | m.field, m.divu, m.n_ext);
        run(0x81C0 | m.field, m.divs, m.n_ext);
        run(0xC0C0 | m.field, m.mul, m.n_ext);
        run(0xC1C0 | m.field, m.mul, m.n_ext);
    }
}

// ---- OR, AND, EXG ---------------------------------------------------------------------------------
TEST_F(Line8, OrAndExgRegisters) {
    struct Case {
        uint32_t op, ext0, ext1, d0, d1, d3, flags_in;
        uint32_t want_d0, want_d1, want_d3, flags, cycles;
    };
    static constexpr std::array cases = {
        // OR.B #0x5A,D0: upper bits kept, X kept
        Case{0x803C, 0x005A, 0, 0xFFFFFF00, 0, 0, 0x1F, 0xFFFFFF5A, 0, 0, 0x10, 8},
        // AND.W D1,D0: N from bit 15
        Case{0xC041, 0, 0, 0x12348000, 0x8001, 0, 0x00, 0x12348000, 0x8001, 0, 0x08, 4},
        // AND.L #0,D3
        Case{0xC6BC, 0, 0, 0, 0, 0xFFFFFFFF, 0x13, 0, 0, 0, 0x14, 16},
        // OR.L D1,D0
        Case{0x8081, 0, 0, 0x80000000, 0x00000001, 0, 0x03, 0x80000001, 0x00000001, 0, 0x08, 8},
        // EXG D0,D1 and EXG D1,D1
        Case{0xC141, 0, 0, 0x11111111, 0x22222222, 0, 0x0F, 0x22222222, 0x11111111, 0, 0x0F, 6},
        Case{0xC341, 0, 0, 0x11111111, 0x22222222, 0, 0x0F, 0x11111111, 0x22222222, 0, 0x0F, 6},
    };
    for (const Case& c : cases) {
        load({c.op, c.ext0, c.ext1});
        D(0) = c.d0;
        D(1) = c.d1;
        D(3) = c.d3;
        set_ccr(c.flags_in);
        SCOPED_TRACE(testing::Message() << std::hex << "op " << c.op);
        EXPECT_EQ(step(), c.cycles);
        EXPECT_EQ(D(0), c.want_d0);
        EXPECT_EQ(D(1), c.want_d1);
        EXPECT_EQ(D(3), c.want_d3);
        EXPECT_EQ(ccr(), c.flags);
    }
    // EXG D2,A3 and EXG A1,A2: all 32 bits.
    load({0xC58B});
    D(2) = 0x12345678;
    A(3) = 0x9ABCDEF0;
    EXPECT_EQ(step(), 6u);
    EXPECT_EQ(D(2), 0x9ABCDEF0u);
    EXPECT_EQ(A(3), 0x12345678u);
    load({0xC34A});
    A(1) = 1;
    A(2) = 2;
    step();
    EXPECT_EQ(A(1), 2u);
    EXPECT_EQ(A(2), 1u);
}

TEST_F(Line8, OrAndToMemory) {
    // OR.B D0,(A7)+ / -(A7) step A7 by 2; OR.B D0,-(A1) by 1.
    struct Case {
        uint32_t op, an, a_before, addr, a_after, cycles;
    };
    static constexpr std::array cases = {
        Case{0x811F, 7, 0x3000, 0x3000, 0x3002, 12},
        Case{0x8127, 7, 0x3000, 0x2FFE, 0x2FFE, 14},
        Case{0x8121, 1, 0x3000, 0x2FFF, 0x2FFF, 14},
    };
    for (const Case& c : cases) {
        load({c.op});
        A(c.an) = c.a_before;
        // 0x81 | 0x18 is 0x99, so bit 7 sets N. The flags are not preset and OR keeps X, so the
        // expected 0x08 relies on X being clear beforehand.
        D(0) = 0x81;
        poke_b(c.addr, 0x18);
        EXPECT_EQ(step(), c.cycles);
        EXPECT_EQ(peek_b(c.addr), 0x99u);
        EXPECT_EQ(A(c.an), c.a_after);
        EXPECT_EQ(ccr(), 0x08u);
    }
    // AND.L D2,-(A0): the long lands at the decremented address.
    load({0xC5A0});
    A(0) = 0x3004;
    D(2) = 0xFF00FF00;
    poke_l(0x3000, 0x12345678);
    EXPECT_EQ(step(), 22u);
    EXPECT_EQ(A(0), 0x3000u);
    EXPECT_EQ(peek_l(0x3000), 0x12005600u);
}

// ---- ABCD and SBCD --------------------------------------------------------------------------------
uint32_t to_bcd(int v) { return uint32_t((v / 10) << 4 | (v % 10)); }

TEST_F(Line8, DecimalAgainstReferenceAllDigitPairs) {
    for (bool add : {true, false})
        for (int s = 0; s < 100; s++)
            for (int d = 0; d < 100; d++)
                for (uint32_t x : {0u, 1u}) {
                    const int sum = add ? d + s + int(x) : d - s - int(x);
                    const uint32_t carry = add ? sum > 99 : sum < 0;
                    // The double modulo brings a negative difference into range: 0 - 1 gives -1
                    // and then 99, with the borrow reported in carry.
                    const uint32_t want = to_bcd(((sum % 100) + 100) % 100);
                    for (uint32_t z : {0u, 1u}) {
                        load({add ? 0xC101u : 0x8101u}); // ABCD D1,D0 / SBCD D1,D0
                        D(0) = 0xABCDEF00u | to_bcd(d);
                        D(1) = 0x12345600u | to_bcd(s);
                        set_ccr((x << 4) | (z << 2));
                        const uint32_t cyc = step();
                        // ASSERT ends the test at the first mismatch, which keeps a broken digit
                        // rule from printing failures for up to 80000 combinations.
                        ASSERT_EQ(D(0), 0xABCDEF00u | want) << s << (add ? " + " : " - ") << d << " x " << x;
                        // V is checked by the rows below; N is bit 7, Z only cleared.
                        const uint32_t zf = want ? 0u : z;
                        ASSERT_EQ(ccr() & ~2u, (carry << 4) | ((want >> 7) << 3) | (zf << 2) | carry);
                        ASSERT_EQ(cyc, 6u);
                    }
                }
}

TEST_F(Line8, DecimalRowsIncludingInvalidDigits) {
    struct Case {
        bool add;
        uint32_t s, d, flags_in, want, flags;
    };
    // The correction works on the binary result. ABCD 0xFF + 0xFF + X is 0x1FF; the low digits
    // exceed 9, so 6 is added for 0x205, and 0x60 more gives 0x265, leaving 0x65 with carry. SBCD
    // 0x00 - 0x0A is 0xF6, then 0xF0 and, after the 0x60 step, 0x90. V is set when the correction
    // turns bit 7 on in ABCD or off in SBCD: 0x20 - 0x50 goes from 0xD0 to 0x70.
    static constexpr std::array cases = {
        Case{true, 0x38, 0x45, 0x04, 0x83, 0x0A}, // N = 1, V = 1 (uncorrected 0x7D), Z cleared
        Case{true, 0x01, 0x99, 0x04, 0x00, 0x15}, // carry, Z kept
        Case{true, 0x99, 0x99, 0x10, 0x99, 0x1B}, // X in; N = 1, V = 1
        Case{true, 0x50, 0x50, 0x04, 0x00, 0x15},
        Case{false, 0x01, 0x00, 0x00, 0x99, 0x19},
        Case{false, 0x38, 0x45, 0x00, 0x07, 0x00},
        Case{false, 0x00, 0x10, 0x10, 0x09, 0x00},
        Case{false, 0x50, 0x20, 0x00, 0x70, 0x13}, // V = 1
        Case{false, 0x45, 0x45, 0x04, 0x00, 0x04},
        // Digits above 9 take the same steps.
        Case{true, 0x0F, 0x01, 0x04, 0x16, 0x00},
        Case{true, 0xFF, 0xFF, 0x10, 0x65, 0x11},
        Case{true, 0x9A, 0x00, 0x04, 0x00, 0x15},
        Case{false, 0x0F, 0x10, 0x00, 0xFB, 0x19}, // borrow without the 0x60 step
        Case{false, 0x00, 0x0F, 0x04, 0x0F, 0x00},
        Case{false, 0x0A, 0x00, 0x00, 0x90, 0x19},
    };
    for (const Case& c : cases) {
        load({c.add ? 0xC101u : 0x8101u});
        D(0) = c.d;
        D(1) = c.s;
        set_ccr(c.flags_in);
        SCOPED_TRACE(testing::Message() << std::hex << (c.add ? "ABCD " : "SBCD ") << c.s << "," << c.d);
        step();
        EXPECT_EQ(D(0), c.want);
        EXPECT_EQ(ccr(), c.flags);
    }
}

TEST_F(Line8, DecimalMemoryForms) {
    // ABCD -(A7),-(A7): source at A7 - 2, destination at A7 - 4.
    load({0xCF0F});
    A(7) = 0x3000;
    poke_b(0x2FFE, 0x15);
    poke_b(0x2FFC, 0x27);
    EXPECT_EQ(step(), 18u);
    EXPECT_EQ(peek_b(0x2FFC), 0x42u);
    EXPECT_EQ(A(7), 0x2FFCu);
    // ABCD -(A1),-(A1): A1 - 1 and A1 - 2.
    load({0xC309});
    A(1) = 0x3000;
    poke_b(0x2FFF, 0x01);
    poke_b(0x2FFE, 0x09);
    step();
    EXPECT_EQ(peek_b(0x2FFE), 0x10u);
    EXPECT_EQ(A(1), 0x2FFEu);
    // SBCD -(A0),-(A2) with X set.
    load({0x8508});
    A(0) = 0x3001;
    A(2) = 0x3101;
    poke_b(0x3000, 0x19);
    poke_b(0x3100, 0x50);
    set_ccr(0x10);
    EXPECT_EQ(step(), 18u);
    EXPECT_EQ(peek_b(0x3100), 0x30u);
    EXPECT_EQ(A(0), 0x3000u);
    EXPECT_EQ(A(2), 0x3100u);
}

// ---- PACK and UNPK (the 68020 list) ----------------------------------------------------------------
struct Pack020 : Rig {
    Pack020() { installed_list = 2; }
};

TEST_F(Pack020, PackAndUnpack) {
    load({0x8340, 0x0000}); // PACK D0,D1,#0
    D(0) = 0xFFFF0304;
    D(1) = 0xAAAAAAAA;
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(D(1), 0xAAAAAA34u);
    EXPECT_EQ(pc(), code_at + 4);
    // 0xCFD0 is -0x3030 in 16 bits. It takes the ASCII bias off the digits: 0x3132 + 0xCFD0 wraps
    // to 0x0102, and the low nibbles of the two bytes pack to 0x12.
    load({0x8340, 0xCFD0}); // PACK D0,D1,#0xCFD0
    D(0) = 0x3132;
    step();
    EXPECT_EQ(D(1) & 0xFF, 0x12u);
    // The nibbles spread to 0x0102 before 0x3030 is added, giving 0x3132. Only the low word of D1
    // changes.
    load({0x8380, 0x3030}); // UNPK D0,D1,#0x3030
    D(0) = 0x12;
    D(1) = 0x55550000;
    step();
    EXPECT_EQ(D(1), 0x55553132u);
    load({0x8388, 0x3030}); // UNPK -(A0),-(A1),#0x3030
    // A0 steps by one byte and A1 by two; the low byte 0x32 goes to 0x3101 and the high byte 0x31
    // to 0x3100.
    A(0) = 0x3001;
    A(1) = 0x3102;
    poke_b(0x3000, 0x12);
    set_ccr(0x15);
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(peek_b(0x3101), 0x32u);
    EXPECT_EQ(peek_b(0x3100), 0x31u);
    EXPECT_EQ(A(0), 0x3000u);
    EXPECT_EQ(A(1), 0x3100u);
    EXPECT_EQ(ccr(), 0x15u);
    load({0x8348, 0x0000}); // PACK -(A0),-(A1),#0: low byte first from A0 - 1
    A(0) = 0x3002;
    A(1) = 0x3101;
    poke_b(0x3001, 0x04);
    poke_b(0x3000, 0x03);
    step();
    EXPECT_EQ(peek_b(0x3100), 0x34u);
    EXPECT_EQ(A(0), 0x3000u);
    EXPECT_EQ(A(1), 0x3100u);
}

} // namespace
