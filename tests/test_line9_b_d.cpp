// Lines 9, B and D: ADD, SUB, ADDA, SUBA, ADDX, SUBX, CMP, CMPA, CMPM and EOR.
#include <array>
#include <random>
#include <sstream>
#include <vector>

#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

using L9BD = Rig;

// Member tables by operand mode row: clock count by operation mode 0-7 (0: no member), for
// lines 9/D (ADD/SUB, ADDA/SUBA, ADDX/SUBX) and line B (CMP, CMPA, EOR, CMPM).
struct CountRow {
    // mode_bits are the low six bits of the opcode. add_sub and cmp_eor are indexed by bits 6 to
    // 8: 0 to 2 and 4 to 6 are byte, word and long in the two directions, 3 and 7 the word and
    // long address register forms.
    uint16_t mode_bits;
    uint32_t length; // a long immediate is 2 bytes longer
    std::array<uint8_t, 8> add_sub, cmp_eor;
};
constexpr std::array count_rows = {
    CountRow{0x00, 2, {4, 4, 8, 8, 4, 4, 8, 8}, {4, 4, 6, 6, 4, 4, 8, 6}},
    CountRow{0x08, 2, {0, 4, 8, 8, 18, 18, 30, 8}, {0, 4, 6, 6, 12, 12, 20, 6}},
    CountRow{0x10, 2, {8, 8, 14, 12, 12, 12, 20, 14}, {8, 8, 14, 10, 12, 12, 20, 14}},
    CountRow{0x18, 2, {8, 8, 14, 12, 12, 12, 20, 14}, {8, 8, 14, 10, 12, 12, 20, 14}},
    CountRow{0x20, 2, {10, 10, 16, 14, 14, 14, 22, 16}, {10, 10, 16, 12, 14, 14, 22, 16}},
    CountRow{0x28, 4, {12, 12, 18, 16, 16, 16, 24, 18}, {12, 12, 18, 14, 16, 16, 24, 18}},
    CountRow{0x30, 4, {14, 14, 20, 18, 18, 18, 26, 20}, {14, 14, 20, 16, 18, 18, 26, 20}},
    CountRow{0x38, 4, {12, 12, 18, 16, 16, 16, 24, 18}, {12, 12, 18, 14, 16, 16, 24, 18}},
    CountRow{0x39, 6, {16, 16, 22, 20, 20, 20, 28, 22}, {16, 16, 22, 18, 20, 20, 28, 22}},
    CountRow{0x3A, 4, {12, 12, 18, 16, 0, 0, 0, 18}, {12, 12, 18, 14, 0, 0, 0, 18}},
    CountRow{0x3B, 4, {14, 14, 20, 18, 0, 0, 0, 20}, {14, 14, 20, 16, 0, 0, 0, 20}},
    CountRow{0x3C, 4, {8, 8, 16, 12, 0, 0, 0, 16}, {8, 8, 14, 10, 0, 0, 0, 14}},
};

TEST_F(L9BD, CountsLengthsAndMissingMembers) {
    for (const auto& row : count_rows) {
        for (uint16_t line : {0x9000, 0xB000, 0xD000}) {
            const auto& counts = line == 0xB000 ? row.cmp_eor : row.add_sub;
            for (uint16_t om = 0; om < 8; om++) {
                const uint16_t op = uint16_t(line | (3 << 9) | (om << 6) | row.mode_bits);
                // The two 0x3000 words serve whatever extension the mode wants: an absolute
                // address, a displacement, an immediate, or an index word that names D3.W with
                // displacement 0.
                place(code_at, {op, 0x3000, 0x3000});
                for (int n = 0; n < 8; n++) A(n) = 0x4000;
                A(7) = stack_at;
                // D3 collects results and is also the index register, so a sum left by the
                // previous opcode would move the indexed address.
                D(3) = 0;
                const uint32_t cycles = step();
                // A zero count marks an encoding without a member, such as a byte operation on an
                // address register; it must go to vector 4, and its cycles and length are not
                // compared.
                if (!counts[om]) {
                    EXPECT_EQ(pc(), vec(4)) << std::hex << op;
                    continue;
                }
                // Operation modes 2 and 7 are the long forms that exist for an immediate, so ADD.L
                // #imm,D3 is 6 bytes long while the word form stays at 4.
                const bool long_imm = row.mode_bits == 0x3C && (om == 2 || om == 7);
                EXPECT_EQ(cycles, counts[om]) << std::hex << op;
                EXPECT_EQ(pc(), code_at + row.length + (long_imm ? 2 : 0)) << std::hex << op;
            }
        }
    }
}

