// MOVE and MOVEA (opcode lines 1 to 3) on the handler rig: counts and lengths of every family,
// addressing, flags, access order, bus errors, and the forms of the never-installed lists.
#include <array>

#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

using Move = Rig;

// Source modes in the order of the count tables: bits 5-0 of the opcode (register 1 where the mode
// has one) and extension words for .B/.W and for .L.
struct SrcMode {
    uint16_t bits;
    int words_bw, words_l;
    bool indexed;
};
constexpr std::array src_modes = {
    SrcMode{0x01, 0, 0, false}, SrcMode{0x09, 0, 0, false}, SrcMode{0x11, 0, 0, false}, SrcMode{0x19, 0, 0, false},
    SrcMode{0x21, 0, 0, false}, SrcMode{0x29, 1, 1, false}, SrcMode{0x31, 1, 1, true},  SrcMode{0x38, 1, 1, false},
    SrcMode{0x39, 2, 2, false}, SrcMode{0x3A, 1, 1, false}, SrcMode{0x3B, 1, 1, true},  SrcMode{0x3C, 1, 2, false},
};
// Destination modes: bits 11-6 of the opcode (register 2), extension words.
struct DstMode {
    uint16_t bits;
    int words;
    bool indexed;
};
constexpr std::array dst_modes = {
    DstMode{0x0400, 0, false}, DstMode{0x0480, 0, false}, DstMode{0x04C0, 0, false}, DstMode{0x0500, 0, false},
    DstMode{0x0540, 1, false}, DstMode{0x0580, 1, true},  DstMode{0x01C0, 1, false}, DstMode{0x03C0, 2, false},
};

// Counts of the MOVE tables: rows Dn An (An) (An)+ -(An) d16(An) d8(An,Xn) abs.W abs.L d16(PC)
// d8(PC,Xn) #imm; columns Dn (An) (An)+ -(An) d16(An) d8(An,Xn) abs.W abs.L.
constexpr uint32_t move_bw[12][8] = {
    {4, 8, 8, 10, 12, 14, 12, 16},    {4, 8, 8, 10, 12, 14, 12, 16},    {8, 12, 12, 14, 16, 18, 16, 20},
    {8, 12, 12, 14, 16, 18, 16, 20},  {10, 14, 14, 16, 18, 20, 18, 22}, {12, 16, 16, 18, 20, 22, 20, 24},
    {14, 18, 18, 20, 22, 24, 22, 26}, {12, 16, 16, 18, 20, 22, 20, 24}, {16, 20, 20, 22, 24, 26, 24, 28},
    {12, 16, 16, 18, 20, 22, 20, 24}, {14, 18, 18, 20, 22, 24, 22, 26}, {8, 12, 12, 14, 16, 18, 16, 20},
};
constexpr uint32_t move_l[12][8] = {
    {4, 12, 12, 14, 16, 18, 16, 20},  {4, 12, 12, 14, 16, 18, 16, 20},  {12, 20, 20, 22, 24, 26, 24, 28},
    {12, 20, 20, 22, 24, 26, 24, 28}, {14, 22, 22, 24, 26, 28, 26, 30}, {16, 24, 24, 26, 28, 30, 28, 32},
    {18, 26, 26, 28, 30, 32, 30, 34}, {16, 24, 24, 26, 28, 30, 28, 32}, {20, 28, 28, 30, 32, 34, 32, 36},
    {16, 24, 24, 26, 28, 30, 28, 32}, {18, 26, 26, 28, 30, 32, 30, 34}, {12, 20, 20, 22, 24, 26, 24, 28},
};
constexpr uint32_t movea_w[12] = {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
constexpr uint32_t movea_l[12] = {4, 4, 12, 12, 14, 16, 18, 16, 20, 16, 18, 12};

// Runs one instruction at code_at with zero extension words; checks count, length and list form.
void expect_member(uint16_t opcode, int words, uint32_t cycles, bool indexed) {
    SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << opcode);
    std::vector<uint16_t> w(1 + static_cast<size_t>(words), 0);
    w[0] = opcode;
    regs.registers[9] = regs.registers[10] = 0x3000;
    Rig::code(w);
    EXPECT_EQ(rig::step(), cycles);
    EXPECT_EQ(rig::pc(), code_at + 2 + 2u * static_cast<uint32_t>(words));
    const handler_info* info = Rig::info_at(opcode);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->form, indexed ? 3 : 0);
}

