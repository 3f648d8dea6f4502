// The prefetch list (list 5) forms of lines 0, 8, C and E: first extension word from the prefetch
// register, odd word/long addresses raising exception 3, advance and refill before the final write.
#include <array>

#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

struct Prefetch : Rig {
    Prefetch() { installed_list = 5; }
};

TEST_F(Prefetch, OddAddressesRaiseAddressErrorBeforeAnyChange) {
    struct Case {
        uint32_t op, e0, e1, an, a_in, fault, length, cycles;
    };
    static constexpr std::array<Case, 5> cases = {{
        {0x0050, 0x00FF, 0, 0, 0x3001, 0x3001, 4, 16}, // ORI.W #$FF,(A0)
        {0x06A1, 0x0000, 0x0001, 1, 0x3005, 0x3001, 6, 30}, // ADDI.L #1,-(A1)
        {0x0C58, 0x0001, 0, 0, 0x3001, 0x3001, 4, 12}, // CMPI.W #1,(A0)+
        {0xE1D0, 0, 0, 0, 0x3003, 0x3003, 2, 12}, // ASL.W (A0)
        {0x8150, 0, 0, 0, 0x3001, 0x3001, 2, 12}, // OR.W D0,(A0)
    }};
    for (const Case& c : cases) {
        load({c.op, c.e0, c.e1});
        A(c.an) = c.a_in;
        poke_l(0x3000, 0x11223344);
        poke_l(0x3004, 0x55667788);
        set_ccr(0x0A);
        SCOPED_TRACE(testing::Message() << std::hex << "op " << c.op);
        EXPECT_EQ(step(), c.cycles);
        EXPECT_EQ(rig::vector_taken(), 3);
        const rig::Frame0 f = rig::frame0();
        EXPECT_EQ(f.access, c.fault);
        EXPECT_EQ(f.insn, c.op);
        EXPECT_EQ(f.pc, code_at + c.length);
        EXPECT_EQ(A(c.an), c.a_in);
        EXPECT_EQ(peek_l(0x3000), 0x11223344u);
        EXPECT_EQ(peek_l(0x3004), 0x55667788u);
        EXPECT_EQ(ccr(), 0x0Au);
    }
    // Byte operations and MOVEP never test the address.
    load({0x01C8, 0x0001}); // MOVEP.L D0,(1,A0)
    A(0) = 0x3000;
    D(0) = 0xA1B2C3D4;
    EXPECT_EQ(step(), 24u);
    EXPECT_EQ(peek_b(0x3001), 0xA1u);
    EXPECT_EQ(peek_b(0x3007), 0xD4u);
    EXPECT_EQ(pc(), code_at + 4);
}

TEST_F(Prefetch, FirstExtensionWordComesFromPrefetch) {
    // BTST #n,D0 with the stream saying bit 0 and the prefetch register bit 1.
    load({0x0800, 0x0000});
    regs.prefetch[3] = 0x01;
    D(0) = 2;
    EXPECT_EQ(step(), 10u);
    EXPECT_EQ(regflags.zero, 0u);
    // The refill leaves prefetch equal to the four bytes at the next instruction.
    load({0x0000, 0x0001, 0x4E75, 0x1234}); // ORI.B #1,D0
    step();
    EXPECT_EQ(pc(), code_at + 4);
    EXPECT_EQ(regs.prefetch[0], 0x4E);
    EXPECT_EQ(regs.prefetch[3], 0x34);
}

TEST_F(Prefetch, FinalWriteComesAfterTheAdvance) {
    // ADDI.W #1,(A0) into ROM: the bus-error frame holds the next instruction's address.
    rig::map(0x20, 1, rig::Kind::rom);
    load({0x0650, 0x0001});
    A(0) = 0x200000;
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(rig::vector_taken(), 2);
    EXPECT_EQ(rig::frame0().pc, code_at + 4);
    // DIVU.W #0,D1 advances before the test: the frame holds the next instruction too.
    load({0x82FC, 0x0000});
    A(7) = stack_at;
    EXPECT_EQ(step(), 144u);
    EXPECT_EQ(rig::vector_taken(), 5);
    EXPECT_EQ(rig::frame().pc, code_at + 4);
}

} // namespace
