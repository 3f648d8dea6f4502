// The 68020 line-0 forms (lists 0-2): CHK2/CMP2, CAS, CAS2, MOVES, CALLM/RTM.
#include <array>

#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

struct Line0_020 : Rig {
    Line0_020() { installed_list = 2; }
};

TEST_F(Line0_020, Chk2AndCmp2) {
    struct Case {
        uint32_t op, ext, lo, hi, r, flags; // bounds are poked at the operand size
        int vector;
    };
    static constexpr std::array<Case, 5> cases = {{
        {0x02D0, 0x1800, 0xFFF6, 0x0064, 0xFFFFFFF6, 0x04, -1}, // CHK2.W (A0),D1: equals the lower bound
        {0x00D0, 0x1000, 0x00, 0x7F, 0x00000080, 0x01, -1}, // CMP2.B: -128 below 0, no exception
        {0x00D0, 0x9800, 0x00, 0x7F, 0x00000100, 0x01, 6}, // CHK2.B (A0),A1: all 32 bits of A1
        {0x00D0, 0x1000, 0x10, 0xF0, 0x00000050, 0x01, -1}, // byte bounds 16 and -16
        {0x04D0, 0x1800, 0x80000000, 0x7FFFFFFF, 0x00000000, 0x00, -1},
    }};
    for (const Case& c : cases) {
        load({c.op, c.ext});
        A(0) = 0x3000;
        const int sz = (c.op >> 9) & 3;
        if (sz == 0) {
            poke_b(0x3000, c.lo);
            poke_b(0x3001, c.hi);
        } else if (sz == 1) {
            poke_w(0x3000, c.lo);
            poke_w(0x3002, c.hi);
        } else {
            poke_l(0x3000, c.lo);
            poke_l(0x3004, c.hi);
        }
        regs.registers[(c.ext >> 12) & 15] = c.r;
        set_ccr(0x1A);
        SCOPED_TRACE(testing::Message() << std::hex << "op " << c.op << " ext " << c.ext);
        EXPECT_EQ(step(), 8u);
        EXPECT_EQ(ccr(), 0x1Au | c.flags); // X, N, V kept
        EXPECT_EQ(rig::vector_taken(), c.vector);
        if (c.vector < 0) EXPECT_EQ(pc(), code_at + 4);
        else EXPECT_EQ(rig::frame().pc, code_at + 4);
    }
}

TEST_F(Line0_020, CompareAndSwap) {
    // CAS.B D0,D1,(A0): equal stores D1, unequal loads D0.
    load({0x0AD0, 0x0040});
    A(0) = 0x3000;
    poke_b(0x3000, 0x41);
    D(0) = 0xAAAAAA41;
    D(1) = 0x99;
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(peek_b(0x3000), 0x99u);
    EXPECT_EQ(regflags.zero, 1u);
    load({0x0AD0, 0x0040});
    poke_b(0x3000, 0x42);
    step();
    EXPECT_EQ(ccr() & 0x0F, 0x00u); // 0x42 - 0x41
    EXPECT_EQ(D(0), 0xAAAAAA42u);
    EXPECT_EQ(peek_b(0x3000), 0x42u);
    // CAS.L D2,D3,(A1)+: A1 grows by 4 either way.
    load({0x0ED9, 0x00C2});
    A(1) = 0x3100;
    poke_l(0x3100, 0x12345678);
    D(2) = 0x12345678;
    D(3) = 0xCAFEF00D;
    EXPECT_EQ(step(), 24u);
    EXPECT_EQ(peek_l(0x3100), 0xCAFEF00Du);
    EXPECT_EQ(A(1), 0x3104u);
    EXPECT_EQ(pc(), code_at + 4);
}

TEST_F(Line0_020, CompareAndSwapTwo) {
    // CAS2.W D0:D1,D2:D3,(A0):(A1)
    auto setup = [] {
        load({0x0CFC, 0x8080, 0x90C1});
        A(0) = 0x3000;
        A(1) = 0x3100;
        poke_w(0x3000, 0x1111);
        poke_w(0x3100, 0x2222);
        D(2) = 0xAAAA;
        D(3) = 0xBBBB;
    };
    setup();
    D(0) = 0x1111;
    D(1) = 0x2222;
    EXPECT_EQ(step(), 12u);
    EXPECT_EQ(peek_w(0x3000), 0xAAAAu);
    EXPECT_EQ(peek_w(0x3100), 0xBBBBu);
    EXPECT_EQ(pc(), code_at + 6);
    setup();
    D(0) = 0xFFFF1110; // first comparison fails
    D(1) = 0xFFFF2222;
    step();
    EXPECT_EQ(regflags.zero, 0u);
    EXPECT_EQ(D(0), 0xFFFF1111u);
    EXPECT_EQ(D(1), 0xFFFF2222u);
    EXPECT_EQ(peek_w(0x3000), 0x1111u);
    EXPECT_EQ(peek_w(0x3100), 0x2222u);
}

TEST_F(Line0_020, MovesAndModuleCalls) {
    // MOVES.W (4,A0),D0 in user mode: privilege violation, own address stacked.
    load({0x0E68, 0x0000, 0x0004});
    regs.supervisor = 0;
    A(7) = rig::usp;
    EXPECT_EQ(step(), 24u);
    EXPECT_EQ(rig::vector_taken(), 8);
    EXPECT_EQ(rig::frame().pc, code_at);
    // Supervisor: MOVES.B (A0),A1 sign-extends, MOVES.B (A0),D1 keeps the upper bits.
    rig::reset(2);
    load({0x0E10, 0x9000});
    A(0) = 0x3000;
    poke_b(0x3000, 0x80);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(A(1), 0xFFFFFF80u);
    load({0x0E10, 0x1000});
    D(1) = 0x12345678;
    step();
    EXPECT_EQ(D(1), 0x12345680u);
    // MOVES.W D0,(4,A0): 6 bytes.
    load({0x0E68, 0x0800, 0x0004});
    D(0) = 0xBEEF;
    EXPECT_EQ(step(), 24u);
    EXPECT_EQ(peek_w(0x3004), 0xBEEFu);
    EXPECT_EQ(pc(), code_at + 6);
    // RTM D0: illegal instruction with the word after the opcode stacked.
    load({0x06C0});
    A(7) = stack_at;
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(rig::vector_taken(), 4);
    EXPECT_EQ(rig::frame().pc, code_at + 2);
}

} // namespace