// ---- flags against a reference in 64-bit arithmetic ----

enum class Kind { Add, Sub, Cmp, Addx, Subx };

struct Ref {
    uint32_t result, ccr;
};
// Works out result and flags without the tested core: operands are cut to bits, then added or
// subtracted twice in 64 bits, once unsigned for carry and once signed for overflow. The 64-bit
// width leaves room for the carry even with bits = 32.
Ref reference(Kind k, int bits, uint32_t s, uint32_t d, uint32_t ccr_in) {
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    const auto sgn = [&](uint64_t v) { return int64_t(v << (64 - bits)) >> (64 - bits); };
    const uint64_t us = s & mask, ud = d & mask;
    const uint64_t x = (k == Kind::Addx || k == Kind::Subx) ? (ccr_in & X ? 1 : 0) : 0;
    const bool add = k == Kind::Add || k == Kind::Addx;
    const int64_t wide = add ? int64_t(ud + us + x) : int64_t(ud) - int64_t(us) - int64_t(x);
    const int64_t signed_r = add ? sgn(ud) + sgn(us) + int64_t(x) : sgn(ud) - sgn(us) - int64_t(x);
    const uint64_t r = uint64_t(wide) & mask;
    const bool carry = add ? wide > int64_t(mask) : wide < 0;
    // Signed overflow means that the exact sum no longer equals its truncated form: 0x7F + 1 is
    // 128, but the byte 0x80 reads as -128.
    const bool overflow = signed_r != sgn(r);
    bool zero = r == 0;
    // The extended forms can clear Z but not set it, so a zero test over a multi-word chain stays
    // meaningful.
    if (k == Kind::Addx || k == Kind::Subx) zero = zero && (ccr_in & Z);
    const bool negative = (r >> (bits - 1)) & 1;
    uint32_t ccr = (carry ? C : 0) | (overflow ? V : 0) | (zero ? Z : 0) | (negative ? N : 0);
    ccr |= k == Kind::Cmp ? (ccr_in & X) : (carry ? X : 0);
    return {uint32_t(r), ccr};
}

