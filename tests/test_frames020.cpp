// Exception frames of the 68010 and up (lists 3 to 0): the format word and each format's words,
// byte for byte, RTE of every list returning through them, the master stack of the 68020
// levels and its throwaway frame.
#include <array>
#include <vector>

#include "core/interrupts.h"
#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

constexpr std::array higher_lists = {3, 2, 1, 0};

struct Frames : Rig {
    // The words from A7 upwards.
    static std::vector<uint32_t> stacked(size_t words) {
        std::vector<uint32_t> w;
        for (size_t k = 0; k < words; k++) w.push_back(peek_w(A(7) + 2 * static_cast<uint32_t>(k)));
        return w;
    }
    // Puts RTE at the vector's target.
    static void rte_at(int vector) { poke_w(rig::vector_target(vector), 0x4E73); }
};

TEST_F(Frames, EachFormatByteForByteAndRteThroughIt) {
    struct Case {
        const char* what;
        std::array<uint32_t, 3> code;
        int vector;
        uint16_t sr; // status register before
        uint32_t pc; // stacked program counter
        std::vector<uint32_t> tail; // the words after the program counter
    };
    const std::array<Case, 4> cases = {{
        {"TRAP #1: format 0", {0x4E41, 0x4E71, 0x4E71}, 33, 0x2715, code_at + 2, {0x0084}},
        {"DIVU.W #0: format 2 with the instruction's address",
         {0x80FC, 0x0000, 0x4E71},
         5,
         0x2700,
         code_at + 4,
         {0x2014, code_at >> 16, code_at & 0xFFFF}},
        {"bus error: format A, 24 zero bytes",
         {0x33C0, 0x0020, 0x0000},
         2,
         0x2704,
         code_at,
         {0xA008, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"privilege violation in user mode: format 0", {0x46FC, 0x2700, 0x4E71}, 8, 0x0000, code_at, {0x0020}},
    }};
    for (int list : higher_lists) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", list " << list);
            rig::reset(list);
            rig::map(0x20, 1, rig::Kind::rom); // MOVE.W D0,$200000 hits ROM
            load({c.code[0], c.code[1], c.code[2]});
            rte_at(c.vector);
            regs.sr = c.sr;
            MakeFromSR();
            if (!regs.supervisor) regs.isp = rig::ssp;
            const uint32_t a7_before = A(7);
            step();
            ASSERT_EQ(rig::vector_taken(), c.vector);
            const size_t words = 3 + c.tail.size();
            EXPECT_EQ(A(7), rig::ssp - 2 * static_cast<uint32_t>(words));
            std::vector<uint32_t> want = {c.sr, c.pc >> 16, c.pc & 0xFFFF};
            want.insert(want.end(), c.tail.begin(), c.tail.end());
            EXPECT_EQ(stacked(words), want);
            // RTE returns through the frame: the program counter, the status and the stack.
            EXPECT_EQ(step(), 20u);
            EXPECT_EQ(pc(), c.pc);
            MakeSR();
            EXPECT_EQ(regs.sr, c.sr);
            EXPECT_EQ(A(7), a7_before);
        }
    }
}

// Formats that only some causes raise: trace (2) and the unknown format of RTE.
TEST_F(Frames, TraceFrameAndUnknownFormat) {
    for (int list : higher_lists) {
        SCOPED_TRACE(list);
        rig::reset(list);
        load({0x4E71});
        Exception(9, 0x12345678);
        EXPECT_EQ(stacked(6),
                  (std::vector<uint32_t>{0x2700, code_at >> 16, code_at & 0xFFFF, 0x2024, 0x1234, 0x5678}));

        // A format 3 frame is refused: exception 14 with 8 bytes taken off.
        rig::reset(list);
        A(7) = 0x3000;
        poke_w(0x3000, 0x2700);
        poke_l(0x3002, 0x2000);
        poke_w(0x3006, 0x3000);
        load({0x4E73});
        step();
        EXPECT_EQ(rig::vector_taken(), 14);
        EXPECT_EQ(rig::frame().pc, code_at);
    }
}

// The 68020 levels keep the master and the interrupt stacks apart; the 68010 has only one.
TEST_F(Frames, MasterStackFollowsTheMBit) {
    for (int list : {2, 1, 0}) {
        SCOPED_TRACE(list);
        rig::reset(list);
        regs.msp = 0x5000;
        load({0x46FC, 0x3700, 0x46FC, 0x2700, 0x46FC, 0x1700}); // MOVE #imm,SR three times
        step(); // M on: A7 from msp, the interrupt stack saved
        EXPECT_EQ(A(7), 0x5000u);
        EXPECT_EQ(regs.isp, rig::ssp);
        A(7) = 0x4FF0;
        step(); // M off: the master stack saved
        EXPECT_EQ(A(7), rig::ssp);
        EXPECT_EQ(regs.msp, 0x4FF0u);
        step(); // user mode with M kept: the interrupt stack saved
        EXPECT_EQ(A(7), rig::usp);
        EXPECT_EQ(regs.isp, rig::ssp);

        // An exception from user mode with M set enters on the master stack and keeps M.
        load({0x4E40}, 0x2000); // TRAP #0
        step();
        EXPECT_EQ(A(7), 0x4FF0u - 8);
        EXPECT_EQ(regs.master, 1);
        EXPECT_EQ(regs.usp, rig::usp);
    }
    // Level 1: no second supervisor stack.
    rig::reset(3);
    regs.msp = 0x5000;
    load({0x46FC, 0x3700});
    step();
    EXPECT_EQ(A(7), rig::ssp);
    EXPECT_EQ(regs.master, 1);
}

// An interrupt on the master stack: the normal frame there, a throwaway frame on the
// interrupt stack, and RTE back through both.
TEST_F(Frames, InterruptOnTheMasterStackLeavesAThrowawayFrame) {
    for (int list : {2, 1, 0}) {
        SCOPED_TRACE(list);
        rig::reset(list);
        load({0x4E71});
        regs.sr = 0x3000; // supervisor, master, mask 0
        MakeFromSR();
        A(7) = 0x5000;
        regs.isp = 0x7000;
        rte_at(28);
        regflags.zero = 1;
        Interrupt(4);
        EXPECT_EQ(rig::vector_taken(), 28);
        EXPECT_EQ(regs.msp, 0x5000u - 8);
        EXPECT_EQ(regs.master, 0);
        EXPECT_EQ(A(7), 0x7000u - 8);
        EXPECT_EQ(stacked(4), (std::vector<uint32_t>{0x3004, code_at >> 16, code_at & 0xFFFF, 0x1070}));
        A(7) = regs.msp;
        EXPECT_EQ(stacked(4), (std::vector<uint32_t>{0x3004, code_at >> 16, code_at & 0xFFFF, 0x0070}));
        A(7) = 0x7000u - 8;
        EXPECT_EQ(step(), 20u);
        EXPECT_EQ(pc(), code_at);
        EXPECT_EQ(regs.master, 1);
        EXPECT_EQ(A(7), 0x5000u);
        EXPECT_EQ(regs.isp, 0x7000u);
        EXPECT_EQ(regflags.zero, 1u);
    }
    // From the interrupt stack no throwaway frame is made.
    rig::reset(2);
    load({0x4E71});
    Interrupt(4);
    EXPECT_EQ(A(7), rig::ssp - 8);
    EXPECT_EQ(peek_w(A(7) + 6), 0x0070u);
}

} // namespace