TEST_F(Move, EveryFamilyHasItsCountLengthAndForm) {
    constexpr uint16_t line[3] = {0x1000, 0x3000, 0x2000}; // .B, .W, .L
    for (int sz = 0; sz < 3; sz++) {
        for (size_t s = 0; s < src_modes.size(); s++) {
            const SrcMode& sm = src_modes[s];
            if (sz == 0 && s == 1) continue; // no byte move from An
            const int sw = sz == 2 ? sm.words_l : sm.words_bw;
            for (size_t d = 0; d < dst_modes.size(); d++) {
                const uint32_t c = sz == 2 ? move_l[s][d] : move_bw[s][d];
                expect_member(static_cast<uint16_t>(line[sz] | dst_modes[d].bits | sm.bits), sw + dst_modes[d].words,
                              c, sm.indexed || dst_modes[d].indexed);
            }
            if (sz > 0) // MOVEA to A2
                expect_member(static_cast<uint16_t>(line[sz] | 0x0440 | sm.bits), sw,
                              sz == 2 ? movea_l[s] : movea_w[s], sm.indexed);
        }
    }
}

TEST_F(Move, NoPlaceholderInLinesOneToFour) {
    int count[5] = {};
    const handler_entry* list = handler_list(4);
    for (int i = 0; i < handler_list_length(4); i++) {
        const uint32_t line = list[i].opcode >> 12;
        if (line < 1 || line > 4) continue;
        const handler_info* info = find_handler_info(list[i].handler);
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->placeholder) << info->name;
        count[line]++;
    }
    EXPECT_EQ(count[1], 88);
    EXPECT_EQ(count[2], 108);
    EXPECT_EQ(count[3], 108);
    EXPECT_EQ(count[4], 272);
    // The never-installed lists carry real handlers for these lines too.
    for (int n : {0, 1, 2, 3, 5}) {
        const handler_entry* l = handler_list(n);
        for (int i = 0; i < handler_list_length(n); i++) {
            if ((l[i].opcode >> 12) < 1 || (l[i].opcode >> 12) > 4) continue;
            const handler_info* info = find_handler_info(l[i].handler);
            ASSERT_NE(info, nullptr);
            EXPECT_FALSE(info->placeholder) << info->name << " in list " << n;
        }
    }
}

// Flags of MOVE: N and Z from the value at its size, V = C = 0, X kept; Dn keeps its upper bits.
TEST_F(Move, FlagsAndPartialRegisterWrites) {
    struct Case {
        uint16_t op, imm_hi, imm_lo;
        uint32_t d0_before, d0_after, ccr_before, ccr_after;
    };
    static constexpr std::array cases = {
        Case{0x303C, 0x0000, 0, 0xABCD1234, 0xABCD0000, X | N | V | C, X | Z}, // MOVE.W #0,D0
        Case{0x103C, 0x1280, 0, 0x11111111, 0x11111180, Z, N}, // MOVE.B #$80 (high byte ignored)
        Case{0x203C, 0x8000, 0x0000, 0, 0x80000000, V | C, N}, // MOVE.L #$80000000
        Case{0x203C, 0x0000, 0x0000, 5, 0, N | V | C, Z}, // MOVE.L #0
        Case{0x303C, 0x7FFF, 0, 0xFFFF0000, 0xFFFF7FFF, X | Z, X}, // MOVE.W #$7FFF
    };
    for (const Case& c : cases) {
        rig::reset();
        D(0) = c.d0_before;
        set_ccr(c.ccr_before);
        code({c.op, c.imm_hi, c.imm_lo});
        rig::step();
        EXPECT_EQ(D(0), c.d0_after) << std::hex << c.op;
        EXPECT_EQ(ccr(), c.ccr_after) << std::hex << c.op;
    }
}

