// The shared handler frame on the rig: addressing modes, step order, list forms, flag rules.
// Probe handlers written on the frame (a MOVE and a privileged no-op) are installed over the
// dispatch table, so these tests do not depend on the instruction semantics of any group.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/dispatch.h"
#include "cpu/handlers/frame.h"
#include "tests/rig.h"

namespace {

using rig::Access;

// MOVE.z <ea>,<ea> on the frame: source register bits 0-2, destination register bits 9-11.
template <int Sz, int Sm, int Dm, int V> uint32_t probe_move(uint32_t opcode) {
    constexpr uint32_t cycles = 4 + fr::ea_time<Sm, Sz> + fr::ea_time<Dm, Sz>;
    fr::Insn<V> I(opcode);
    auto s = fr::operand<Sm, Sz>(I, opcode & 7);
    auto d = fr::operand<Dm, Sz>(I, (opcode >> 9) & 7);
    uint32_t v;
    if (!s.read(v)) return cycles;
    if (!d.prepare()) return cycles;
    fr::flags_logic<Sz>(v);
    I.commit(d, v);
    return cycles;
}

// ADD.z Dn,<ea> on the frame: a read-modify-write of the operand (register bits 9-11 the source).
template <int Sz, int Dm, int V> uint32_t probe_add_to(uint32_t opcode) {
    constexpr uint32_t cycles = (Sz == fr::L ? 12 : 8) + fr::ea_time<Dm, Sz>;
    fr::Insn<V> I(opcode);
    auto s = fr::operand<fr::Dreg, Sz>(I, (opcode >> 9) & 7);
    auto d = fr::operand<Dm, Sz>(I, opcode & 7);
    uint32_t sv, dv;
    s.read(sv);
    if (!d.read(dv)) return cycles;
    I.commit(d, fr::add_flags<Sz>(sv, dv));
    return cycles;
}

// A privileged instruction that sets D0 to 1.
uint32_t probe_priv(uint32_t opcode) {
    fr::Insn<4> I(opcode);
    if (!I.require_supervisor()) return 20;
    regs.registers[0] = 1;
    I.end();
    return 20;
}

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        rig::reset();
        rig::map(0, 256, rig::Kind::trace);
    }
    void TearDown() override { install_handler_list(4); }
    // Loads the words at 0x1000, puts h on their opcode and runs the one instruction.
    uint32_t exec(opcode_handler h, const std::vector<uint16_t>& words) {
        rig::load_words(0x1000, words);
        rig::set_pc(0x1000);
        cpufunctbl[words[0]] = h;
        rig::log.clear();
        return rig::step();
    }
    static uint32_t& D(int n) { return regs.registers[n]; }
    static uint32_t& A(int n) { return regs.registers[8 + n]; }
};