std::vector<uint32_t> operands() {
    std::vector<uint32_t> v = {0,       1,          2,          0x7F,       0x80,       0x81,
                               0xFF,    0x100,      0x7FFF,     0x8000,     0x8001,     0xFFFF,
                               0x10000, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
    std::mt19937 rng(0x5EED);
    for (int i = 0; i < 24; i++) v.push_back(rng());
    return v;
}

// ADD, SUB, CMP, ADDX, SUBX Dy,Dx for every size (and NEG-like 0 - s), X and Z in both states.
TEST_F(L9BD, FlagsMatchWideReference) {
    struct Form {
        Kind kind;
        uint16_t base; // opcode with D0 as source, D1 as destination, size 0
    };
    constexpr std::array forms = {Form{Kind::Add, 0xD200}, Form{Kind::Sub, 0x9200}, Form{Kind::Cmp, 0xB200},
                                  Form{Kind::Addx, 0xD300}, Form{Kind::Subx, 0x9300}};
    const auto values = operands();
    int mismatches = 0;
    for (const auto& f : forms) {
        for (int sz = 0; sz < 3; sz++) {
            const int bits = 8 << sz;
            const uint16_t op = uint16_t(f.base | (sz << 6));
            for (uint32_t s : values) {
                for (uint32_t d : values) {
                    // X and Z go in separately as well as together, because ADDX and SUBX read
                    // both, while the others must ignore them or, in CMP, hand X through.
                    for (uint32_t ccr_in : {0u, X | Z | N | V | C, Z, X}) {
                        place(code_at, {op});
                        D(0) = s;
                        D(1) = d;
                        set_ccr(ccr_in);
                        step();
                        const Ref ref = reference(f.kind, bits, s, d, ccr_in);
                        // The bits above the operand size must keep the old D1: for a byte the
                        // mask is 0xFFFFFF00. Long has its own case because shifting a 32-bit
                        // value by 32 is undefined.
                        const uint32_t keep = sz == 2 ? 0 : ~((uint32_t(1) << bits) - 1);
                        const uint32_t want_d1 = f.kind == Kind::Cmp ? d : (d & keep) | ref.result;
                        if (ccr() != ref.ccr || D(1) != want_d1) {
                            // About 100000 combinations run here, so the first nine mismatches are
                            // printed and the rest are just counted for the check at the end.
                            if (++mismatches < 10)
                                ADD_FAILURE()
                                    << std::hex << "op " << op << " s " << s << " d " << d << " ccr " << ccr_in
                                    << ": got " << D(1) << "/" << ccr() << " want " << want_d1 << "/" << ref.ccr;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// ADDQ and SUBQ use the same rules with the quick value as source.
TEST_F(L9BD, QuickFlagsMatchWideReference) {
    const auto values = operands();
    for (int sz = 0; sz < 3; sz++) {
        for (uint16_t q = 0; q < 8; q++) {
            for (bool sub : {false, true}) {
                // Data 0 in the opcode stands for 8: q = 0 with sub and long size is 0x5181,
                // SUBQ.L #8,D1, and the reference gets 8 as its source.
                const uint16_t op = uint16_t(0x5001 | (q << 9) | (sub ? 0x100 : 0) | (sz << 6));
                for (uint32_t d : values) {
                    place(code_at, {op});
                    D(1) = d;
                    set_ccr(Z);
                    step();
                    const Ref ref = reference(sub ? Kind::Sub : Kind::Add, 8 << sz, q ? q : 8, d, Z);
                    EXPECT_EQ(ccr(), ref.ccr) << std::hex << op << " " << d;
                    EXPECT_EQ(D(1) & ((uint64_t(1) << (8 << sz)) - 1), ref.result) << std::hex << op;
                }
            }
        }
    }
}

// ---- operand forms and their order of accesses ----

struct MemCase {
    // A zero addr or check_addr turns off that store or check, so address 0 cannot be used in a
    // row. Register numbers run D0 to D7 and then A0 to A7: 8 is A0 and 15 is A7.
    const char* what;
    std::array<uint16_t, 3> code;
    uint32_t d0, d1, a0, a1, a2, a7;
    uint32_t addr, value; // memory set before
    uint32_t check_addr, want; // long at check_addr after (0: none)
    int check_reg; // register index 0-15 checked (-1: none)
    uint32_t want_reg, cycles;
};
constexpr std::array mem_cases = {
    MemCase{"ADD.L D0,-(A0)", {0xD1A0}, 5, 0, 0x1000, 0, 0, stack_at, 0xFFC, 7, 0xFFC, 12, 8, 0xFFC, 22},
    MemCase{"ADD.B D0,-(A7)", {0xD127}, 1, 0, 0, 0, 0, 0x2000, 0x1FFE, 0x41000000, 0x1FFE, 0x42000000, 15, 0x1FFE, 14},
    MemCase{"SUB.B (A7)+,D0", {0x901F}, 0x10, 0, 0, 0, 0, 0x2000, 0x2000, 0x01000000, 0, 0, 15, 0x2002, 8},
    MemCase{"ADDX.B -(A7),-(A7)",
            {0xDF0F},
            0,
            0,
            0,
            0,
            0,
            0x1000,
            0xFFC,
            0x02000300,
            0xFFC,
            0x05000300,
            15,
            0xFFC,
            18},
    MemCase{"ADDX.L -(A0),-(A0)", {0xD188}, 0, 0, 0x7000, 0, 0, stack_at, 0x6FF8, 0x10, 0x6FF8, 0x10, 8, 0x6FF8, 30},
    MemCase{"ADDA.W (A1)+,A1", {0xD2D9}, 0, 0, 0, 0x6000, 0, stack_at, 0x6000, 0x00100000, 0, 0, 9, 0x6012, 12},
    MemCase{"SUBA.W D0,A1", {0x92C0}, 0xFFFF, 0, 0, 0x5000, 0, stack_at, 0, 0, 0, 0, 9, 0x5001, 8},
    MemCase{"ADDA.W #$8000,A0", {0xD0FC, 0x8000}, 0, 0, 0x10000, 0, 0, stack_at, 0, 0, 0, 0, 8, 0x8000, 12},
    MemCase{"SUB.W -1024(A0),D0",
            {0x9068, 0xFC00},
            0x100,
            0,
            0xFF000600,
            0,
            0,
            stack_at,
            0x200,
            0x00010000,
            0,
            0,
            0,
            0xFF,
            12},
    MemCase{"ADD.L D0,(-2,A1,A2.L)",
            {0xD1B1, 0xA8FE},
            1,
            0,
            0,
            0x3000,
            0x10,
            stack_at,
            0x300E,
            41,
            0x300E,
            42,
            -1,
            0,
            26},
    MemCase{"EOR.B D1,-(A7)",
            {0xB327},
            0,
            0xFF,
            0,
            0,
            0,
            0x5000,
            0x4FFE,
            0x0F000000,
            0x4FFE,
            0xF0000000,
            15,
            0x4FFE,
            14},
    MemCase{"CMPM.B (A7)+,(A7)+", {0xBF0F}, 0, 0, 0, 0, 0, 0x5000, 0, 0, 0, 0, 15, 0x5004, 12},
    MemCase{"CMPM.L (A0)+,(A0)+", {0xB188}, 0, 0, 0x4000, 0, 0, stack_at, 0x4000, 0, 0, 0, 8, 0x4008, 20},
};

TEST_F(L9BD, MemoryFormsAndRegisterSteps) {
    for (const auto& c : mem_cases) {
        place(code_at, {c.code[0], c.code[1], c.code[2]});
        D(0) = c.d0;
        D(1) = c.d1;
        A(0) = c.a0;
        A(1) = c.a1;
        A(2) = c.a2;
        A(7) = c.a7;
        set_ccr(0);
        if (c.addr) put_long(c.addr, c.value);
        EXPECT_EQ(step(), c.cycles) << c.what;
        if (c.check_addr) {
            EXPECT_EQ(get_long(c.check_addr), c.want) << c.what;
        }
        if (c.check_reg >= 0) {
            EXPECT_EQ(regs.registers[c.check_reg] & (c.check_reg == 0 ? 0xFFFF : ~0u), c.want_reg) << c.what;
        }
    }
}

// Bank accesses in order, on a tracing page: read-modify-write, source before destination,
// Scc writes without reading, compares never write, BSR pushes one long.
TEST_F(L9BD, AccessOrder) {
    using rig::Access;
    struct Case {
        const char* what;
        uint16_t op;
        std::vector<Access> want;
    };
    // With D1 = 1 and 0x1234 stored at 0x50040, ADD.W writes 0x1235, and EOR.L reads the long
    // 0x12340000 in one access. SUBX reads its source at 0x5003E before the destination at
    // 0x5001E.
    const std::array<Case, 6> cases = {{
        {"SNE (A0)", 0x56D0, {{'w', 1, 0x50000, 0xFF}}},
        {"ADD.W D1,(A2)", 0xD352, {{'r', 2, 0x50040, 0x1234}, {'w', 2, 0x50040, 0x1235}}},
        {"SUBX.W -(A2),-(A1)", 0x934A, {{'r', 2, 0x5003E, 0}, {'r', 2, 0x5001E, 0}, {'w', 2, 0x5001E, 0}}},
        {"CMPM.W (A0)+,(A1)+", 0xB348, {{'r', 2, 0x50000, 0}, {'r', 2, 0x50020, 0}}},
        {"EOR.L D1,(A2)", 0xB392, {{'r', 4, 0x50040, 0x12340000}, {'w', 4, 0x50040, 0x12340001}}},
        {"BSR.B", 0x6110, {{'w', 4, 0x50FFC, code_at + 2}}},
    }};
    for (const auto& c : cases) {
        // Each case starts from a fresh rig, because an earlier one may have written to 0x50040;
        // the page must then be mapped and filled again.
        rig::reset();
        rig::map(5, 1, rig::Kind::trace);
        rig::poke_word(0x50040, 0x1234);
        place(code_at, {c.op});
        A(0) = 0x50000;
        A(1) = 0x50020;
        A(2) = 0x50040;
        A(7) = 0x51000;
        D(1) = 1;
        set_ccr(0);
        rig::log.clear();
        step();
        EXPECT_EQ(rig::log, c.want) << c.what;
    }
}

// PC-relative index, CMPA's 32-bit compare and the compare order of CMPM.
TEST_F(L9BD, CompareForms) {
    // SUB.W (6,PC,D1.W),D0 at 0x12200, D1 = 0xFFFF0004: reads 0x1220C
    place(0x12200, {0x907B, 0x1006});
    put_word(0x1220C, 0x0001);
    D(0) = 0x8000;
    D(1) = 0xFFFF0004;
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(D(0), 0x7FFFu);
    EXPECT_EQ(ccr(), V);
    // CMPA.W D0,A0 and CMPA.L D0,A0 with both 0x8000
    for (uint16_t op : {0xB0C0, 0xB1C0}) {
        place(code_at, {op});
        D(0) = A(0) = 0x8000;
        set_ccr(X);
        EXPECT_EQ(step(), 6u);
        EXPECT_EQ(ccr(), op == 0xB0C0 ? (X | C) : (X | Z));
    }
    // CMPM.L (A0)+,(A0)+: the later long is the destination: 5 - 3, no borrow
    place(code_at, {0xB188});
    set_ccr(0);
    A(0) = 0x4000;
    put_long(0x4000, 3);
    put_long(0x4004, 5);
    step();
    EXPECT_EQ(ccr(), 0u);
}

// ---- never-installed lists ----

TEST_F(L9BD, FullFormatAndPrefetchForms) {
    // 68020 list: SUB.W (2,A1,D3.W*4),D1 reads with the scale; brief list ignores it
    for (int list : {2, 4}) {
        use_list(list);
        // Extension 0x3402 is D3.W with scale 4 and displacement 2. With the scale the address is
        // 0x20000 + 0x40 + 2, without it 0x20000 + 0x10 + 2; the different words stored there tell
        // which was read.
        place(code_at, {0x9271, 0x3402});
        A(1) = 0x20000;
        D(3) = 0x10;
        put_word(0x20042, 1);
        put_word(0x20012, 2);
        D(1) = 10;
        EXPECT_EQ(step(), 14u);
        EXPECT_EQ(D(1), list == 2 ? 9u : 8u);
        EXPECT_EQ(pc(), code_at + 4);
    }
    // Prefetch list: odd word operand raises the address error before anything is written
    use_list(5);
    struct Case {
        uint16_t op;
        uint32_t a0, a1, a2, a3, cycles, fault, stacked;
    };
    constexpr std::array cases = {
        Case{0xD150, 0xFF001001, 0, 0, 0, 12, 0xFF001001, code_at + 2}, // ADD.W D0,(A0)
        Case{0x92A3, 0, 0, 0, 0x3001, 16, 0x2FFD, code_at + 2}, // SUB.L -(A3),D1
        Case{0xD549, 0, 0x2000, 0x3001, 0, 18, 0x2FFF, code_at + 2}, // ADDX.W -(A1),-(A2)
        Case{0xB348, 0x2000, 0x3001, 0, 0, 12, 0x3001, code_at + 2}, // CMPM.W (A0)+,(A1)+
        Case{0xD110, 0x2001, 0, 0, 0, 12, 0, 0}, // ADD.B D0,(A0): no test
    };
    for (const auto& c : cases) {
        place(code_at, {c.op});
        A(7) = stack_at;
        A(0) = c.a0;
        A(1) = c.a1;
        A(2) = c.a2;
        A(3) = c.a3;
        D(0) = 0x1111;
        set_ccr(0);
        EXPECT_EQ(step(), c.cycles) << std::hex << c.op;
        if (!c.fault) continue;
        EXPECT_EQ(pc(), vec(3)) << std::hex << c.op;
        // The address error frame has the fault address 2 bytes above A7 and the PC 10 bytes
        // above. 0xFF001001 comes back with its top byte intact.
        EXPECT_EQ(get_long(A(7) + 2), c.fault) << std::hex << c.op;
        EXPECT_EQ(get_long(A(7) + 10), c.stacked) << std::hex << c.op;
        EXPECT_EQ(ccr(), 0u);
        // The faulting operand's register is not stepped; a source read before the fault is.
        const uint32_t want_a[4] = {c.op == 0xB348 ? 0x2002u : c.a0, c.op == 0xD549 ? 0x1FFEu : c.a1, c.a2, c.a3};
        // ADDX.W has already read its source at 0x1FFE, so A1 ends there while A2 stays at 0x3001.
        for (int n = 0; n < 4; n++) {
            EXPECT_EQ(A(n), want_a[n]) << std::hex << c.op << " A" << n;
        }
    }
}

// ---- self-checking programs ----

// 128-bit addition with ADDX.L -(Ay),-(Ax) and DBF, checked by CMPM, undone by SUBX; then a sum
// that wraps to zero keeps Z set through the whole chain.
TEST_F(L9BD, MultiPrecisionProgram) {
    if (!rig::have_assembler()) GTEST_SKIP() << "no m68k cross assembler";
    const uint32_t a[4] = {0x89ABCDEF, 0xFFFFFFFF, 0xFFFFFFFF, 0x80000001};
    const uint32_t b[4] = {0x76543200, 0x00000000, 0x00000001, 0x7FFFFFFF};
    uint32_t sum[4], neg[4];
    uint64_t carry = 0, borrow = 0;
    // Word 0 is the most significant, so the loop runs from index 3 down. 0x80000001 + 0x7FFFFFFF
    // leaves 0 and carries 1, and the carry runs through to word 0 but not out of it.
    for (int i = 3; i >= 0; i--) {
        const uint64_t t = uint64_t(a[i]) + b[i] + carry;
        sum[i] = uint32_t(t);
        carry = t >> 32;
        const int64_t u = 0 - int64_t(a[i]) - int64_t(borrow);
        neg[i] = uint32_t(u);
        borrow = u < 0;
    }
    std::ostringstream data;
    data << std::hex;
    // This order must match the four getline calls below, which hand the lines to va, vb, vs and
    // vn.
    const uint32_t* arrays[] = {a, b, sum, neg};
    for (const uint32_t* arr : arrays) {
        data << "        .long ";
        for (int i = 0; i < 4; i++) data << "0x" << arr[i] << (i < 3 ? "," : "\n");
    }
    // The loops hold together because DBF and the address arithmetic leave the flags alone, so X
    // passes from one ADDX or SUBX to the next; add.l %d6,%d6 with D6 = 0 starts each chain with X
    // = 0 and Z = 1. A count of 3 in D7 gives four passes. The .short and .long pairs are ADDA.L
    // #imm, and the added 0x1000 makes the addresses right only for a program placed at 0x1000.
    // The sum overwrites vb, and CMPM then leaves A1 at vb + 16, ready for SUBX.
    const std::string src = R"(
start:  moveq   #0,%d0
        suba.l  %a0,%a0
        suba.l  %a1,%a1
        .short  0xD1FC
        .long   va+16-start+0x1000
        .short  0xD3FC
        .long   vb+16-start+0x1000
        moveq   #3,%d7
        moveq   #0,%d6
        add.l   %d6,%d6         | X = 0, Z = 1
1:      addx.l  -(%a0),-(%a1)
        dbf     %d7,1b
        bcs.s   fail1           | no carry out of 128 bits
        suba.l  %a2,%a2
        .short  0xD5FC
        .long   vs-start+0x1000
        moveq   #3,%d7
2:      cmpm.l  (%a1)+,(%a2)+
        bne.s   fail2
        dbf     %d7,2b
        suba.l  %a0,%a0
        .short  0xD1FC
        .long   va+16-start+0x1000
        moveq   #3,%d7
        add.l   %d6,%d6
3:      subx.l  -(%a0),-(%a1)   | b = (a + b) - a
        dbf     %d7,3b
        beq.s   fail3           | b is not zero, so Z was cleared
        .short  0xD1FC          | a0 = va + 16 again (it was moved to va)
        .long   16
        suba.l  %a1,%a1
        .short  0xD3FC
        .long   vn+16-start+0x1000
        moveq   #3,%d7
        add.l   %d6,%d6
4:      addx.l  -(%a0),-(%a1)   | -a + a = 0 modulo 2^128
        dbf     %d7,4b
        bne.s   fail4
        bcc.s   fail4
        bra.s   .
fail1:  moveq   #1,%d0
        bra.s   .
fail2:  moveq   #2,%d0
        bra.s   .
fail3:  moveq   #3,%d0
        bra.s   .
fail4:  moveq   #4,%d0
        bra.s   .
        .even
)";
    std::istringstream lines(data.str());
    std::string la, lb, ls, ln;
    std::getline(lines, la);
    std::getline(lines, lb);
    std::getline(lines, ls);
    std::getline(lines, ln);
    const std::string program = src + "va:\n" + la + "\nvb:\n" + lb + "\nvs:\n" + ls + "\nvn:\n" + ln + "\n";
    ASSERT_TRUE(rig::load_asm(code_at, program));
    ASSERT_TRUE(run_to_halt());
    // The failure branches put 1 to 4 in D0, so 0 means that the four stages passed and another
    // number names the one that did not.
    EXPECT_EQ(D(0), 0u);
}

uint16_t crc16_ccitt(const char* s) {
    uint32_t crc = 0xFFFF;
    for (; *s; s++) {
        crc ^= uint32_t(uint8_t(*s)) << 8;
        for (int i = 0; i < 8; i++) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return uint16_t(crc);
}

// CRC-16/CCITT with ADD.W as the shift, BCC on the carry, EOR with the polynomial and DBF loops.
TEST_F(L9BD, Crc16Program) {
    if (!rig::have_assembler()) GTEST_SKIP() << "no m68k cross assembler";
    // ADD.W of a register to itself shifts bit 15 into the carry, which is the crc & 0x8000 test
    // of the host function. Eight doublings move the byte in D4 to the upper half of the word
    // before EOR.W, and D5 = 8 gives nine passes because DBF ends at -1.
    ASSERT_TRUE(rig::load_asm(code_at, R"(
start:  suba.l  %a0,%a0
        .short  0xD1FC
        .long   msg-start+0x1000
        moveq   #-1,%d1         | crc = 0xffff
        moveq   #0,%d2
        .short  0xD47C          | add.w #0x1021,%d2
        .short  0x1021
        moveq   #8,%d5          | nine bytes
byte:   moveq   #0,%d4
        add.b   (%a0)+,%d4
        moveq   #7,%d3
shl:    add.w   %d4,%d4
        dbf     %d3,shl
        eor.w   %d4,%d1
        moveq   #7,%d3
bit:    add.w   %d1,%d1
        bcc.s   1f
        eor.w   %d2,%d1
1:      dbf     %d3,bit
        dbf     %d5,byte
        bra.s   .
msg:    .ascii  "123456789"
)"));
    ASSERT_TRUE(run_to_halt());
    EXPECT_EQ(D(1) & 0xFFFF, crc16_ccitt("123456789"));
    // The constant guards against an error shared by the program and crc16_ccitt.
    EXPECT_EQ(D(1) & 0xFFFF, 0x29B1u);
}

} // namespace
