// Line 4 in the installed 68000 list: the counts and lengths of every member table, the
// single-operand operations and their flags, and the status-register moves.
#include <array>

#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

using Line4 = Rig;

// One member: opcode, extension words, count, and whether the program counter ends behind the
// instruction (false for jumps, traps and returns, which are checked elsewhere).
struct Member {
    uint16_t op;
    int words;
    uint32_t cycles;
};

// Mode parts of the data-alterable members and their extension words.
constexpr std::array<uint16_t, 8> alt_parts = {0x00, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38, 0x39};
constexpr std::array<int, 8> alt_words = {0, 0, 0, 0, 1, 1, 1, 2};

std::vector<Member> members() {
    std::vector<Member> m;
    // NEGX, CLR, NEG, NOT: .B and .W, then .L.
    constexpr uint32_t unary_bw[8] = {4, 12, 12, 14, 16, 18, 16, 20};
    constexpr uint32_t unary_l[8] = {6, 20, 20, 22, 24, 26, 24, 28};
    for (uint16_t base : {0x4000, 0x4200, 0x4400, 0x4600})
        for (int i = 0; i < 8; i++) {
            m.push_back({uint16_t(base + alt_parts[i]), alt_words[i], unary_bw[i]});
            m.push_back({uint16_t(base + 0x40 + alt_parts[i]), alt_words[i], unary_bw[i]});
            m.push_back({uint16_t(base + 0x80 + alt_parts[i]), alt_words[i], unary_l[i]});
        }
    // NBCD, TAS, MOVE from SR.
    constexpr uint32_t nbcd[8] = {6, 12, 12, 14, 16, 18, 16, 20};
    constexpr uint32_t tas[8] = {4, 14, 14, 16, 18, 20, 18, 22};
    for (int i = 0; i < 8; i++) {
        m.push_back({uint16_t(0x4800 + alt_parts[i]), alt_words[i], nbcd[i]});
        m.push_back({uint16_t(0x4AC0 + alt_parts[i]), alt_words[i], tas[i]});
        m.push_back({uint16_t(0x40C0 + alt_parts[i]), alt_words[i], nbcd[i]});
    }
    // TST: .B/.W and .L; An only for .W and .L; #imm has one word for .B/.W, two for .L.
    constexpr std::array<uint16_t, 12> tst_parts = {0x00, 0x08, 0x10, 0x18, 0x20, 0x28,
                                                    0x30, 0x38, 0x39, 0x3A, 0x3B, 0x3C};
    constexpr int tst_words[12] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 1, 1, 1};
    constexpr uint32_t tst_bw[12] = {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
    constexpr uint32_t tst_l[12] = {4, 4, 12, 12, 14, 16, 18, 16, 20, 16, 18, 12};
    for (int i = 0; i < 12; i++) {
        if (i != 1) m.push_back({uint16_t(0x4A00 + tst_parts[i]), tst_words[i], tst_bw[i]});
        m.push_back({uint16_t(0x4A40 + tst_parts[i]), tst_words[i], tst_bw[i]});
        m.push_back({uint16_t(0x4A80 + tst_parts[i]), tst_words[i] + (i == 11), tst_l[i]});
    }
    // MOVE to CCR and MOVE to SR (the SR forms write back the rig's supervisor sr below).
    constexpr uint32_t to_sr[12] = {12, 0, 16, 16, 18, 20, 22, 20, 24, 20, 22, 16};
    for (int i = 0; i < 12; i++) {
        if (i == 1) continue;
        m.push_back({uint16_t(0x44C0 + tst_parts[i]), tst_words[i], to_sr[i]});
        m.push_back({uint16_t(0x46C0 + tst_parts[i]), tst_words[i], to_sr[i]});
    }
    // CHK.W and CHK.L on D2 (bound 0, D2 = 0: no trap).
    constexpr uint32_t chk_w[12] = {10, 0, 14, 14, 16, 18, 20, 18, 22, 18, 20, 14};
    constexpr uint32_t chk_l[12] = {10, 0, 18, 18, 20, 22, 24, 22, 26, 22, 24, 18};
    for (int i = 0; i < 12; i++) {
        if (i == 1) continue;
        m.push_back({uint16_t(0x4580 + tst_parts[i]), tst_words[i], chk_w[i]});
        m.push_back({uint16_t(0x4500 + tst_parts[i]), tst_words[i] + (i == 11), chk_l[i]});
    }
    // LEA (to A2) and PEA over the control modes.
    constexpr std::array<uint16_t, 7> ctl_parts = {0x10, 0x28, 0x30, 0x38, 0x39, 0x3A, 0x3B};
    constexpr int ctl_words[7] = {0, 1, 1, 1, 2, 1, 1};
    constexpr uint32_t lea[7] = {4, 8, 12, 8, 12, 8, 12};
    constexpr uint32_t pea[7] = {12, 16, 20, 16, 20, 16, 20};
    for (int i = 0; i < 7; i++) {
        m.push_back({uint16_t(0x45C0 + ctl_parts[i]), ctl_words[i], lea[i]});
        m.push_back({uint16_t(0x4840 + ctl_parts[i]), ctl_words[i], pea[i]});
    }
    // SWAP, EXT.W, EXT.L, EXT.B; LINK, UNLK, MOVE USP both ways, RESET, NOP.
    for (uint16_t op : {0x4840, 0x4880, 0x48C0, 0x49C0}) m.push_back({op, 0, 4});
    m.push_back({0x4E50, 1, 18});
    m.push_back({0x4E58, 0, 12});
    m.push_back({0x4E60, 0, 4});
    m.push_back({0x4E68, 0, 4});
    m.push_back({0x4E70, 0, 132});
    m.push_back({0x4E71, 0, 4});
    m.push_back({0x4E76, 0, 4}); // TRAPV with V clear
    return m;
}