// Data accesses (on the tracing bank) of moves whose operands share or step a register.
TEST_F(Move, AccessOrderAndRegisterSteps) {
    struct Case {
        const char* what;
        uint16_t op;
        int reg; // address register set to `start`
        uint32_t start, end; // its value before and after
        std::array<rig::Access, 2> acc;
    };
    static constexpr std::array cases = {
        Case{"MOVE.W (A0)+,(A0)+", 0x30D8, 0, 0x3000, 0x3004, {{{'r', 2, 0x3000, 0}, {'w', 2, 0x3002, 0}}}},
        Case{"MOVE.W -(A0),-(A0)", 0x3120, 0, 0x3000, 0x2FFC, {{{'r', 2, 0x2FFE, 0}, {'w', 2, 0x2FFC, 0}}}},
        Case{"MOVE.W (A0)+,-(A0)", 0x3118, 0, 0x3000, 0x3000, {{{'r', 2, 0x3000, 0}, {'w', 2, 0x3000, 0}}}},
        Case{"MOVE.W -(A0),(A0)+", 0x30E0, 0, 0x3000, 0x3000, {{{'r', 2, 0x2FFE, 0}, {'w', 2, 0x2FFE, 0}}}},
        Case{"MOVE.B (A7)+,-(A7)", 0x1F1F, 7, 0x3000, 0x3000, {{{'r', 1, 0x3000, 0}, {'w', 1, 0x3000, 0}}}},
        Case{"MOVE.B (A6)+,-(A6)", 0x1D1E, 6, 0x3001, 0x3001, {{{'r', 1, 0x3001, 0}, {'w', 1, 0x3001, 0}}}},
        Case{"MOVE.L A0,-(A0)", 0x2108, 0, 0x3000, 0x2FFC, {{{'w', 4, 0x2FFC, 0x3000}, {}}}},
        Case{"MOVE.B D0,-(A7)", 0x1F00, 7, 0x3000, 0x2FFE, {{{'w', 1, 0x2FFE, 0}, {}}}},
        Case{"MOVE.B D0,-(A6)", 0x1D00, 6, 0x3000, 0x2FFF, {{{'w', 1, 0x2FFF, 0}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::reset();
        rig::map(0, 1, rig::Kind::trace);
        regs.registers[8 + c.reg] = c.start;
        code({c.op});
        rig::log.clear();
        rig::step();
        EXPECT_EQ(regs.registers[8 + c.reg], c.end);
        std::vector<rig::Access> want;
        for (const rig::Access& a : c.acc)
            if (a.op) want.push_back(a);
        EXPECT_EQ(rig::log, want);
    }
}

// Addresses of the twelve modes as MOVE forms them (source read recorded on the tracing bank).
TEST_F(Move, SourceAddresses) {
    struct Case {
        const char* what;
        std::array<uint16_t, 3> words;
        uint32_t a0, d1, read_at;
    };
    static constexpr std::array cases = {
        Case{"abs.W $8000", {0x3038, 0x8000}, 0, 0, 0xFF8000},
        Case{"abs.L $12345678", {0x3039, 0x1234, 0x5678}, 0, 0, 0x345678},
        Case{"abs.L $FF001000 (.L)", {0x2039, 0xFF00, 0x1000}, 0, 0, 0x001000},
        Case{"-$20(A0) below 0", {0x3028, 0xFFE0}, 0x10, 0, 0xFFFFF0},
        Case{"0(PC)", {0x303A, 0x0000}, 0, 0, code_at + 2},
        Case{"-2(A0,D1.L), D1 = $FFFF0010", {0x3030, 0x18FE}, 0x20000, 0xFFFF0010, 0x1000E},
        Case{"-2(A0,D1.W), D1 = $FFFF0010", {0x3030, 0x10FE}, 0x20000, 0xFFFF0010, 0x2000E},
        Case{"0(A0,D1.W), D1 = $1FFFE", {0x3030, 0x1000}, 0x20000, 0x1FFFE, 0x1FFFE},
        Case{"0(A0,D1.L), D1 = $1FFFE", {0x3030, 0x1800}, 0x20000, 0x1FFFE, 0x3FFFE},
        Case{"-128(A0,D1.W)", {0x3030, 0x1080}, 0x20000, 0, 0x1FF80},
        Case{"127(A0,D1.W)", {0x3030, 0x107F}, 0x20000, 0, 0x2007F},
        Case{"scale and bit 8 ignored", {0x3030, 0x1780}, 0x20000, 0, 0x1FF80},
        Case{"1(A0,D1.W) at the top", {0x3030, 0x1001}, 0xFFFFFF, 0, 0},
        Case{"-2(A0,D1.W) at 0", {0x3030, 0x10FE}, 0, 0, 0xFFFFFE},
        Case{"6(PC,D1.W)", {0x303B, 0x1006}, 0, 0, code_at + 8},
        Case{"odd (A0), no address error", {0x3010}, 0x3001, 0, 0x3001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::reset();
        rig::map(0, 256, rig::Kind::trace);
        A(0) = c.a0;
        D(1) = c.d1;
        code({c.words[0], c.words[1], c.words[2]});
        rig::log.clear();
        rig::step();
        ASSERT_FALSE(rig::log.empty());
        EXPECT_EQ(rig::log[0].op, 'r');
        EXPECT_EQ(rig::log[0].addr, c.read_at);
        EXPECT_EQ(rig::vector_taken(), -1);
    }
}

// Indexed destinations: where the index word lies behind the source's words, and the register
// values it sees.
TEST_F(Move, IndexedDestination) {
    struct Case {
        const char* what;
        std::array<uint16_t, 4> words;
        uint32_t a0, a7, write_at, length;
    };
    static constexpr std::array cases = {
        Case{"MOVE.B (A7)+,0(A7,D0.W)", {0x1F9F, 0x0000}, 0, 0x3000, 0x3002, 4},
        Case{"MOVE.L -(A0),0(A0,D0.W)", {0x21A0, 0x0000}, 0x3000, 0x8000, 0x2FFC, 4},
        Case{"MOVE.L #data,4(A0,D0.W)", {0x21BC, 0x1234, 0x5678, 0x0004}, 0x3000, 0x8000, 0x3004, 8},
        Case{"MOVE.B #data,4(A0,D0.W)", {0x11BC, 0xFF12, 0x0004}, 0x3000, 0x8000, 0x3004, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::reset();
        rig::map(0, 1, rig::Kind::trace);
        A(0) = c.a0;
        A(7) = c.a7;
        code({c.words[0], c.words[1], c.words[2], c.words[3]});
        rig::log.clear();
        rig::step();
        ASSERT_FALSE(rig::log.empty());
        EXPECT_EQ(rig::log.back().op, 'w');
        EXPECT_EQ(rig::log.back().addr, c.write_at);
        EXPECT_EQ(rig::pc(), code_at + c.length);
    }
    EXPECT_EQ(rig::log.back().value, 0x12u); // the byte immediate is the word's low byte
}

TEST_F(Move, MoveaSignExtendsAndKeepsFlags) {
    A(0) = 0x3000;
    set_ccr(X | N | Z | V | C);
    code({0x307C, 0x8000}); // MOVEA.W #$8000,A0
    EXPECT_EQ(rig::step(), 8u);
    EXPECT_EQ(A(0), 0xFFFF8000u);
    EXPECT_EQ(ccr(), X | N | Z | V | C);

    rig::poke_long(0x3000, 0x12345678);
    A(0) = 0x3000;
    code({0x2058}); // MOVEA.L (A0)+,A0: the long read replaces the stepped register
    rig::step();
    EXPECT_EQ(A(0), 0x12345678u);

    rig::poke_word(0x3010, 0x8001);
    A(0) = 0x3000;
    D(0) = 0x10;
    code({0x3070, 0x0000}); // MOVEA.W 0(A0,D0.W),A0
    EXPECT_EQ(rig::step(), 14u);
    EXPECT_EQ(A(0), 0xFFFF8001u);
}

TEST_F(Move, OddWordWriteGoesToTheBank) {
    D(0) = 0xBEEF;
    code({0x31C0, 0x0001}); // MOVE.W D0,$1.W
    rig::step();
    EXPECT_EQ(rig::peek_byte(1), 0xBEu);
    EXPECT_EQ(rig::peek_byte(2), 0xEFu);
    EXPECT_EQ(rig::vector_taken(), -1);
}

// A bus error in the source read does not stop the move: flags and the write still happen, then
// the bus-error handler runs with the move's own address stacked.
TEST_F(Move, BusErrorInTheMiddleCompletesTheMove) {
    rig::map(0x20, 1, rig::Kind::fault);
    A(0) = 0x200000;
    A(1) = 0x3000;
    rig::poke_word(0x3000, 0xFFFF);
    set_ccr(N);
    code({0x3290}); // MOVE.W (A0),(A1)
    EXPECT_EQ(rig::step(), 12u);
    EXPECT_EQ(rig::vector_taken(), 2);
    EXPECT_EQ(rig::peek_word(0x3000), 0u); // the faulting read gave 0 and was written
    EXPECT_EQ(ccr(), Z);
    const rig::Frame0 f = rig::frame0();
    EXPECT_EQ(f.pc, code_at);
    EXPECT_EQ(f.insn, 0x3290);
}

// The full-format twin of list 0: a full index word with a long base displacement; the
// destination's displacement follows those words.
TEST_F(Move, FullFormatTwinReadsTheDisplacementWords) {
    rig::reset(0);
    A(0) = 0x3000;
    A(1) = 0x4000;
    D(0) = 0;
    rig::poke_word(0x3100, 0x5A5A);
    code({0x3370, 0x0130, 0x0000, 0x0100, 0x0010}); // MOVE.W (bd.L,A0,D0.W),$10(A1)
    EXPECT_EQ(rig::step(), 22u);
    EXPECT_EQ(rig::pc(), code_at + 10);
    EXPECT_EQ(rig::peek_word(0x4010), 0x5A5Au);
    const handler_info* info = info_at(0x3370);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->form, 0);
}

// The prefetch list: odd word/long operands raise the address error before any change; the
// first extension word comes from prefetch.
TEST_F(Move, PrefetchTwins) {
    rig::reset(5);
    A(0) = 0x12003001;
    D(0) = 0x5555;
    code({0x2010}); // MOVE.L (A0),D0
    EXPECT_EQ(rig::step(), 12u);
    EXPECT_EQ(rig::vector_taken(), 3);
    EXPECT_EQ(D(0), 0x5555u);
    EXPECT_EQ(last_fault_for_exception_3, 0x12003001u);
    EXPECT_EQ(last_addr_for_exception_3, code_at + 2);
    EXPECT_EQ(last_op_for_exception_3 & 0xFFFF, 0x2010u);

    rig::reset(5);
    A(1) = 0x3000;
    A(2) = 0x4001;
    code({0x3519}); // MOVE.W (A1)+,-(A2): source read and stepped, destination faults
    EXPECT_EQ(rig::step(), 14u);
    EXPECT_EQ(A(1), 0x3002u);
    EXPECT_EQ(A(2), 0x4001u);
    EXPECT_EQ(last_fault_for_exception_3, 0x3FFFu);
    EXPECT_EQ(last_addr_for_exception_3, code_at + 2);

    rig::reset(5);
    A(0) = 0x3000;
    rig::poke_word(0x3008, 0x1111);
    rig::poke_word(0x3010, 0x2222);
    code({0x3028, 0x0010}); // MOVE.W $10(A0),D0
    rig::poke_word(code_at + 2, 0x0008); // changed after prefetch was loaded
    rig::step();
    EXPECT_EQ(D(0) & 0xFFFF, 0x2222u);
    EXPECT_EQ(regs.prefetch[0], 0x00); // refilled from the next instruction (zero words)
}

} // namespace