// Source operands: the access each mode makes and the register it leaves.
TEST_F(Frame, SourceAddressingModes) {
    struct Case {
        const char* what;
        opcode_handler h;
        std::array<uint16_t, 3> words;
        uint32_t a0, d1; // A0 (or the mode's register) and D1 before
        int areg; // register whose value is checked after (8-15), -1 none
        Access access; // the one data read
        uint32_t areg_after;
        uint32_t cycles, length;
    };
    using namespace fr;
    // clang-format off
    const std::array cases = {
        Case{"abs.W 0x8000", probe_move<W, absw, Dreg, 4>, {0x3038, 0x8000}, 0, 0, -1, {'r', 2, 0xFF8000, 0}, 0, 12, 4},
        Case{"abs.L top byte", probe_move<W, absl, Dreg, 4>, {0x3039, 0x1234, 0x5678}, 0, 0, -1, {'r', 2, 0x345678, 0}, 0, 16, 6},
        Case{"d16(A0) below 0", probe_move<W, Ad16, Dreg, 4>, {0x3028, 0xFFE0}, 0x10, 0, 8, {'r', 2, 0xFFFFF0, 0}, 0x10, 12, 4},
        Case{"d16(A0) past top", probe_move<W, Ad16, Dreg, 4>, {0x3028, 0x0004}, 0x00FFFFFE, 0, 8, {'r', 2, 0x000002, 0xA000}, 0x00FFFFFE, 12, 4},
        Case{"(A0)+ byte", probe_move<B, Aipi, Dreg, 4>, {0x1018}, 0x2000, 0, 8, {'r', 1, 0x2000, 0}, 0x2001, 8, 2},
        Case{"(A0)+ byte wraps", probe_move<B, Aipi, Dreg, 4>, {0x1018}, 0xFFFFFFFF, 0, 8, {'r', 1, 0xFFFFFF, 0}, 0, 8, 2},
        Case{"(A0)+ long", probe_move<L, Aipi, Dreg, 4>, {0x2018}, 0x2000, 0, 8, {'r', 4, 0x2000, 0}, 0x2004, 12, 2},
        Case{"-(A0) word", probe_move<W, Apdi, Dreg, 4>, {0x3020}, 0x2000, 0, 8, {'r', 2, 0x1FFE, 0}, 0x1FFE, 10, 2},
        Case{"(A0) odd word", probe_move<W, Aind, Dreg, 4>, {0x3010}, 0x2001, 0, 8, {'r', 2, 0x2001, 0}, 0x2001, 8, 2},
        Case{"0(PC)", probe_move<W, PC16, Dreg, 4>, {0x303A, 0x0000}, 0, 0, -1, {'r', 2, 0x1002, 0x0000}, 0, 12, 4},
        Case{"-2(PC)", probe_move<W, PC16, Dreg, 4>, {0x303A, 0xFFFE}, 0, 0, -1, {'r', 2, 0x1000, 0x303A}, 0, 12, 4},
        Case{"6(PC,D1.W)", probe_move<W, PC8r, Dreg, 3>, {0x303B, 0x1006}, 0, 0, -1, {'r', 2, 0x1008, 0}, 0, 14, 4},
        Case{"4(A0,D1.W) negative", probe_move<W, Ad8r, Dreg, 3>, {0x3030, 0x1004}, 0x20000, 0x00018000, 8, {'r', 2, 0x18004, 0}, 0x20000, 14, 4},
        Case{"4(A0,D1.L)", probe_move<W, Ad8r, Dreg, 3>, {0x3030, 0x1804}, 0x20000, 0x00018000, 8, {'r', 2, 0x38004, 0}, 0x20000, 14, 4},
        Case{"scale bits ignored", probe_move<W, Ad8r, Dreg, 3>, {0x3030, 0x1604}, 0x20000, 0x00018000, 8, {'r', 2, 0x18004, 0}, 0x20000, 14, 4},
        Case{"bit 8 ignored", probe_move<W, Ad8r, Dreg, 3>, {0x3030, 0x1104}, 0x20000, 0x00018000, 8, {'r', 2, 0x18004, 0}, 0x20000, 14, 4},
        Case{"-2(A0,D3.L)", probe_move<W, Ad8r, Dreg, 3>, {0x3030, 0x38FE}, 0x20000, 0, 8, {'r', 2, 0x01000E, 0}, 0x20000, 14, 4},
        Case{"-2(A0,D3.W)", probe_move<W, Ad8r, Dreg, 3>, {0x3030, 0x30FE}, 0x20000, 0, 8, {'r', 2, 0x02000E, 0}, 0x20000, 14, 4},
        Case{"d8 0x7F", probe_move<W, Ad8r, Dreg, 3>, {0x3030, 0x107F}, 0x20000, 0, 8, {'r', 2, 0x2007F, 0}, 0x20000, 14, 4},
        Case{"d8 0x80", probe_move<W, Ad8r, Dreg, 3>, {0x3030, 0x1080}, 0x20000, 0, 8, {'r', 2, 0x1FF80, 0}, 0x20000, 14, 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        A(0) = c.a0;
        D(1) = c.d1;
        D(3) = 0xFFFF0010;
        std::vector<uint16_t> w(c.words.begin(), c.words.end());
        while (w.size() > 1 && w.back() == 0 && c.length < 2 * w.size()) w.pop_back();
        EXPECT_EQ(exec(c.h, w), c.cycles);
        ASSERT_GE(rig::log.size(), 1u);
        EXPECT_EQ(rig::log[0], c.access);
        EXPECT_EQ(rig::log.size(), 1u);
        if (c.areg >= 0) {
            EXPECT_EQ(regs.registers[c.areg], c.areg_after);
        }
        EXPECT_EQ(rig::pc(), 0x1000 + c.length);
    }
}

TEST_F(Frame, ByteStepOfA7IsTwo) {
    A(7) = 0x3000;
    exec(probe_move<fr::B, fr::Aipi, fr::Dreg, 4>, {0x101F}); // MOVE.B (A7)+,D0
    EXPECT_EQ(rig::log[0], (Access{'r', 1, 0x3000, 0}));
    EXPECT_EQ(A(7), 0x3002u);
    A(7) = 0x3000;
    exec(probe_move<fr::B, fr::Apdi, fr::Dreg, 4>, {0x1027}); // MOVE.B -(A7),D0
    EXPECT_EQ(rig::log[0], (Access{'r', 1, 0x2FFE, 0}));
    EXPECT_EQ(A(7), 0x2FFEu);
}

TEST_F(Frame, ImmediatesAndDataRegisterWrites) {
    D(0) = 0x12345678;
    exec(probe_move<fr::B, fr::Immd, fr::Dreg, 4>, {0x103C, 0xFF80}); // MOVE.B #$80,D0
    EXPECT_EQ(D(0), 0x12345680u);
    EXPECT_EQ(regflags.negative, 1u);
    EXPECT_EQ(regflags.zero, 0u);
    EXPECT_EQ(rig::pc(), 0x1004u);
    D(0) = 0x12345678;
    exec(probe_move<fr::W, fr::Immd, fr::Dreg, 4>, {0x303C, 0x0000}); // MOVE.W #0,D0
    EXPECT_EQ(D(0), 0x12340000u);
    EXPECT_EQ(regflags.zero, 1u);
    exec(probe_move<fr::L, fr::Immd, fr::Dreg, 4>, {0x203C, 0x8765, 0x4321});
    EXPECT_EQ(D(0), 0x87654321u);
    EXPECT_EQ(rig::pc(), 0x1006u);
    EXPECT_TRUE(rig::log.empty());
}

// Two operands: the source's register step comes before the destination's address.
TEST_F(Frame, TwoOperandOrder) {
    struct Case {
        const char* what;
        opcode_handler h;
        std::vector<uint16_t> words;
        uint32_t a7, a0;
        std::vector<Access> log;
        uint32_t a7_after, a0_after, length;
    };
    using namespace fr;
    // clang-format off
    const std::vector<Case> cases = {
        {"MOVE.B (A7)+,-(A7)", probe_move<B, Aipi, Apdi, 4>, {0x1F1F}, 0x3000, 0,
         {{'r', 1, 0x3000, 0}, {'w', 1, 0x3000, 0}}, 0x3000, 0, 2},
        {"MOVE.W (A0)+,(A0)+", probe_move<W, Aipi, Aipi, 4>, {0x30D8}, 0x8000, 0x3000,
         {{'r', 2, 0x3000, 0}, {'w', 2, 0x3002, 0}}, 0x8000, 0x3004, 2},
        {"MOVE.W -(A0),-(A0)", probe_move<W, Apdi, Apdi, 4>, {0x3120}, 0x8000, 0x3000,
         {{'r', 2, 0x2FFE, 0}, {'w', 2, 0x2FFC, 0}}, 0x8000, 0x2FFC, 2},
        {"MOVE.B (A7)+,0(A7,D0.W)", probe_move<B, Aipi, Ad8r, 3>, {0x1F9F, 0x0000}, 0x3000, 0,
         {{'r', 1, 0x3000, 0}, {'w', 1, 0x3002, 0}}, 0x3002, 0, 4},
        {"MOVE.L -(A0),0(A0,D0.W)", probe_move<L, Apdi, Ad8r, 3>, {0x21A0, 0x0000}, 0x8000, 0x3000,
         {{'r', 4, 0x2FFC, 0}, {'w', 4, 0x2FFC, 0}}, 0x8000, 0x2FFC, 4},
        {"MOVE.L #,4(A0,D0.W)", probe_move<L, Immd, Ad8r, 3>, {0x21BC, 0x1122, 0x3344, 0x0004}, 0x8000, 0x3000,
         {{'w', 4, 0x3004, 0x11223344}}, 0x8000, 0x3000, 8},
        {"MOVE.B #,4(A0,D0.W)", probe_move<B, Immd, Ad8r, 3>, {0x11BC, 0xAA55, 0x0004}, 0x8000, 0x3000,
         {{'w', 1, 0x3004, 0x55}}, 0x8000, 0x3000, 6},
        {"MOVE.W d16(A0),abs.L", probe_move<W, Ad16, absl, 4>, {0x33E8, 0x0010, 0x0004, 0x0000}, 0x8000, 0x3000,
         {{'r', 2, 0x3010, 0}, {'w', 2, 0x40000, 0}}, 0x8000, 0x3000, 8},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        A(7) = c.a7;
        A(0) = c.a0;
        D(0) = 0;
        exec(c.h, c.words);
        EXPECT_EQ(rig::log, c.log);
        EXPECT_EQ(A(7), c.a7_after);
        EXPECT_EQ(A(0), c.a0_after);
        EXPECT_EQ(rig::pc(), 0x1000 + c.length);
    }
}

// A bus error in the source read: the write still happens, at the address of the instruction's
// own extension word (not one read from the exception handler's code), and the next instruction
// is the bus-error handler's first.
TEST_F(Frame, BusErrorInTheSourceRead) {
    rig::map(0x50, 1, rig::Kind::fault);
    A(0) = 0x3000;
    regflags.zero = 0;
    uint32_t c = exec(probe_move<fr::W, fr::absl, fr::Ad16, 4>, {0x3179, 0x0050, 0x0000, 0x0010});
    EXPECT_EQ(c, 24u);
    EXPECT_EQ(rig::log.front(), (Access{'r', 2, 0x500000, 0, true}));
    bool wrote = false;
    for (const Access& a : rig::log) wrote |= a == Access{'w', 2, 0x3010, 0};
    EXPECT_TRUE(wrote) << "destination written at A0 + 0x10";
    EXPECT_EQ(rig::vector_taken(), 2);
    EXPECT_EQ(rig::pc(), rig::vector_target(2));
    EXPECT_EQ(regflags.zero, 1u); // the move's flags from the value the failed read gave
}

TEST_F(Frame, BusErrorInTheWriteStacksTheInstruction) {
    rig::map(0x60, 1, rig::Kind::rom);
    A(0) = 0x600000;
    D(0) = 0x8000;
    exec(probe_move<fr::W, fr::Dreg, fr::Aind, 4>, {0x3080}); // MOVE.W D0,(A0)
    EXPECT_EQ(rig::vector_taken(), 2);
    rig::Frame0 f = rig::frame0();
    EXPECT_EQ(f.pc, 0x1000u);
    EXPECT_EQ(f.insn, 0x3080u);
    EXPECT_EQ(f.sr & 0x1F, 0x08); // N from the moved value, before the write
    EXPECT_EQ(rig::peek_word(0x600000), 0u);
}

TEST_F(Frame, ReadModifyWriteUsesOneAddress) {
    A(0) = 0x3000;
    D(1) = 0x0001;
    rig::poke_word(0x3000, 0x7FFF);
    EXPECT_EQ(exec(probe_add_to<fr::W, fr::Aipi, 4>, {0xD358}), 12u); // ADD.W D1,(A0)+
    EXPECT_EQ(rig::log, (std::vector<Access>{{'r', 2, 0x3000, 0x7FFF}, {'w', 2, 0x3000, 0x8000}}));
    EXPECT_EQ(A(0), 0x3002u);
    A(0) = 0x3004;
    exec(probe_add_to<fr::B, fr::Apdi, 4>, {0xD320}); // ADD.B D1,-(A0)
    EXPECT_EQ(rig::log, (std::vector<Access>{{'r', 1, 0x3003, 0}, {'w', 1, 0x3003, 1}}));
    EXPECT_EQ(A(0), 0x3003u);
    // Into ROM: the write is refused, the frame holds the instruction's address and the flags
    // of the computed result.
    SetUp();
    rig::map(0x60, 1, rig::Kind::rom);
    A(0) = 0x600000;
    D(1) = 0x0001;
    rig::poke_word(0x600000, 0xFFFF);
    exec(probe_add_to<fr::W, fr::Aind, 4>, {0xD350}); // ADD.W D1,(A0)
    EXPECT_EQ(rig::vector_taken(), 2);
    EXPECT_EQ(rig::frame0().pc, 0x1000u);
    EXPECT_EQ(rig::frame0().sr & 0x1F, 0x15); // X Z C of 0xFFFF + 1
    EXPECT_EQ(rig::peek_word(0x600000), 0xFFFFu);
}

TEST_F(Frame, PrivilegeViolationChangesNothing) {
    regs.supervisor = 0;
    regs.registers[15] = rig::usp;
    regflags.carry = 1;
    D(0) = 7;
    EXPECT_EQ(exec(probe_priv, {0x4AFA}), 20u);
    EXPECT_EQ(rig::vector_taken(), 8);
    rig::Frame f = rig::frame();
    EXPECT_EQ(f.pc, 0x1000u);
    EXPECT_EQ(f.sr & 0x201F, 0x0001); // user mode, C set
    EXPECT_EQ(D(0), 7u);
    // In supervisor mode it runs.
    SetUp();
    EXPECT_EQ(exec(probe_priv, {0x4AFA}), 20u);
    EXPECT_EQ(D(0), 1u);
    EXPECT_EQ(rig::pc(), 0x1002u);
}

// Form 0: the 68020 index formats, insn_ptr stepped over each indexed operand.
TEST_F(Frame, FullFormatIndexedOperands) {
    A(0) = 0x3000;
    D(1) = 0x20;
    // MOVE.W (bd.L,A0,D1.W),16(A0): full word with a long base displacement, no indirection.
    uint32_t c = exec(probe_move<fr::W, fr::Ad8r, fr::Ad16, 0>, {0x3170, 0x1130, 0x0000, 0x0100, 0x0010});
    EXPECT_EQ(c, 22u);
    EXPECT_EQ(rig::log, (std::vector<Access>{{'r', 2, 0x3120, 0}, {'w', 2, 0x3010, 0}}));
    EXPECT_EQ(rig::pc(), 0x100Au);
    // A brief word in form 0 scales the index: 0x1604 is D1.W * 8 + 4.
    exec(probe_move<fr::W, fr::Ad8r, fr::Dreg, 0>, {0x3030, 0x1604});
    EXPECT_EQ(rig::log, (std::vector<Access>{{'r', 2, 0x3104, 0}}));
    EXPECT_EQ(rig::pc(), 0x1004u);
}

TEST_F(Frame, FullFormatBusErrorStacksThePointPastTheOperand) {
    rig::map(0x50, 1, rig::Kind::fault);
    A(0) = 0x500000;
    A(1) = 0x3000;
    D(1) = 0;
    // MOVE.W 0(A0,D1.W),4(A1) in form 0: the source fault stacks instruction + 4.
    exec(probe_move<fr::W, fr::Ad8r, fr::Ad16, 0>, {0x3370, 0x1000, 0x0004});
    EXPECT_EQ(rig::vector_taken(), 2);
    EXPECT_EQ(rig::frame0().pc, 0x1004u);
    EXPECT_EQ(rig::log.back(), (Access{'w', 2, 0x3004, 0}));
    // The same in form 3 stacks the instruction's own address.
    SetUp();
    rig::map(0x50, 1, rig::Kind::fault);
    A(0) = 0x500000;
    A(1) = 0x3000;
    exec(probe_move<fr::W, fr::Ad8r, fr::Ad16, 3>, {0x3370, 0x1000, 0x0004});
    EXPECT_EQ(rig::frame0().pc, 0x1000u);
}

TEST(Disp020, FullAndBriefFormats) {
    struct Case {
        const char* what;
        uint32_t base, ext;
        std::array<uint16_t, 4> stream; // displacement words after the index word
        uint32_t expect;
        int advance;
    };
    // D1 = 0x10, long at 0x4000 = 0x00050000 (pointer for the indirect forms).
    // clang-format off
    static constexpr std::array cases = {
        Case{"brief, scale 4", 0x3000, 0x1480, {}, 0x3000 - 0x80 + 0x40, 0},
        Case{"no bd, no indirection", 0x3000, 0x1110, {}, 0x3010, 0},
        Case{"word bd", 0x3000, 0x1120, {0xFFF0}, 0x3000, 2},
        Case{"long bd", 0x3000, 0x1130, {0x0001, 0x0000}, 0x13010, 4},
        Case{"base suppressed", 0x3000, 0x11A0, {0x0100}, 0x0110, 2},
        Case{"index suppressed", 0x3000, 0x1160, {0x0100}, 0x3100, 2},
        Case{"pre-indexed indirect", 0x3FF0, 0x1111, {}, 0x50000, 0},
        Case{"pre-indexed, word od", 0x3FF0, 0x1112, {0x0008}, 0x50008, 2},
        Case{"post-indexed, long od", 0x4000, 0x1117, {0x0000, 0x0100}, 0x50110, 4},
        Case{"post-indexed, word bd and od", 0x3F00, 0x1126, {0x0100, 0xFFFF}, 0x5000F, 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::reset();
        regs.registers[1] = 0x10;
        rig::poke_long(0x4000, 0x00050000);
        std::vector<uint16_t> w(c.stream.begin(), c.stream.end());
        rig::load_words(0x1000, w);
        rig::set_pc(0x1000);
        EXPECT_EQ(get_disp_ea_020(c.base, c.ext), c.expect);
        EXPECT_EQ(rig::pc(), 0x1000u + c.advance);
    }
}

// Form 5: the first extension word comes from prefetch; odd word/long operands raise the address
// error before any access; the refill comes before the final write.
TEST_F(Frame, PrefetchFormOddAddresses) {
    struct Case {
        const char* what;
        opcode_handler h;
        std::vector<uint16_t> words;
        uint32_t a0, a1;
        uint32_t fault; // 32-bit address in the fault record
        uint32_t stacked; // offset of last_addr_for_exception_3
        uint32_t cycles;
        size_t reads; // data reads done before the fault
        uint32_t a0_after, a1_after;
    };
    using namespace fr;
    // clang-format off
    const std::vector<Case> cases = {
        {"MOVE.L (A0),D0", probe_move<L, Aind, Dreg, 5>, {0x2010}, 0x12003001, 0, 0x12003001, 2, 12, 0, 0x12003001, 0},
        {"MOVE.L d16(A0),D0", probe_move<L, Ad16, Dreg, 5>, {0x2028, 0x0001}, 0x3000, 0, 0x3001, 4, 16, 0, 0x3000, 0},
        {"MOVE.L abs.L,D0", probe_move<L, absl, Dreg, 5>, {0x2039, 0x0000, 0x3001}, 0, 0, 0x3001, 6, 20, 0, 0, 0},
        {"MOVE.L d16(A0),d16(A1) src", probe_move<L, Ad16, Ad16, 5>, {0x2368, 0x0001, 0x0000}, 0x3000, 0x4000, 0x3001, 4, 28, 0, 0x3000, 0x4000},
        {"MOVE.L d16(A0),d16(A1) dst", probe_move<L, Ad16, Ad16, 5>, {0x2368, 0x0000, 0x0001}, 0x3000, 0x4000, 0x4001, 6, 28, 1, 0x3000, 0x4000},
        {"MOVE.L abs.L,abs.L dst", probe_move<L, absl, absl, 5>, {0x23F9, 0x0000, 0x3000, 0x0000, 0x4001}, 0, 0, 0x4001, 10, 36, 1, 0, 0},
        {"MOVE.L #,(A0)", probe_move<L, Immd, Aind, 5>, {0x20BC, 0x1234, 0x5678}, 0x3001, 0, 0x3001, 6, 20, 0, 0x3001, 0},
        {"MOVE.L (A0)+,(A1)+", probe_move<L, Aipi, Aipi, 5>, {0x22D8}, 0x3000, 0x4001, 0x4001, 2, 20, 1, 0x3004, 0x4001},
        {"MOVE.L D0,-(A1)", probe_move<L, Dreg, Apdi, 5>, {0x2300}, 0, 0x4005, 0x4001, 2, 14, 0, 0, 0x4005},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        install_handler_list(5);
        A(0) = c.a0;
        A(1) = c.a1;
        D(0) = 0x55;
        last_op_for_exception_3 = 0xABCD0000;
        EXPECT_EQ(exec(c.h, c.words), c.cycles);
        EXPECT_EQ(rig::vector_taken(), 3);
        EXPECT_EQ(last_fault_for_exception_3, c.fault);
        EXPECT_EQ(last_op_for_exception_3, 0xABCD0000u | c.words[0]);
        EXPECT_EQ(last_addr_for_exception_3, 0x1000u + c.stacked);
        size_t reads = 0, writes = 0;
        for (const Access& a : rig::log)
            if (a.addr >= 0x2000 && a.addr < 0x7000) (a.op == 'r' ? reads : writes)++;
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(writes, 0u);
        EXPECT_EQ(A(0), c.a0_after);
        EXPECT_EQ(A(1), c.a1_after);
        EXPECT_EQ(D(0), 0x55u);
    }
}

TEST_F(Frame, PrefetchFormStreamAndRefill) {
    install_handler_list(5);
    // The first extension word is prefetch bytes 2-3; the later word comes from memory.
    rig::load_words(0x1000, {0x203C, 0xAAAA, 0x5678});
    rig::set_pc(0x1000);
    regs.prefetch[2] = 0x12;
    regs.prefetch[3] = 0x34;
    cpufunctbl[0x203C] = probe_move<fr::L, fr::Immd, fr::Dreg, 5>;
    rig::step();
    EXPECT_EQ(D(0), 0x12345678u);
    EXPECT_EQ(rig::pc(), 0x1006u);

    // A write into the next instruction's bytes is not seen by the refilled prefetch.
    D(0) = 0xBEEF;
    exec(probe_move<fr::W, fr::Dreg, fr::absw, 5>, {0x31C0, 0x1004, 0x4E71, 0x4E71});
    EXPECT_EQ(rig::peek_word(0x1004), 0xBEEFu);
    EXPECT_EQ(regs.prefetch[0], 0x4E);
    EXPECT_EQ(regs.prefetch[1], 0x71);

    // A bus error in the final write stacks the next instruction (the refill came first).
    SetUp();
    install_handler_list(5);
    rig::map(0x60, 1, rig::Kind::rom);
    A(0) = 0x600000;
    exec(probe_move<fr::W, fr::Dreg, fr::Aind, 5>, {0x3080});
    EXPECT_EQ(rig::vector_taken(), 2);
    EXPECT_EQ(rig::frame0().pc, 0x1002u);
    // Byte operands are never tested for oddness.
    SetUp();
    install_handler_list(5);
    A(0) = 0x3001;
    exec(probe_move<fr::B, fr::Aind, fr::Dreg, 5>, {0x1010});
    EXPECT_EQ(rig::vector_taken(), -1);
    EXPECT_EQ(rig::pc(), 0x1002u);
}

TEST(FlagRules, AddSubCompareExtended) {
    // Flags as X N Z V C bits.
    struct Case {
        char op;
        int sz;
        uint32_t s, d, x_in, z_in;
        uint32_t r;
        int xnzvc;
    };
    // clang-format off
    static constexpr std::array cases = {
        Case{'+', 0, 0x01, 0x7F, 0, 0, 0x80, 0b01010},
        Case{'+', 0, 0x01, 0xFF, 0, 0, 0x00, 0b10101},
        Case{'+', 1, 0x8000, 0x8000, 0, 0, 0x0000, 0b10111},
        Case{'+', 2, 0x00000001, 0xFFFFFFFF, 0, 0, 0, 0b10101},
        Case{'+', 2, 0x00000001, 0x7FFFFFFF, 0, 0, 0x80000000, 0b01010},
        Case{'-', 0, 0x01, 0x00, 0, 0, 0xFF, 0b11001},
        Case{'-', 0, 0x01, 0x80, 0, 0, 0x7F, 0b00010},
        Case{'-', 1, 0x1234, 0x1234, 1, 0, 0x0000, 0b00100},
        Case{'-', 2, 0x00000001, 0x80000000, 0, 0, 0x7FFFFFFF, 0b00010},
        Case{'c', 0, 0x02, 0x01, 1, 0, 0, 0b11001},   // compare keeps X (1 here)
        Case{'c', 2, 0x80000000, 0x7FFFFFFF, 0, 0, 0, 0b01011},
        Case{'x', 0, 0x00, 0xFF, 1, 1, 0x00, 0b10101},  // ADDX: zero result keeps Z
        Case{'x', 0, 0x00, 0xFF, 1, 0, 0x00, 0b10001},
        Case{'x', 1, 0x0001, 0x7FFF, 0, 1, 0x8000, 0b01010},
        Case{'y', 0, 0x00, 0x00, 1, 1, 0xFF, 0b11001},  // SUBX clears Z on a nonzero result
        Case{'y', 2, 0x00000000, 0x00000001, 1, 1, 0, 0b00100},
        Case{'y', 1, 0x0001, 0x8000, 0, 0, 0x7FFF, 0b00010},
    };
    // clang-format on
    for (const Case& c : cases) {
        regflags = flag_state{};
        regflags.extend = c.x_in;
        regflags.zero = c.z_in;
        uint32_t r = 0;
        auto apply = [&]<int Sz>() {
            switch (c.op) {
            case '+': r = fr::add_flags<Sz>(c.s, c.d); break;
            case '-': r = fr::sub_flags<Sz>(c.s, c.d); break;
            case 'c': fr::cmp_flags<Sz>(c.s, c.d); break;
            case 'x': r = fr::addx_flags<Sz>(c.s, c.d); break;
            default: r = fr::subx_flags<Sz>(c.s, c.d); break;
            }
        };
        if (c.sz == 0) apply.template operator()<0>();
        else if (c.sz == 1) apply.template operator()<1>();
        else apply.template operator()<2>();
        int got = int(regflags.extend << 4 | regflags.negative << 3 | regflags.zero << 2 | regflags.overflow << 1 |
                      regflags.carry);
        EXPECT_EQ(got, c.xnzvc) << c.op << " size " << c.sz << " s " << c.s << " d " << c.d;
        if (c.op != 'c') {
            EXPECT_EQ(r, c.r) << c.op << " size " << c.sz;
        }
    }
    regflags = flag_state{};
    regflags.extend = 1;
    regflags.overflow = regflags.carry = 1;
    fr::flags_logic<fr::W>(0x8000);
    EXPECT_EQ(regflags.negative + regflags.zero * 2 + regflags.overflow * 4 + regflags.carry * 8 +
                  regflags.extend * 16,
              17u);
    regflags = flag_state{};
}

static_assert(fr::sext8(0x80) == 0xFFFFFF80u && fr::sext8(0x17F) == 0x7Fu);
static_assert(fr::sext16(0x8000) == 0xFFFF8000u && fr::sext<fr::L>(0x80) == 0x80u);
static_assert(fr::ea_time<fr::Apdi, fr::B> == 6 && fr::ea_time<fr::absl, fr::L> == 16);
static_assert(fr::ext_words<fr::Immd, fr::B> == 1 && fr::ext_words<fr::absl, fr::W> == 2);

} // namespace

namespace {

TEST(Rig, AssemblesLoadsAndRuns) {
    if (!rig::have_assembler()) GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(rig::assemble("move.w 8(%a0),%d1\n.short 0x49c0\n", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x32, 0x28, 0x00, 0x08, 0x49, 0xC0}));
    std::string err;
    EXPECT_FALSE(rig::assemble("bfextu %d0{1:2},%d1\n", bytes, &err)); // 68020 only
    EXPECT_FALSE(err.empty());

    rig::reset();
    ASSERT_TRUE(rig::load_asm(0x2000, "move.w 8(%a0),%d1\n"));
    cpufunctbl[0x3228] = probe_move<fr::W, fr::Ad16, fr::Dreg, 4>;
    regs.registers[8] = 0x3000;
    rig::poke_word(0x3008, 0x8001);
    EXPECT_EQ(rig::run(1), 12u);
    EXPECT_EQ(regs.registers[1] & 0xFFFF, 0x8001u);
    EXPECT_EQ(rig::pc(), 0x2004u);
    install_handler_list(4);
}

} // namespace