TEST_F(Line4, MemberCountsAndLengths) {
    for (const Member& mb : members()) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << mb.op);
        rig::reset();
        for (int r = 8; r < 15; r++) regs.registers[r] = 0x3000;
        regs.usp = 0x3000;
        MakeSR(); // MOVE to SR loads the rig's own status word (#0 is read from zeroed memory)
        rig::poke_word(0x3000, regs.sr);
        std::vector<uint16_t> w(1 + static_cast<size_t>(mb.words), 0);
        w[0] = mb.op;
        if ((mb.op & 0xFFC0) == 0x46C0 && (mb.op & 0x3F) == 0x3C) w[1] = regs.sr;
        code(w);
        EXPECT_EQ(rig::step(), mb.cycles);
        EXPECT_EQ(rig::pc(), code_at + 2 + 2u * static_cast<uint32_t>(mb.words));
        EXPECT_EQ(rig::vector_taken(), -1);
    }
}

// Members with an indexed operand are the brief-format _3_ handlers; MOVE from SR and RTE are
// the 68000 list's own _4_ handlers; the rest are _0_.
TEST_F(Line4, ListFormsOfTheMembers) {
    struct Case {
        uint16_t op;
        int form;
    };
    static constexpr std::array cases = {
        Case{0x40B0, 3}, Case{0x4468, 0}, Case{0x4A7B, 3}, Case{0x40C0, 4}, Case{0x40F0, 4},
        Case{0x4E73, 4}, Case{0x4CFB, 3}, Case{0x48F0, 3}, Case{0x41FB, 3}, Case{0x4EB0, 3},
        Case{0x4E75, 0}, Case{0x46FC, 0}, Case{0x41B0, 3}, Case{0x4E74, 0}, Case{0x49C0, 0},
    };
    for (const Case& c : cases) {
        const handler_info* info = info_at(c.op);
        ASSERT_NE(info, nullptr) << std::hex << c.op;
        EXPECT_EQ(info->form, c.form) << info->name;
        EXPECT_FALSE(info->placeholder) << info->name;
    }
    // Opcodes of line 4 that only the higher lists know stay illegal here.
    for (uint16_t op : {0x4AFC, 0x4C3C, 0x4C40, 0x4808, 0x4848, 0x42C0, 0x4E7A, 0x4E7B})
        EXPECT_EQ(cpufunctbl[op], op_illg_1) << std::hex << op;
}

