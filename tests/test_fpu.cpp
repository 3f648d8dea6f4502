// The floating-point unit (lists 1 and 0): operand formats, the general operations against the
// host's libm, the constant ROM, control registers, FMOVEM, the conditions and their
// instructions, the state frames and the illegal path. Programs are assembled for the 68020
// with a 68881 (and the 68040).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "cpu/handlers/fpu.h"
#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

constexpr const char* fpu_cpu = "-m68020 -m68881";
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_v = std::numeric_limits<double>::quiet_NaN();

constexpr uint32_t N = 0x08000000, Z = 0x04000000, I = 0x02000000, NAN_ = 0x01000000;

double& F(int n) { return regs.fp_regs[n & 7]; }
uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

// Equal bit for bit, or both NaN.
::testing::AssertionResult same(double got, double want) {
    if ((std::isnan(got) && std::isnan(want)) || bits(got) == bits(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "got " << got << " want " << want;
}

struct Fpu : Rig {
    Fpu() { installed_list = 1; }
    void SetUp() override {
        Rig::SetUp();
        if (!rig::have_assembler()) GTEST_SKIP() << "m68k-linux-gnu-as not installed";
    }
    // Assembles the program at code_at (a NOP follows it); the PC is set there.
    static bool program(const std::string& src, const char* cpu = fpu_cpu) {
        if (!rig::load_asm(code_at, src + "\n nop\n", cpu)) return false;
        return true;
    }
    // Length in bytes of one assembled instruction.
    static uint32_t length_of(const std::string& line) {
        std::vector<uint8_t> b;
        EXPECT_TRUE(rig::assemble(line, b, nullptr, fpu_cpu));
        return static_cast<uint32_t>(b.size());
    }
};

// Lists 0 and 1 hold the coprocessor's 40 handlers; the rest of 0xF200-0xF37F is line F.
TEST(FpuLists, CoprocessorHandlersInListsZeroAndOne) {
    for (int list : {0, 1}) {
        SCOPED_TRACE(list);
        int count = 0;
        for (const handler_entry* e = handler_list(list); e->handler; e++) {
            if (e->opcode < 0xF200 || e->opcode > 0xF37F) continue;
            const handler_info* i = find_handler_info(e->handler);
            ASSERT_NE(i, nullptr);
            EXPECT_FALSE(i->placeholder) << i->name;
            count++;
        }
        EXPECT_EQ(count, 40);
        install_handler_list(list);
        for (uint32_t op : {0xF23Du, 0xF23Fu, 0xF27Du, 0xF300u, 0xF318u, 0xF340u, 0xF360u})
            EXPECT_EQ(cpufunctbl[op], op_illg_1) << std::hex << op;
    }
    install_handler_list(4);
}

// The desktop runs in the user's locale; packed decimal does not follow its decimal comma.
TEST(FpuLocale, PackedDecimalIgnoresTheLocale) {
    char dir[] = "/tmp/vintarium-locale-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    const bool made = std::system(cmd.c_str()) == 0;
    setenv("LOCPATH", dir, 1);
    const bool set = made && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (set) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5");
        EXPECT_EQ(fp_to_packed(-1234.5), (fp_words{0x80030001, 0x23450000, 0}));
        EXPECT_EQ(fp_from_packed({0x40020001, 0x50000000, 0}), 0.015);
        EXPECT_EQ(fp_from_packed(fp_to_packed(0.1)), 0.1);
        std::setlocale(LC_NUMERIC, "C");
    }
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    if (!set) GTEST_SKIP() << "no de_DE locale could be made (Debian's locales package)";
}

// 1.0, -1234.5 and 0.1 in every memory format, stored and read back.
TEST_F(Fpu, WorkedValuesThroughEveryFormat) {
    struct Case {
        double v;
        uint32_t s, dhi, dlo;
        fp_words x, p;
    };
    static constexpr std::array cases = {
        Case{1.0, 0x3F800000, 0x3FF00000, 0, {0x3FFF0000, 0x80000000, 0}, {0x00000001, 0, 0}},
        Case{-1234.5, 0xC49A5000, 0xC0934A00, 0, {0xC0090000, 0x9A500000, 0}, {0x80030001, 0x23450000, 0}},
        Case{0.1, 0x3DCCCCCD, 0x3FB99999, 0x9999999A, {0x3FFB0000, 0xCCCCCCCC, 0xCCCCD000}, {0x40010001, 0, 1}},
    };
    ASSERT_TRUE(program("fmove.s %fp0,(%a0)+\n fmove.d %fp0,(%a0)+\n fmove.x %fp0,(%a0)+\n"
                        " fmove.p %fp0,(%a0)+{#17}\n"
                        " fmove.s (%a1)+,%fp1\n fmove.d (%a1)+,%fp2\n fmove.x (%a1)+,%fp3\n"
                        " fmove.p (%a1)+,%fp4"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        rig::set_pc(code_at);
        F(0) = c.v;
        A(0) = A(1) = 0x2000;
        regs.fpsr = 0x0000AA55;
        EXPECT_EQ(rig::run(8), 8u * 8u);
        EXPECT_EQ(A(0), 0x2024u);
        EXPECT_EQ(A(1), 0x2024u);
        EXPECT_EQ(peek_l(0x2000), c.s);
        EXPECT_EQ(peek_l(0x2004), c.dhi);
        EXPECT_EQ(peek_l(0x2008), c.dlo);
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_EQ(peek_l(0x200C + 4 * k), c.x[k]) << "X long " << k;
            EXPECT_EQ(peek_l(0x2018 + 4 * k), c.p[k]) << "P long " << k;
        }
        EXPECT_TRUE(same(F(1), static_cast<double>(static_cast<float>(c.v))));
        EXPECT_TRUE(same(F(2), c.v));
        EXPECT_TRUE(same(F(3), c.v));
        EXPECT_TRUE(same(F(4), c.v));
        EXPECT_EQ(regs.fpsr & 0xFFFFFF, 0xAA55u); // moves in keep the low status bytes
    }
}

// Readers keep signed zero and decode the special encodings; packed text is checked.
TEST_F(Fpu, ReadersDecodeSpecialValues) {
    struct Case {
        const char* src;
        fp_words mem;
        double want;
        uint32_t cc;
    };
    const std::array<Case, 14> cases = {{
        {"fmove.s (%a0),%fp0", {0x80000000, 0, 0}, -0.0, Z},
        {"fmove.s (%a0),%fp0", {0x7F800000, 0, 0}, inf, I},
        {"fmove.s (%a0),%fp0", {0x7FC00000, 0, 0}, nan_v, NAN_},
        {"fmove.s (%a0),%fp0", {0x00000001, 0, 0}, std::ldexp(1.0, -149), 0},
        {"fmove.d (%a0),%fp0", {0x80000000, 0, 0}, -0.0, Z},
        {"fmove.d (%a0),%fp0", {0x00000000, 1, 0}, std::ldexp(1.0, -1074), 0},
        {"fmove.d (%a0),%fp0", {0xFFF00000, 0, 0}, -inf, N | I},
        {"fmove.x (%a0),%fp0", {0x80000000, 0, 0}, -0.0, Z},
        {"fmove.x (%a0),%fp0", {0x7FFF0000, 0, 0}, inf, I},
        {"fmove.x (%a0),%fp0", {0x7FFF0000, 0x40000000, 0}, nan_v, NAN_},
        {"fmove.x (%a0),%fp0", {0x3FFF0000, 0x40000000, 0}, 0.5, 0}, // unnormal: integer bit as stored
        {"fmove.p (%a0),%fp0", {0x40020001, 0x50000000, 0}, 0.015, 0},
        {"fmove.p (%a0),%fp0", {0x00000001, 0x2A000000, 0}, 1.2, 0}, // a nibble above 9 ends the digits
        {"fmove.p (%a0),%fp0", {0x0000000C, 0, 0}, nan_v, NAN_}, // no digit at all
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << std::hex << " " << c.mem[0] << " " << c.mem[1]);
        ASSERT_TRUE(program(c.src));
        A(0) = 0x2000;
        for (uint32_t k = 0; k < 3; k++) poke_l(0x2000 + 4 * k, c.mem[k]);
        step();
        EXPECT_TRUE(same(F(0), c.want));
        EXPECT_EQ(regs.fpsr, c.cc);
    }
    // Packed infinities and NaNs have their own encoding; the exponent range ends in infinity.
    for (double v : {inf, -inf}) EXPECT_TRUE(same(fp_from_packed(fp_to_packed(v)), v));
    EXPECT_TRUE(std::isnan(fp_from_packed(fp_to_packed(nan_v))));
    EXPECT_EQ(fp_to_packed(-inf), (fp_words{0xFFFF0000, 0, 0}));
    EXPECT_TRUE(same(fp_from_packed({0x09990009, 0x99999999, 0x99999999}), inf));
    EXPECT_TRUE(same(fp_from_packed({0xC9990009, 0, 0}), -0.0));
    EXPECT_EQ(fp_to_packed(-0.0), (fp_words{0x80000000, 0, 0}));
}

// Random bit patterns through every format against the host's IEEE conversions.
TEST_F(Fpu, RandomPatternsRoundTripEveryFormat) {
    ASSERT_TRUE(program("fmove.s %fp0,(%a0)\n fmove.s (%a0),%fp1\n"
                        " fmove.d %fp0,4(%a0)\n fmove.d 4(%a0),%fp2\n"
                        " fmove.x %fp0,12(%a0)\n fmove.x 12(%a0),%fp3\n"
                        " fmove.p %fp0,24(%a0){#17}\n fmove.p 24(%a0),%fp4\n"
                        " fmove.l %fp0,%d1\n fmove.w %fp0,%d2\n fmove.b %fp0,%d3"));
    auto saturate = [](double v, double lo, double hi) -> int64_t {
        if (std::isnan(v)) return std::numeric_limits<int32_t>::min(); // the long; .w/.b keep its low bits
        return static_cast<int64_t>(std::fmin(std::fmax(std::trunc(v), lo), hi));
    };
    Lcg r;
    for (int n = 0; n < 400; n++) {
        uint64_t b = (uint64_t(r.next()) << 32) | r.next();
        // Half the patterns with exponents near 1, so that the integer formats see real values.
        if (n & 1) b = (b & 0x800FFFFFFFFFFFFFull) | (uint64_t(1023 + r.next() % 40) << 52);
        const double v = std::bit_cast<double>(b);
        SCOPED_TRACE(testing::Message() << std::hex << "pattern " << b);
        rig::set_pc(code_at);
        F(0) = v;
        A(0) = 0x2000;
        D(1) = D(2) = D(3) = 0x5A5A5A5A;
        rig::run(11);
        const float s = static_cast<float>(v);
        EXPECT_EQ(peek_l(0x2000), std::bit_cast<uint32_t>(s));
        EXPECT_TRUE(same(F(1), static_cast<double>(s)));
        EXPECT_EQ((uint64_t(peek_l(0x2004)) << 32) | peek_l(0x2008), b);
        EXPECT_EQ(bits(F(2)), b);
        EXPECT_EQ(bits(F(3)), b);
        EXPECT_TRUE(same(F(4), v));
        EXPECT_EQ(D(1), static_cast<uint32_t>(saturate(v, -2147483648.0, 2147483647.0)));
        EXPECT_EQ(D(2), 0x5A5A0000u | (static_cast<uint32_t>(saturate(v, -32768.0, 32767.0)) & 0xFFFF));
        EXPECT_EQ(D(3), 0x5A5A5A00u | (static_cast<uint32_t>(saturate(v, -128.0, 127.0)) & 0xFF));
    }
}

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
// Extended patterns read into a double round to nearest even, as the host's 80-bit format does,
// across the normal and the denormal range of the result.
TEST_F(Fpu, ExtendedReadsRoundLikeTheHost) {
    ASSERT_TRUE(program("fmove.x (%a0),%fp0"));
    Lcg r;
    for (int n = 0; n < 2000; n++) {
        const uint32_t sign = (r.next() & 1) << 31;
        uint32_t e;
        switch (n % 4) {
        case 0: e = 16383 + r.next() % 64 - 32; break; // ordinary values
        case 1: e = 16383 - 1022 - r.next() % 60; break; // denormal doubles
        case 2: e = 16383 + 1023 + r.next() % 3 - 1; break; // the overflow edge
        default: e = 1 + r.next() % 0x7FFD; break; // anywhere
        }
        uint64_t m = (uint64_t(r.next() | 0x80000000u) << 32) | r.next();
        if (n % 8 == 7) m = (m & ~0x7FFull) | 0x400; // exactly halfway between two doubles
        const fp_words w{sign | (e << 16), static_cast<uint32_t>(m >> 32), static_cast<uint32_t>(m)};
        unsigned char raw[sizeof(long double)] = {};
        std::memcpy(raw, &m, 8);
        const uint16_t se = static_cast<uint16_t>((sign >> 16) | e);
        std::memcpy(raw + 8, &se, 2);
        long double host;
        std::memcpy(&host, raw, sizeof host);
        SCOPED_TRACE(testing::Message() << std::hex << w[0] << " " << w[1] << " " << w[2]);
        rig::set_pc(code_at);
        A(0) = 0x2000;
        for (uint32_t k = 0; k < 3; k++) poke_l(0x2000 + 4 * k, w[k]);
        step();
        EXPECT_TRUE(same(F(0), static_cast<double>(host)));
    }
}
#endif

struct Monadic {
    const char* mnemonic;
    double (*ref)(double);
};

double getexp(double v) {
    if (std::isinf(v)) return nan_v;
    return v == 0 || std::isnan(v) ? v : std::logb(v);
}
double getman(double v) {
    if (std::isinf(v)) return nan_v;
    return v == 0 || std::isnan(v) ? v : std::scalbn(v, -std::ilogb(v));
}

const std::array operands = {0.0,   -0.0,   1.0,    -1.0,    0.5, -0.5, 2.5,   -7.25, 0.75,
                             1e300, -1e300, 5e-324, -1e-310, inf, -inf, nan_v, 3e9,   -2.0};

// Every monadic operation on a table of operands, against the host's libm.
TEST_F(Fpu, MonadicOperationsMatchTheHostLibrary) {
    const std::array<Monadic, 26> ops = {{
        {"fmove", [](double v) { return v; }},
        {"fint", [](double v) { return std::nearbyint(v); }},
        {"fsinh", [](double v) { return std::sinh(v); }},
        {"fintrz", [](double v) { return std::trunc(v); }},
        {"fsqrt", [](double v) { return std::sqrt(v); }},
        {"flognp1", [](double v) { return std::log1p(v); }},
        {"fetoxm1", [](double v) { return std::expm1(v); }},
        {"ftanh", [](double v) { return std::tanh(v); }},
        {"fatan", [](double v) { return std::atan(v); }},
        {"fasin", [](double v) { return std::asin(v); }},
        {"fatanh", [](double v) { return std::atanh(v); }},
        {"fsin", [](double v) { return std::sin(v); }},
        {"ftan", [](double v) { return std::tan(v); }},
        {"fetox", [](double v) { return std::exp(v); }},
        {"ftwotox", [](double v) { return std::exp2(v); }},
        {"ftentox", [](double v) { return std::pow(10.0, v); }},
        {"flogn", [](double v) { return std::log(v); }},
        {"flog10", [](double v) { return std::log10(v); }},
        {"flog2", [](double v) { return std::log2(v); }},
        {"fabs", [](double v) { return std::fabs(v); }},
        {"fcosh", [](double v) { return std::cosh(v); }},
        {"fneg", [](double v) { return -v; }},
        {"facos", [](double v) { return std::acos(v); }},
        {"fcos", [](double v) { return std::cos(v); }},
        {"fgetexp", getexp},
        {"fgetman", getman},
    }};
    std::string src;
    for (const Monadic& m : ops) src += std::string(m.mnemonic) + ".x %fp1,%fp0\n";
    ASSERT_TRUE(program(src));
    for (size_t k = 0; k < ops.size(); k++) {
        for (double v : operands) {
            SCOPED_TRACE(testing::Message() << ops[k].mnemonic << " " << v);
            rig::set_pc(code_at + 4 * static_cast<uint32_t>(k));
            F(1) = v;
            F(0) = 99.0;
            regs.fpsr = 0x00123456;
            EXPECT_EQ(step(), 8u);
            const double want = ops[k].ref(v);
            EXPECT_TRUE(same(F(0), want));
            const uint32_t cc = std::isnan(want)
                                    ? NAN_
                                    : (want < 0 ? N : 0) | (want == 0 ? Z : 0) | (std::isinf(want) ? I : 0);
            EXPECT_EQ(regs.fpsr, 0x00123456u | cc);
        }
    }
}

// Every dyadic operation on all pairs of the operands, against the host's libm.
TEST_F(Fpu, DyadicOperationsMatchTheHostLibrary) {
    struct Dyadic {
        const char* mnemonic;
        double (*ref)(double dst, double src);
    };
    static constexpr std::array<Dyadic, 9> ops = {{
        {"fdiv", [](double d, double s) { return d / s; }},
        {"fmod", [](double d, double s) { return std::fmod(d, s); }},
        {"fadd", [](double d, double s) { return d + s; }},
        {"fmul", [](double d, double s) { return d * s; }},
        {"fsgldiv", [](double d, double s) { return d / s; }},
        {"frem", [](double d, double s) { return std::remainder(d, s); }},
        {"fscale",
         [](double d, double s) {
             if (std::isnan(s)) return s;
             if (std::isinf(s)) return d * std::exp(s); // 0 by +inf and inf by -inf are NaN
             return std::ldexp(d, static_cast<int>(std::fmin(std::fmax(std::trunc(s), -1e5), 1e5)));
         }},
        {"fsglmul", [](double d, double s) { return d * s; }},
        {"fsub", [](double d, double s) { return d - s; }},
    }};
    std::string src;
    for (const Dyadic& d : ops) src += std::string(d.mnemonic) + ".x %fp1,%fp0\n";
    ASSERT_TRUE(program(src));
    for (size_t k = 0; k < ops.size(); k++) {
        for (double s : operands) {
            for (double d : operands) {
                SCOPED_TRACE(testing::Message() << ops[k].mnemonic << " " << s << "," << d);
                rig::set_pc(code_at + 4 * static_cast<uint32_t>(k));
                F(1) = s;
                F(0) = d;
                step();
                EXPECT_TRUE(same(F(0), ops[k].ref(d, s)));
            }
        }
        // Two NaNs give the destination's, whichever operation.
        SCOPED_TRACE(ops[k].mnemonic);
        rig::set_pc(code_at + 4 * static_cast<uint32_t>(k));
        F(1) = std::bit_cast<double>(0x7FF8000000000001ull);
        F(0) = std::bit_cast<double>(0xFFF8000000000002ull);
        step();
        EXPECT_EQ(bits(F(0)), 0xFFF8000000000002ull);
    }
}

// The worked results of the rounding, remainder and exponent operations.
TEST_F(Fpu, WorkedResults) {
    struct Case {
        const char* src;
        uint32_t fpcr;
        double fp0, fp1, want;
    };
    static constexpr std::array<Case, 18> cases = {{
        {"fint.x %fp1,%fp0", 0x00, 0, -1.7, -2.0},
        {"fint.x %fp1,%fp0", 0x00, 0, 2.5, 2.0}, // nearest, ties to even
        {"fint.x %fp1,%fp0", 0x00, 0, 3.5, 4.0},
        {"fint.x %fp1,%fp0", 0x00, 0, 1e15 + 0.5, 1e15}, // no 32-bit intermediate
        {"fint.x %fp1,%fp0", 0x10, 0, -1.7, -1.0},
        {"fint.x %fp1,%fp0", 0x20, 0, -1.7, -2.0},
        {"fint.x %fp1,%fp0", 0x30, 0, -1.7, -1.0},
        {"fintrz.x %fp1,%fp0", 0x00, 0, -3e12 - 0.5, -3e12},
        {"frem.x %fp1,%fp0", 0, 7.0, 2.0, -1.0},
        {"frem.x %fp1,%fp0", 0, -7.0, 2.0, 1.0},
        {"fmod.x %fp1,%fp0", 0, 7.0, 2.0, 1.0},
        {"fgetexp.x %fp1,%fp0", 0, 0, 0.0, 0.0},
        {"fgetexp.x %fp1,%fp0", 0, 0, 8.0, 3.0},
        {"fgetman.x %fp1,%fp0", 0, 0, 8.0, 1.0},
        {"fscale.x %fp1,%fp0", 0, 3.0, 4.9, 48.0},
        {"fscale.x %fp1,%fp0", 0, 0.0, inf, nan_v},
        {"fscale.x %fp1,%fp0", 0, inf, -inf, nan_v},
        {"fsgldiv.x %fp1,%fp0", 0, 1.0, 3.0, 1.0 / 3.0}, // nothing rounded to single
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " fpcr " << c.fpcr << " " << c.fp0 << "," << c.fp1);
        ASSERT_TRUE(program(c.src));
        regs.fpcr = c.fpcr;
        F(0) = c.fp0;
        F(1) = c.fp1;
        step();
        EXPECT_TRUE(same(F(0), c.want));
    }
    // FMOVE.W of -2.7 to D1 keeps the upper word; FMOVE.L of 3e9 saturates. NaN stores the
    // long 0x80000000, and its low bits as a word or byte.
    ASSERT_TRUE(program("fmove.w %fp0,%d1\n fmove.l %fp1,%d2\n fmove.l %fp2,%d3\n"
                        " fmove.l %fp3,%d4\n fmove.w %fp3,%d5\n fmove.b %fp3,%d6"));
    F(0) = -2.7;
    F(1) = 3e9;
    F(2) = -3e9;
    F(3) = nan_v;
    D(1) = D(5) = D(6) = 0x12345678;
    rig::run(6);
    EXPECT_EQ(D(1), 0x1234FFFEu);
    EXPECT_EQ(D(2), 0x7FFFFFFFu);
    EXPECT_EQ(D(3), 0x80000000u);
    EXPECT_EQ(D(4), 0x80000000u);
    EXPECT_EQ(D(5), 0x12340000u);
    EXPECT_EQ(D(6), 0x12345600u);
}

// FCMP orders without subtracting and FTST reports its operand; both clear the low bytes.
TEST_F(Fpu, CompareAndTest) {
    struct Case {
        double dst, src;
        uint32_t cmp;
    };
    static constexpr std::array<Case, 8> cases = {{
        {1.0, 2.0, N},
        {2.0, 1.0, 0},
        {2.0, 2.0, Z},
        {inf, inf, Z},
        {-inf, inf, N},
        {0.0, -0.0, Z},
        {1.0, std::numeric_limits<double>::quiet_NaN(), NAN_},
        {-1e308, 1e308, N},
    }};
    ASSERT_TRUE(program("fcmp.x %fp1,%fp0\n ftst.x %fp1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dst << " vs " << c.src);
        rig::set_pc(code_at);
        F(0) = c.dst;
        F(1) = c.src;
        regs.fpsr = 0xFFFFFFFF;
        step();
        EXPECT_EQ(regs.fpsr, c.cmp);
        EXPECT_TRUE(same(F(0), c.dst));
        regs.fpsr = 0x00FFFFFF;
        step();
        const uint32_t tst = std::isnan(c.src)
                                 ? NAN_
                                 : (c.src < 0 ? N : 0) | (c.src == 0 ? Z : 0) | (std::isinf(c.src) ? I : 0);
        EXPECT_EQ(regs.fpsr, tst);
    }
    // FSINCOS with both fields naming FP2 keeps the cosine and takes the codes from it.
    ASSERT_TRUE(program("fsincos.x %fp1,%fp2:%fp2\n fsincos.x %fp1,%fp3:%fp4"));
    F(1) = M_PI;
    rig::run(2);
    EXPECT_TRUE(same(F(2), std::cos(M_PI)));
    EXPECT_TRUE(same(F(4), std::sin(M_PI)));
    EXPECT_TRUE(same(F(3), std::cos(M_PI)));
    EXPECT_EQ(regs.fpsr, 0u); // from FP4 = sin(pi) > 0
}

TEST_F(Fpu, ConstantRom) {
    struct Case {
        uint32_t offset;
        double want;
    };
    static constexpr std::array<Case, 18> cases = {{
        {0x00, M_PI},
        {0x0B, 0.30102999566398119521},
        {0x0C, M_E},
        {0x0D, M_LOG2E},
        {0x0E, M_LOG10E},
        {0x0F, 0.0},
        {0x30, M_LN2},
        {0x31, M_LN10},
        {0x32, 1.0},
        {0x33, 10.0},
        {0x34, 100.0},
        {0x35, 1e4},
        {0x36, 1e8},
        {0x37, 1e16},
        {0x38, 1e32},
        {0x39, 1e64},
        {0x3A, 1e128},
        {0x3B, 1e256},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_TRUE(program("fmovecr #" + std::to_string(c.offset) + ",%fp3"));
        regs.fpsr = 0x08000000;
        F(3) = -5.0;
        step();
        EXPECT_TRUE(same(F(3), c.want));
        EXPECT_EQ(regs.fpsr, 0x08000000u); // the constant ROM sets no codes
        EXPECT_EQ(pc(), code_at + 4);
    }
    for (uint32_t off : {0x01u, 0x10u, 0x3Cu, 0x7Fu}) {
        SCOPED_TRACE(off);
        ASSERT_TRUE(program("fmovecr #" + std::to_string(off) + ",%fp3"));
        F(3) = -5.0;
        EXPECT_EQ(step(), 8u);
        EXPECT_EQ(rig::vector_taken(), 11);
        EXPECT_EQ(rig::frame().pc, code_at);
        EXPECT_EQ(F(3), -5.0);
    }
}

// Source operands in each addressing mode: the register steps and the instruction lengths.
TEST_F(Fpu, OperandModes) {
    struct Case {
        const char* src;
        double want;
        int reg; // address register that steps (or -1)
        uint32_t after; // its value afterwards
    };
    const std::array<Case, 13> cases = {{
        {"fmove.b (%a7)+,%fp0", -2.0, 7, 0x3002},
        {"fmove.b (%a6)+,%fp0", -2.0, 6, 0x3001},
        {"fmove.b -(%a7),%fp0", 1.0, 7, 0x2FFE},
        {"fmove.w -(%a2),%fp0", 1.0 * 0x0102, 2, 0x2FFE},
        {"fmove.l (%a2),%fp0", static_cast<double>(static_cast<int32_t>(0xFEFD0003u)), 2, 0x3000},
        {"fmove.x (%a3)+,%fp0", fp_from_extended({0xFEFD0003, 0x04050607, 0x08090A0B}), 3, 0x300C},
        {"fmove.d -(%a4),%fp0", fp_from_double(0x01010101, 0x01010102), 4, 0x2FF8},
        {"fmove.w 4(%a2),%fp0", 0x0405, -1, 0},
        {"fmove.w (2,%a2,%d1.w*2),%fp0", 0x0405, -1, 0}, // 0x3000 + 2 + 2
        {"fmove.w 0x3004.w,%fp0", 0x0405, -1, 0},
        {"fmove.w 0x3006.l,%fp0", 0x0607, -1, 0},
        {"fmove.b #-5,%fp0", -5.0, -1, 0},
        {"fmove.x #0x3fff00008000000000000000,%fp0", 1.0, -1, 0},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        ASSERT_TRUE(program(c.src));
        for (uint32_t a = 0x2FF0; a < 0x3000; a++) poke_b(a, 0x01);
        const uint8_t bytes[] = {0xFE, 0xFD, 0x00, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};
        for (uint32_t k = 0; k < 12; k++) poke_b(0x3000 + k, bytes[k]);
        poke_b(0x2FFF, 0x02);
        for (int r = 2; r <= 7; r++) A(r) = 0x3000;
        D(1) = 1;
        step();
        EXPECT_TRUE(same(F(0), c.want));
        if (c.reg >= 0) {
            EXPECT_EQ(A(c.reg), c.after);
        }
        EXPECT_EQ(pc(), code_at + length_of(c.src));
    }
    // d16(PC): relative to the first extension word.
    ASSERT_TRUE(program("fmove.w (data,%pc),%fp0\n nop\n data: .short 0x1234"));
    step();
    EXPECT_EQ(F(0), 0x1234);
    // A byte store to -(A7) keeps A7 even.
    ASSERT_TRUE(program("fmove.b %fp0,-(%a7)"));
    F(0) = 3.0;
    A(7) = 0x3000;
    step();
    EXPECT_EQ(A(7), 0x2FFEu);
    EXPECT_EQ(peek_b(0x2FFE), 3u);
}

// FMOVE.L/FMOVEM.L of one to three control registers in every addressing mode.
TEST_F(Fpu, ControlRegisters) {
    struct Case {
        const char* regs;
        int count;
    };
    static constexpr std::array<Case, 4> sel = {{
        {"%fpcr", 1},
        {"%fpsr", 1},
        {"%fpcr/%fpiar", 2},
        {"%fpcr/%fpsr/%fpiar", 3},
    }};
    struct Mode {
        const char* ea;
        uint32_t at; // address of the first long (from A0 = 0x3000)
        int step; // A0's step per register moved
    };
    static constexpr std::array<Mode, 6> modes = {{
        {"(%a0)", 0x3000, 0},
        {"(%a0)+", 0x3000, 4},
        {"-(%a0)", 0x3000, -4},
        {"8(%a0)", 0x3008, 0},
        {"(4,%a0,%d1.l*2)", 0x3004 + 4, 0},
        {"0x3010.l", 0x3010, 0},
    }};
    const uint32_t values[3] = {0x00000030, 0x0F00FF00, 0x00ABCDEF};
    for (const Case& s : sel) {
        // Which of FPCR, FPSR, FPIAR are selected, in that order.
        std::vector<int> chosen;
        const std::string r = s.regs;
        if (r.find("fpcr") != std::string::npos) chosen.push_back(0);
        if (r.find("fpsr") != std::string::npos) chosen.push_back(1);
        if (r.find("fpiar") != std::string::npos) chosen.push_back(2);
        uint32_t* cr[3] = {&regs.fpcr, &regs.fpsr, &regs.fpiar};
        for (const Mode& m : modes) {
            for (bool out : {true, false}) {
                const std::string src = std::string(s.count > 1 ? "fmovem.l " : "fmove.l ") +
                                        (out ? r + "," + m.ea : std::string(m.ea) + "," + r);
                SCOPED_TRACE(src);
                ASSERT_TRUE(program(src));
                A(0) = 0x3000;
                D(1) = 2;
                const uint32_t first = m.step < 0 ? m.at - 4u * s.count : m.at;
                for (uint32_t k = 0; k < 16; k++) poke_l(0x2FE0 + 4 * k, 0xEEEEEEEE);
                regs.fpcr = regs.fpsr = regs.fpiar = 0x11111111;
                for (size_t k = 0; k < chosen.size(); k++) {
                    if (out) *cr[chosen[k]] = values[k];
                    else poke_l(first + 4 * static_cast<uint32_t>(k), values[k]);
                }
                EXPECT_EQ(step(), 8u);
                EXPECT_EQ(pc(), code_at + length_of(src));
                for (size_t k = 0; k < chosen.size(); k++) {
                    EXPECT_EQ(peek_l(first + 4 * static_cast<uint32_t>(k)), values[k]);
                    EXPECT_EQ(*cr[chosen[k]], values[k]);
                }
                // Nothing beyond the selection moves.
                EXPECT_EQ(peek_l(first - 4), 0xEEEEEEEEu);
                EXPECT_EQ(peek_l(first + 4u * s.count), 0xEEEEEEEEu);
                for (int k = 0; k < 3; k++) {
                    if (std::find(chosen.begin(), chosen.end(), k) == chosen.end()) {
                        EXPECT_EQ(*cr[k], 0x11111111u);
                    }
                }
                EXPECT_EQ(A(0), 0x3000u + static_cast<uint32_t>(m.step * s.count));
            }
        }
        if (s.count == 1) {
            ASSERT_TRUE(program("fmove.l %d2," + r + "\n fmove.l " + r + ",%d3"));
            D(2) = 0x00000010;
            regs.fpcr = regs.fpsr = regs.fpiar = 0;
            rig::run(2);
            EXPECT_EQ(*cr[chosen[0]], 0x10u) << r;
            EXPECT_EQ(D(3), 0x10u) << r;
        }
    }
    // Data register direct with all three: in, each takes D2; out, the last one (FPIAR) remains.
    load({0xF202, 0x9C00, 0xF200, 0xBC00});
    D(2) = 0x20;
    rig::run(1);
    EXPECT_EQ(regs.fpcr, 0x20u);
    EXPECT_EQ(regs.fpsr, 0x20u);
    EXPECT_EQ(regs.fpiar, 0x20u);
    regs.fpiar = 0x1234;
    rig::run(1);
    EXPECT_EQ(D(0), 0x1234u);
    // Immediates in: two longs, FPCR's first.
    load({0xF23C, 0x9800, 0x0000, 0x0010, 0x0800, 0x0000});
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(regs.fpcr, 0x10u);
    EXPECT_EQ(regs.fpsr, 0x08000000u);
    EXPECT_EQ(pc(), code_at + 12);
    // Out to the immediate mode does nothing but advance.
    load({0xF23C, 0xB000});
    regs.fpcr = 5;
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(pc(), code_at + 4);
}

// FMOVEM.X: static and dynamic lists, both orders, the register written back.
TEST_F(Fpu, MovemData) {
    for (int r = 0; r < 8; r++) F(r) = r + 0.25;
    const double saved[8] = {0.25, 1.25, 2.25, 3.25, 4.25, 5.25, 6.25, 7.25};
    auto at = [](uint32_t a) { return fp_from_extended({peek_l(a), peek_l(a + 4), peek_l(a + 8)}); };

    // Predecrement: the highest register first, FP2 at A0 - 12, FP0 at A0 - 24.
    ASSERT_TRUE(program("fmovem.x %fp0/%fp2,-(%a0)"));
    A(0) = 0x3000;
    step();
    EXPECT_EQ(A(0), 0x3000u - 24);
    EXPECT_EQ(at(0x3000 - 12), 2.25);
    EXPECT_EQ(at(0x3000 - 24), 0.25);

    // Postincrement from memory, the lowest register first; the dynamic list takes D5's low byte.
    ASSERT_TRUE(program("fmovem.x (%a0)+,%fp1/%fp3\n fmovem.x %d5,(%a1)\n fmovem.x (%a1),%d5"));
    A(0) = 0x3000 - 24;
    A(1) = 0x4000;
    D(5) = 0xFFFFFF24; // FP2 and FP5 in postincrement order
    rig::run(2);
    EXPECT_EQ(A(0), 0x3000u);
    EXPECT_EQ(F(1), 0.25);
    EXPECT_EQ(F(3), 2.25);
    EXPECT_EQ(A(1), 0x4000u);
    EXPECT_EQ(at(0x4000), saved[2]);
    EXPECT_EQ(at(0x400C), saved[5]);
    F(2) = F(5) = 0;
    step();
    EXPECT_EQ(F(2), saved[2]);
    EXPECT_EQ(F(5), saved[5]);

    // An empty list moves nothing and writes A0 back unchanged.
    load({0xF220, 0xE000}); // FMOVEM.X #0,-(A0)
    A(0) = 0x3000;
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(A(0), 0x3000u);
    EXPECT_EQ(pc(), code_at + 4);

    // Infinities, NaNs and signed zeros keep their class through the extended format.
    ASSERT_TRUE(program("fmovem.x %fp0-%fp3,(%a0)\n fmovem.x (%a0),%fp4-%fp7"));
    F(0) = -inf;
    F(1) = nan_v;
    F(2) = -0.0;
    F(3) = 5e-324;
    A(0) = 0x3000;
    rig::run(2);
    for (int r = 0; r < 4; r++) EXPECT_TRUE(same(F(4 + r), F(r))) << r;
    EXPECT_EQ(peek_l(0x3000), 0xFFFF0000u);
}

// All NAN/N/Z combinations against all 32 conditions (FScc Dn), the IEEE predicates after
// FCMP, and condition numbers of 32 and above on the illegal path.
TEST_F(Fpu, Conditions) {
    // Bit i of each mask: the condition holds with NAN = i & 4, N = i & 2, Z = i & 1.
    static constexpr std::array<uint8_t, 16> truth = {0x00, 0xAA, 0x01, 0xAB, 0x04, 0xAE, 0x05, 0x0F,
                                                      0xF0, 0xFA, 0xF1, 0xFB, 0xF4, 0xFE, 0x55, 0xFF};
    for (uint32_t cond = 0; cond < 32; cond++) {
        for (uint32_t i = 0; i < 8; i++) {
            SCOPED_TRACE(testing::Message() << "condition " << cond << " combination " << i);
            load({0xF240, cond}); // FScc D0
            regs.fpsr = ((i & 4) ? NAN_ : 0) | ((i & 2) ? N : 0) | ((i & 1) ? Z : 0) | 0x00FF00FF;
            D(0) = 0x12345600;
            EXPECT_EQ(step(), 8u);
            const bool want = (truth[cond & 15] >> i) & 1;
            EXPECT_EQ(D(0), want ? 0x123456FFu : 0x12345600u);
        }
    }
    // After FCMP the sixteen predicates are the IEEE relations: fbCC over all pairs.
    static constexpr const char* names[16] = {"f",  "eq",  "ogt", "oge", "olt", "ole", "ogl", "or",
                                              "un", "ueq", "ugt", "uge", "ult", "ule", "ne",  "t"};
    std::string src = "fcmp.x %fp1,%fp0\n";
    for (const char* n : names) src += std::string("fs") + n + " (%a0)+\n";
    ASSERT_TRUE(program(src));
    for (double a : {1.0, 2.0, nan_v}) {
        for (double b : {1.0, 2.0, -inf}) {
            SCOPED_TRACE(testing::Message() << a << " vs " << b);
            rig::set_pc(code_at);
            F(0) = a;
            F(1) = b;
            A(0) = 0x3000;
            rig::run(17);
            const bool un = std::isnan(a), lt = a<b, eq = a == b, gt = a> b;
            const bool want[16] = {
                false, eq,       gt,       gt || eq,       lt,       lt || eq,       lt || gt, !un,
                un,    un || eq, un || gt, un || gt || eq, un || lt, un || lt || eq, !eq,      true};
            for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(peek_b(0x3000 + k), want[k] ? 0xFFu : 0u) << names[k];
        }
    }
    // Numbers 32 and above: line F at the opcode in each conditional form.
    struct Bad {
        std::array<uint32_t, 3> words;
        uint32_t cycles;
    };
    static constexpr std::array<Bad, 5> bad = {{
        {{0xF240, 0x0020, 0x4E71}, 8}, // FScc D0
        {{0xF248, 0x003F, 0x0010}, 8}, // FDBcc D0
        {{0xF2A0, 0x0010, 0x4E71}, 8}, // FBcc.W with condition 0x20
        {{0xF27A, 0x0020, 0x0000}, 8}, // FTRAPcc.W
        {{0xF27C, 0x0030, 0x4E71}, 4}, // FTRAPcc
    }};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.words[0]);
        load({b.words[0], b.words[1], b.words[2]});
        D(0) = 5;
        EXPECT_EQ(step(), b.cycles);
        EXPECT_EQ(rig::vector_taken(), 11);
        EXPECT_EQ(rig::frame().pc, code_at);
        EXPECT_EQ(D(0), 5u);
    }
}

TEST_F(Fpu, BranchesSetsAndTraps) {
    // FBcc.W T with displacement -2 branches to its own opcode; F goes on after it.
    load({0xF28F, 0xFFFE});
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(pc(), code_at);
    load({0xF280, 0xFFFE});
    step();
    EXPECT_EQ(pc(), code_at + 4);
    // FBcc.L EQ with a 32-bit displacement.
    load({0xF2C1, 0x0001, 0x0000});
    regs.fpsr = Z;
    EXPECT_EQ(step(), 12u);
    EXPECT_EQ(pc(), code_at + 2 + 0x10000);

    // FDBcc: a false condition counts the low word and branches until it passes 0.
    struct Db {
        uint32_t cond, d0, d0_after, pc_after;
    };
    static constexpr std::array<Db, 3> dbs = {{
        {0x00, 0xABCD0005, 0xABCD0004, code_at + 4 + 0x10},
        {0x00, 0xABCD0000, 0xABCDFFFF, code_at + 6},
        {0x0F, 0xABCD0000, 0xABCD0000, code_at + 6},
    }};
    for (const Db& d : dbs) {
        load({0xF248, d.cond, 0x0010});
        D(0) = d.d0;
        EXPECT_EQ(step(), 8u);
        EXPECT_EQ(D(0), d.d0_after);
        EXPECT_EQ(pc(), d.pc_after);
    }

    // FTRAPcc.W true: vector 7, the next instruction stacked, the instruction address in the frame.
    load({0xF27A, 0x000F, 0x1234});
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(rig::vector_taken(), 7);
    EXPECT_EQ(rig::frame().pc, code_at + 6);
    EXPECT_EQ(peek_w(A(7) + 6), 0x201Cu);
    EXPECT_EQ(peek_l(A(7) + 8), code_at);
    load({0xF27B, 0x0000, 0x1234, 0x5678});
    EXPECT_EQ(step(), 12u);
    EXPECT_EQ(pc(), code_at + 8);

    // FScc to memory: -(A7) steps by 2; (A1)+ by 1; nothing else changes.
    ASSERT_TRUE(program("fst -(%a7)\n fsf (%a1)+\n fst 4(%a1)"));
    A(7) = 0x3000;
    A(1) = 0x3100;
    poke_b(0x3101, 0x77);
    rig::run(3);
    EXPECT_EQ(A(7), 0x2FFEu);
    EXPECT_EQ(peek_b(0x2FFE), 0xFFu);
    EXPECT_EQ(A(1), 0x3101u);
    EXPECT_EQ(peek_b(0x3100), 0x00u);
    EXPECT_EQ(peek_b(0x3105), 0xFFu);
}

// FSAVE writes the idle frame of the 68881 (or the 68040's one long); FRESTORE steps over a
// frame by its header; both are privileged.
TEST_F(Fpu, SaveAndRestoreFrames) {
    ASSERT_TRUE(program("fsave -(%a7)\n frestore (%a7)+"));
    A(7) = 0x3000;
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(A(7), 0x3000u - 28);
    static constexpr uint32_t frame[7] = {0x1F180000, 0, 0, 0, 0, 0, 0x70000000};
    for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(peek_l(0x3000 - 28 + 4 * k), frame[k]) << k;
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(A(7), 0x3000u);

    struct Hdr {
        int list;
        uint32_t header, length;
    };
    static constexpr std::array<Hdr, 8> hdrs = {{
        {1, 0x00000000, 4},
        {1, 0x1F180000, 28},
        {1, 0x1F380000, 60},
        {1, 0x1FB40000, 184},
        {1, 0x1F200000, 4},
        {0, 0x41300000, 48},
        {0, 0x41600000, 96},
        {0, 0x41180000, 4},
    }};
    for (const Hdr& h : hdrs) {
        SCOPED_TRACE(testing::Message() << std::hex << h.header);
        rig::reset(h.list);
        load({0xF358}); // FRESTORE (A0)+
        A(0) = 0x3000;
        poke_l(0x3000, h.header);
        step();
        EXPECT_EQ(A(0), 0x3000 + h.length);
    }

    // Level 4: one long; other modes write at the address.
    rig::reset(0);
    ASSERT_TRUE(program("fsave -(%a7)\n fsave 8(%a1)", "-m68040"));
    A(7) = 0x3000;
    A(1) = 0x3100;
    rig::run(2);
    EXPECT_EQ(A(7), 0x2FFCu);
    EXPECT_EQ(peek_l(0x2FFC), 0x41000000u);
    EXPECT_EQ(peek_l(0x3108), 0x41000000u);

    // User mode: privilege violation at the opcode, nothing written.
    for (int l : {1, 0}) {
        for (uint32_t op : {0xF327u, 0xF35Fu}) {
            rig::reset(l);
            load({op});
            regs.supervisor = 0;
            A(7) = 0x3000;
            regs.isp = rig::ssp;
            EXPECT_EQ(step(), 4u);
            EXPECT_EQ(rig::vector_taken(), 8);
            EXPECT_EQ(rig::frame().pc, code_at);
            EXPECT_EQ(regs.usp, 0x3000u);
            EXPECT_EQ(peek_l(0x3000 - 28), 0u);
        }
    }
}

// Illegal forms raise line F with the opcode's address stacked and any register step undone.
TEST_F(Fpu, IllegalForms) {
    struct Case {
        const char* what;
        std::array<uint32_t, 2> words;
    };
    static constexpr std::array<Case, 11> cases = {{
        {"opclass 001", {0xF200, 0x2000}},
        {"opmode 0x05 after an (A0)+ source", {0xF218, 0x4405}},
        {"opmode 0x05 after an immediate long", {0xF23C, 0x4005}},
        {"packed store with dynamic k-factor to (d16,A0)", {0xF228, 0x7C00}},
        {"opmode 0x3B from a register", {0xF200, 0x003B}},
        {"address register source", {0xF208, 0x4000}},
        {"data register source in format X", {0xF200, 0x4800}},
        {"FMOVE.D to a data register", {0xF200, 0x7400}},
        {"packed store with dynamic k-factor to -(A0)", {0xF220, 0x7C00}},
        {"FMOVEM.X to a data register", {0xF200, 0xF0FF}},
        {"control registers from an address register", {0xF208, 0x8400}},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int l : {1, 0}) {
            rig::reset(l);
            load({c.words[0], c.words[1]});
            A(0) = 0x3000;
            F(0) = 1.5;
            EXPECT_EQ(step(), 8u);
            EXPECT_EQ(rig::vector_taken(), 11);
            EXPECT_EQ(A(7), rig::ssp - 8);
            EXPECT_EQ(peek_w(A(7) + 2) << 16 | peek_w(A(7) + 4), code_at);
            EXPECT_EQ(peek_w(A(7) + 6), 0x002Cu); // format 0, vector 11
            EXPECT_EQ(A(0), 0x3000u);
            EXPECT_EQ(F(0), 1.5);
        }
    }
}

} // namespace