// JMP and JSR over the control modes: count, target and (JSR) the pushed return address, which
// gives the length.
TEST_F(Line4, JumpCounts) {
    struct Mode {
        uint16_t part;
        int words;
        uint32_t jmp, jsr, target; // target with A1 = 0x3000 and zero extension words
    };
    static constexpr std::array modes = {
        Mode{0x11, 0, 8, 16, 0x3000},       Mode{0x29, 1, 10, 18, 0x3000}, Mode{0x31, 1, 14, 22, 0x3000},
        Mode{0x38, 1, 10, 18, 0},           Mode{0x39, 2, 12, 20, 0},      Mode{0x3A, 1, 10, 18, code_at + 2},
        Mode{0x3B, 1, 14, 22, code_at + 2},
    };
    for (const Mode& m : modes) {
        for (bool jsr : {false, true}) {
            rig::reset();
            A(1) = 0x3000;
            std::vector<uint16_t> w(1 + static_cast<size_t>(m.words), 0);
            w[0] = static_cast<uint16_t>((jsr ? 0x4E80 : 0x4EC0) + m.part);
            code(w);
            EXPECT_EQ(rig::step(), jsr ? m.jsr : m.jmp) << std::hex << w[0];
            EXPECT_EQ(rig::pc(), m.target) << std::hex << w[0];
            if (jsr) {
                EXPECT_EQ(A(7), rig::ssp - 4);
                EXPECT_EQ(rig::peek_long(A(7)), code_at + 2 + 2u * static_cast<uint32_t>(m.words));
            }
        }
    }
}

// NEGX, NEG, NOT, NBCD, TST, TAS, CLR, SWAP and EXT on D0 against their expected results.
TEST_F(Line4, SingleOperandResultsAndFlags) {
    struct Case {
        const char* what;
        uint16_t op;
        uint32_t d0, ccr_in, d0_out, ccr_out;
    };
    static constexpr std::array cases = {
        Case{"NEGX.B 0, X=1", 0x4000, 0x00, X | Z, 0xFF, X | N | C},
        Case{"NEGX.B 0, X=0, Z kept set", 0x4000, 0x00, Z, 0x00, Z},
        Case{"NEGX.B 0, X=0, Z kept clear", 0x4000, 0x00, 0, 0x00, 0},
        Case{"NEGX.W $8000", 0x4040, 0xAAAA8000, Z, 0xAAAA8000, X | N | V | C},
        Case{"NEGX.L 1, X=1", 0x4080, 0x00000001, X, 0xFFFFFFFE, X | N | C},
        Case{"NEG.B $80", 0x4400, 0x12345680, 0, 0x12345680, X | N | V | C},
        Case{"NEG.W 0", 0x4440, 0xFFFF0000, X | C, 0xFFFF0000, Z},
        Case{"NEG.L $80000000", 0x4480, 0x80000000, 0, 0x80000000, X | N | V | C},
        Case{"NEG.L 1", 0x4480, 1, 0, 0xFFFFFFFF, X | N | C},
        Case{"NOT.L -1, X kept", 0x4680, 0xFFFFFFFF, X | N | V | C, 0, X | Z},
        Case{"NOT.B $0F", 0x4600, 0xAAAAAA0F, 0, 0xAAAAAAF0, N},
        Case{"NBCD $00, X=0", 0x4800, 0x00, Z, 0x00, Z},
        Case{"NBCD $01", 0x4800, 0x01, Z, 0x99, X | N | C},
        Case{"NBCD $10", 0x4800, 0x10, 0, 0x90, X | N | C},
        Case{"NBCD $99", 0x4800, 0x99, Z, 0x01, X | C},
        Case{"NBCD $00, X=1", 0x4800, 0x00, X | Z, 0x99, X | N | C},
        Case{"NBCD $9A", 0x4800, 0x9A, Z, 0x00, X | Z | C},
        Case{"NBCD keeps V", 0x4800, 0x00, V, 0x00, V},
        Case{"TST.W $8000", 0x4A40, 0x00018000, X | V | C, 0x00018000, X | N},
        Case{"TST.L 0", 0x4A80, 0, N, 0, Z},
        Case{"TAS 0", 0x4AC0, 0x00, 0, 0x80, Z},
        Case{"TAS $80", 0x4AC0, 0x80, 0, 0x80, N},
        Case{"CLR.W", 0x4240, 0x12345678, X | N | V | C, 0x12340000, X | Z},
        Case{"CLR.B", 0x4200, 0x12345678, 0, 0x12345600, Z},
        Case{"CLR.L", 0x4280, 0x12345678, 0, 0, Z},
        Case{"SWAP $8000", 0x4840, 0x00008000, Z | V | C, 0x80000000, N},
        Case{"SWAP 0", 0x4840, 0, 0, 0, Z},
        Case{"EXT.W $80", 0x4880, 0x12340080, 0, 0x1234FF80, N},
        Case{"EXT.W $00", 0x4880, 0x1234FF00, N, 0x12340000, Z},
        Case{"EXT.L $7FFF", 0x48C0, 0xFFFF7FFF, 0, 0x00007FFF, 0},
        Case{"EXT.B $80", 0x49C0, 0x00000080, 0, 0xFFFFFF80, N},
    };
    for (const Case& c : cases) {
        rig::reset();
        D(0) = c.d0;
        set_ccr(c.ccr_in);
        code({c.op});
        rig::step();
        EXPECT_EQ(D(0), c.d0_out) << c.what;
        EXPECT_EQ(ccr(), c.ccr_out) << c.what;
    }
}

// NEG and NEGX over many values against 64-bit references.
TEST_F(Line4, NegAndNegxMatchAWideReference) {
    constexpr uint32_t values[] = {0,      1,      2,          0x7F,       0x80,       0xFF,       0x7FFF,
                                   0x8000, 0xFFFF, 0x12345678, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x00010000};
    for (int sz = 0; sz < 3; sz++) {
        const int bits = 8 << sz;
        const uint64_t m = (uint64_t(1) << bits) - 1;
        for (uint32_t v : values)
            for (uint32_t x = 0; x < 2; x++) {
                const uint64_t s = v & m;
                const int64_t ss = static_cast<int64_t>(s << (64 - bits)) >> (64 - bits);
                const int64_t full = -ss - static_cast<int64_t>(x);
                const uint64_t r = static_cast<uint64_t>(full) & m;
                const int64_t rs = static_cast<int64_t>(r << (64 - bits)) >> (64 - bits);
                const uint32_t want_c = (s + x) != 0; // a borrow out of 0 - s - x
                const uint32_t want_v = rs != full;
                const uint32_t want_n = rs < 0;
                rig::reset();
                D(0) = v;
                set_ccr(x ? X | Z : Z);
                code({static_cast<uint16_t>(0x4000 | (sz << 6))}); // NEGX
                rig::step();
                EXPECT_EQ(D(0) & m, r) << bits << " " << v << " " << x;
                EXPECT_EQ(ccr(), (want_c ? X | C : 0) | (want_v ? V : 0) | (want_n ? N : 0) | (r ? 0 : Z))
                    << "NEGX." << bits << " of " << std::hex << v << " X=" << x;
                if (x) continue;
                rig::reset();
                D(0) = v;
                code({static_cast<uint16_t>(0x4400 | (sz << 6))}); // NEG
                rig::step();
                EXPECT_EQ(ccr(), (want_c ? X | C : 0) | (want_v ? V : 0) | (want_n ? N : 0) | (r ? 0 : Z))
                    << "NEG." << bits << " of " << std::hex << v;
            }
    }
}

// Data accesses on the tracing bank: CLR never reads, read-modify-write reads once and writes
// once at the same address, TST only reads, MOVE from SR only writes.
TEST_F(Line4, AccessPatternsOnTheTracingBank) {
    struct Case {
        const char* what;
        uint16_t op;
        std::array<rig::Access, 2> acc;
        uint32_t a0_after;
    };
    static constexpr std::array cases = {
        Case{"CLR.L (A0)", 0x4290, {{{'w', 4, 0x3000, 0}, {}}}, 0x3000},
        Case{"CLR.W -(A0)", 0x4260, {{{'w', 2, 0x2FFE, 0}, {}}}, 0x2FFE},
        Case{"NEG.W (A0)+", 0x4458, {{{'r', 2, 0x3000, 0x0001}, {'w', 2, 0x3000, 0xFFFF}}}, 0x3002},
        Case{"NOT.B -(A0)", 0x4620, {{{'r', 1, 0x2FFF, 0}, {'w', 1, 0x2FFF, 0xFF}}}, 0x2FFF},
        Case{"TAS (A0)", 0x4AD0, {{{'r', 1, 0x3000, 0x00}, {'w', 1, 0x3000, 0x80}}}, 0x3000},
        Case{"NBCD (A0)+", 0x4818, {{{'r', 1, 0x3000, 0x00}, {'w', 1, 0x3000, 0x00}}}, 0x3001},
        Case{"TST.L (A0)+", 0x4A98, {{{'r', 4, 0x3000, 0x00010000}, {}}}, 0x3004},
        Case{"MOVE SR,(A0)", 0x40D0, {{{'w', 2, 0x3000, 0x2700}, {}}}, 0x3000},
        Case{"MOVE (A0)+,CCR", 0x44D8, {{{'r', 2, 0x3000, 0x0001}, {}}}, 0x3002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::reset();
        rig::map(0, 1, rig::Kind::trace);
        A(0) = 0x3000;
        rig::poke_long(0x3000, 0x00010000);
        code({c.op});
        rig::log.clear();
        rig::step();
        std::vector<rig::Access> want;
        for (const rig::Access& a : c.acc)
            if (a.op) want.push_back(a);
        EXPECT_EQ(rig::log, want);
        EXPECT_EQ(A(0), c.a0_after);
    }
}

// Effective addresses of line 4 (the first access on the tracing bank).
TEST_F(Line4, EffectiveAddresses) {
    struct Case {
        const char* what;
        std::array<uint16_t, 3> words;
        uint32_t a0, a7, d1, at;
        uint32_t a0_after, a7_after;
    };
    static constexpr std::array cases = {
        Case{"CLR.B (A7)+", {0x421F}, 0, 0x3000, 0, 0x3000, 0, 0x3002},
        Case{"CLR.B (A0)+", {0x4218}, 0x3000, 0x8000, 0, 0x3000, 0x3001, 0x8000},
        Case{"CLR.B -(A7)", {0x4227}, 0, 0x3000, 0, 0x2FFE, 0, 0x2FFE},
        Case{"TST.W 4(A0,D1.W), $18000", {0x4A70, 0x1004}, 0x20000, 0x8000, 0x00018000, 0x18004, 0x20000, 0x8000},
        Case{"TST.W 4(A0,D1.L), $18000", {0x4A70, 0x1804}, 0x20000, 0x8000, 0x00018000, 0x38004, 0x20000, 0x8000},
        Case{"TST.W scale bits ignored", {0x4A70, 0x1604}, 0x20000, 0x8000, 0x00018000, 0x18004, 0x20000, 0x8000},
        Case{"NOT.W $8000.W", {0x4678, 0x8000}, 0, 0x8000, 0, 0xFF8000, 0, 0x8000},
        Case{"NOT.B $12FF8001.L", {0x4639, 0x12FF, 0x8001}, 0, 0x8000, 0, 0xFF8001, 0, 0x8000},
        Case{"TST.W -2(PC)", {0x4A7A, 0xFFFE}, 0, 0x8000, 0, code_at, 0, 0x8000},
        Case{"TST.W (A0) odd", {0x4A50}, 0x3001, 0x8000, 0, 0x3001, 0x3001, 0x8000},
        Case{"TST.B -(A7)", {0x4A27}, 0, 0x3000, 0, 0x2FFE, 0, 0x2FFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::reset();
        rig::map(0, 256, rig::Kind::trace);
        A(0) = c.a0;
        A(7) = c.a7;
        D(1) = c.d1;
        code({c.words[0], c.words[1], c.words[2]});
        rig::log.clear();
        rig::step();
        ASSERT_FALSE(rig::log.empty());
        EXPECT_EQ(rig::log[0].addr, c.at);
        EXPECT_EQ(A(0), c.a0_after);
        EXPECT_EQ(A(7), c.a7_after);
        EXPECT_EQ(rig::vector_taken(), -1);
    }
    // TST.B #imm takes the low byte of its word.
    rig::reset();
    code({0x4A3C, 0x1280});
    rig::step();
    EXPECT_EQ(ccr(), N);
}

TEST_F(Line4, StatusRegisterMoves) {
    // MOVE from SR in user mode succeeds in the 68000 list and writes the low word of D0.
    user_mode();
    set_ccr(X | C);
    D(0) = 0xABCD0000;
    code({0x40C0});
    EXPECT_EQ(rig::step(), 6u);
    EXPECT_EQ(D(0), 0xABCD0711u);
    EXPECT_EQ(rig::vector_taken(), -1);

    // MOVE to CCR keeps the system byte; #$FF sets all five codes like #$1F.
    for (uint16_t imm : {0x001F, 0x00FF, 0xFF1F}) {
        rig::reset();
        code({0x44FC, imm});
        EXPECT_EQ(rig::step(), 16u);
        MakeSR();
        EXPECT_EQ(regs.sr, 0x271Fu) << imm;
    }

    // MOVE #$0700,SR enters user mode with mask 7; A7 becomes the user stack pointer.
    rig::reset();
    code({0x46FC, 0x0700});
    EXPECT_EQ(rig::step(), 16u);
    EXPECT_EQ(regs.supervisor, 0);
    EXPECT_EQ(regs.intmask, 7);
    EXPECT_EQ(A(7), rig::usp);
    EXPECT_EQ(regs.isp, rig::ssp);

    // MOVE (A7)+,SR pops from the supervisor stack; the stepped pointer is the one saved.
    rig::reset();
    rig::poke_word(rig::ssp, 0x0015);
    code({0x46DF});
    EXPECT_EQ(rig::step(), 16u);
    EXPECT_EQ(regs.supervisor, 0);
    EXPECT_EQ(ccr(), X | Z | C);
    EXPECT_EQ(regs.isp, rig::ssp + 2);
    EXPECT_EQ(A(7), rig::usp);

    // MOVE to SR with $FFFF reads back as $F71F.
    rig::reset();
    code({0x46FC, 0xFFFF});
    rig::step();
    MakeSR();
    EXPECT_EQ(regs.sr, 0xF71Fu); // bits 11 and 7-5 dropped
}

// MOVE to SR in user mode: exception 8 at its own address, nothing changed, normal count.
TEST_F(Line4, MoveToSrInUserModeIsRefused) {
    struct Case {
        uint16_t op, ext;
        uint32_t cycles;
    };
    static constexpr std::array cases = {Case{0x46C0, 0, 12}, Case{0x46D8, 0, 16}, Case{0x46FC, 0x2000, 16}};
    for (const Case& c : cases) {
        rig::reset();
        user_mode();
        A(0) = 0x3000;
        set_ccr(N | C);
        const uint32_t usp_a7 = A(7);
        code({c.op, c.ext});
        EXPECT_EQ(rig::step(), c.cycles);
        EXPECT_EQ(rig::vector_taken(), 8);
        EXPECT_EQ(rig::frame().pc, code_at);
        EXPECT_EQ(A(0), 0x3000u);
        EXPECT_EQ(regs.usp, usp_a7);
        EXPECT_EQ(ccr(), N | C);
    }
}

} // namespace
