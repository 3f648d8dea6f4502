// Line 4 control flow on the handler rig: LEA/PEA/JMP/JSR, MOVEM, CHK, traps, LINK/UNLK, USP,
// RESET, STOP, the returns, bus errors in the middle of a handler, and self-checking programs.
#include <array>
#include <fstream>
#include <sstream>

#include "chips/mfp.h"
#include "core/interrupts.h"
#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

using Flow = Rig;

TEST_F(Flow, LeaPeaJmpJsr) {
    struct Case {
        const char* what;
        std::array<uint16_t, 3> words;
        uint32_t a0, a7;
        int reg; // register checked afterwards (0-15)
        uint32_t value; // its value
        uint32_t pc; // program counter afterwards
        uint32_t pushed; // long at the final A7 (0: not checked)
        uint32_t cycles;
    };
    static constexpr std::array cases = {
        Case{"LEA -1(A0),A0", {0x41E8, 0xFFFF}, 0, 0x8000, 8, 0xFFFFFFFF, code_at + 4, 0, 8},
        Case{"LEA $8000.W,A1", {0x43F8, 0x8000}, 0, 0x8000, 9, 0xFFFF8000, code_at + 4, 0, 8},
        Case{"LEA $12345678.L,A2", {0x45F9, 0x1234, 0x5678}, 0, 0x8000, 10, 0x12345678, code_at + 6, 0, 12},
        Case{"PEA (A7)", {0x4857}, 0, 0x8000, 15, 0x7FFC, code_at + 2, 0x8000, 12},
        Case{"PEA 4(A0)", {0x4868, 0x0004}, 0x12345678, 0x8000, 15, 0x7FFC, code_at + 4, 0x1234567C, 16},
        Case{"JSR 6(PC)", {0x4EBA, 0x0006}, 0, 0x8000, 15, 0x7FFC, code_at + 8, code_at + 4, 18},
        Case{"JSR (A7)", {0x4E97}, 0, 0x2000, 15, 0x1FFC, 0x2000, code_at + 2, 16},
        Case{"JSR abs.L", {0x4EB9, 0x0000, 0x3000}, 0, 0x8000, 15, 0x7FFC, 0x3000, code_at + 6, 20},
        Case{"JMP (A0) odd", {0x4ED0}, 0x1235, 0x8000, 15, 0x8000, 0x1234, 0, 8},
        Case{"JMP 2(A0)", {0x4EE8, 0x0002}, 0x3000, 0x8000, 15, 0x8000, 0x3002, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::reset();
        A(0) = c.a0;
        A(7) = c.a7;
        code({c.words[0], c.words[1], c.words[2]});
        EXPECT_EQ(rig::step(), c.cycles);
        EXPECT_EQ(regs.registers[c.reg], c.value);
        EXPECT_EQ(rig::pc(), c.pc);
        if (c.pushed) {
            EXPECT_EQ(rig::peek_long(A(7)), c.pushed);
        }
    }
}

// MOVEM counts by member for 0, 1 and 16 registers: base + 4 (.W) or 8 (.L) per register.
TEST_F(Flow, MovemCountsAndLengths) {
    struct Mode {
        uint16_t part;
        int words;
        uint32_t base;
    };
    static constexpr std::array to_mem = {Mode{0x11, 0, 8},  Mode{0x21, 0, 8},  Mode{0x29, 1, 12},
                                          Mode{0x31, 1, 14}, Mode{0x38, 1, 12}, Mode{0x39, 2, 16}};
    static constexpr std::array to_regs = {Mode{0x11, 0, 12}, Mode{0x19, 0, 12}, Mode{0x29, 1, 16},
                                           Mode{0x31, 1, 18}, Mode{0x38, 1, 16}, Mode{0x39, 2, 20},
                                           Mode{0x3A, 1, 16}, Mode{0x3B, 1, 18}};
    struct Mask {
        uint16_t bits;
        uint32_t n;
    };
    static constexpr std::array masks = {Mask{0x0000, 0}, Mask{0x0100, 1}, Mask{0xFFFF, 16}};
    auto one = [](uint16_t op, int words, uint16_t mask, uint32_t cycles) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << op << " mask 0x" << mask);
        rig::reset();
        A(1) = 0x3000;
        std::vector<uint16_t> w(2 + static_cast<size_t>(words), 0);
        w[0] = op;
        w[1] = mask;
        code(w);
        EXPECT_EQ(rig::step(), cycles);
        EXPECT_EQ(rig::pc(), code_at + 4 + 2u * static_cast<uint32_t>(words));
    };
    for (const Mask& m : masks)
        for (int l = 0; l < 2; l++) {
            const uint32_t per = l ? 8 : 4;
            for (const Mode& md : to_mem)
                one(static_cast<uint16_t>(0x4880 + 0x40 * l + md.part), md.words, m.bits, md.base + per * m.n);
            for (const Mode& md : to_regs)
                one(static_cast<uint16_t>(0x4C80 + 0x40 * l + md.part), md.words, m.bits, md.base + per * m.n);
        }
}

TEST_F(Flow, MovemOrderAndValues) {
    // MOVEM.L D0/A7,-(A7): the old A7 at the top, D0 below it.
    A(7) = 0x3000;
    D(0) = 0xD0D0D0D0;
    code({0x48E7, 0x8001});
    EXPECT_EQ(rig::step(), 8u + 16u);
    EXPECT_EQ(A(7), 0x2FF8u);
    EXPECT_EQ(rig::peek_long(0x2FFC), 0x3000u);
    EXPECT_EQ(rig::peek_long(0x2FF8), 0xD0D0D0D0u);

    // MOVEM.W D0-D1,-(A0) writes D1 first, at A0 - 2, then D0 at A0 - 4.
    rig::reset();
    rig::map(0, 1, rig::Kind::trace);
    A(0) = 0x3000;
    D(0) = 0x11110000;
    D(1) = 0x2222FFFF;
    code({0x48A0, 0xC000});
    rig::log.clear();
    rig::step();
    EXPECT_EQ(rig::log, (std::vector<rig::Access>{{'w', 2, 0x2FFE, 0xFFFF}, {'w', 2, 0x2FFC, 0x0000}}));
    EXPECT_EQ(A(0), 0x2FFCu);

    // Control mode: D1, D3, A2 upwards; the base register keeps its value.
    rig::reset();
    rig::map(0, 1, rig::Kind::trace);
    A(0) = 0x3000;
    D(1) = 1;
    D(3) = 3;
    A(2) = 0xA2;
    code({0x48D0, 0x040A});
    rig::log.clear();
    rig::step();
    EXPECT_EQ(rig::log, (std::vector<rig::Access>{{'w', 4, 0x3000, 1}, {'w', 4, 0x3004, 3}, {'w', 4, 0x3008, 0xA2}}));
    EXPECT_EQ(A(0), 0x3000u);

    // MOVEM.W (A1),D2 and (A1),A2 sign-extend.
    rig::reset();
    A(1) = 0x3000;
    rig::poke_word(0x3000, 0x8000);
    rig::poke_word(0x3002, 0x8001);
    code({0x4C91, 0x0404});
    EXPECT_EQ(rig::step(), 12u + 8u);
    EXPECT_EQ(D(2), 0xFFFF8000u);
    EXPECT_EQ(A(2), 0xFFFF8001u);
    EXPECT_EQ(A(1), 0x3000u);

    // MOVEM.L (A0)+,D0/A0: A0 ends past the list, replacing the loaded value.
    rig::reset();
    rig::map(0, 1, rig::Kind::trace);
    A(0) = 0x3000;
    rig::poke_long(0x3000, 0x12345678);
    rig::poke_long(0x3004, 0x9ABCDEF0);
    code({0x4CD8, 0x0101});
    rig::log.clear();
    rig::step();
    EXPECT_EQ(D(0), 0x12345678u);
    EXPECT_EQ(A(0), 0x3008u);
    EXPECT_EQ(rig::log.size(), 2u);

    // Empty masks move nothing and leave (An)+ and -(An) alone.
    rig::reset();
    rig::map(0, 1, rig::Kind::trace);
    A(0) = 0x3000;
    code({0x4CD8, 0x0000, 0x48E0, 0x0000});
    rig::log.clear();
    EXPECT_EQ(rig::run(2), 12u + 8u);
    EXPECT_TRUE(rig::log.empty());
    EXPECT_EQ(A(0), 0x3000u);
}

// A MOVEM into ROM stops at its first bus error: one refused write, one frame.
TEST_F(Flow, MovemIntoRomStacksOneFrame) {
    rig::map(0x20, 1, rig::Kind::rom);
    A(0) = 0x200000;
    code({0x48D0, 0x7FFF}); // MOVEM.L D0-D7/A0-A6,(A0)
    EXPECT_EQ(rig::step(), 8u + 15u * 8u);
    EXPECT_EQ(rig::vector_taken(), 2);
    EXPECT_EQ(rig::log.size(), 1u);
    EXPECT_TRUE(rig::log[0].refused);
    EXPECT_EQ(A(7), rig::ssp - 14);
    EXPECT_EQ(rig::frame0().pc, code_at);
    EXPECT_EQ(rig::peek_long(0x200000), 0u);
}

// Other handlers stopped by a bus error: a read-modify-write whose read fails does not write, a
// source (An)+ whose read fails is not stepped, and a -(An) write-only operand keeps its step.
TEST_F(Flow, BusErrorsInTheMiddleOfAHandler) {
    struct Case {
        const char* what;
        uint16_t op;
        rig::Kind kind;
        uint32_t a0_after;
        size_t accesses;
    };
    static constexpr std::array cases = {
        Case{"NEG.W (A0) on a fault page", 0x4450, rig::Kind::fault, 0x200000, 1},
        Case{"NOT.L (A0) in ROM", 0x4690, rig::Kind::rom, 0x200000, 2},
        Case{"TST.W (A0)+ on a fault page", 0x4A58, rig::Kind::fault, 0x200000, 1},
        Case{"CLR.W -(A0) in ROM", 0x4260, rig::Kind::rom, 0x1FFFFE, 1},
        Case{"MOVE (A0)+,SR on a fault page", 0x46D8, rig::Kind::fault, 0x200000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::reset();
        rig::map(0x1F, 2, c.kind);
        A(0) = 0x200000;
        set_ccr(X | V);
        code({c.op});
        rig::step();
        EXPECT_EQ(rig::vector_taken(), 2);
        EXPECT_EQ(A(0), c.a0_after);
        EXPECT_EQ(rig::log.size(), c.accesses);
        EXPECT_EQ(A(7), rig::ssp - 14);
        EXPECT_EQ(rig::frame0().pc, code_at);
        EXPECT_EQ(regs.supervisor, 1);
    }
}

TEST_F(Flow, Chk) {
    struct Case {
        const char* what;
        std::array<uint16_t, 2> words;
        uint32_t d1, d2, ccr_in;
        bool traps;
        uint32_t ccr_out, cycles;
    };
    static constexpr std::array cases = {
        Case{"CHK.W #10 with 10", {0x43BC, 10}, 10, 0, X | N | Z | V | C, false, X | N | Z | V | C, 14},
        Case{"CHK.W #10 with 11", {0x43BC, 10}, 11, 0, X | N | Z | V | C, true, X | Z | V | C, 14},
        Case{"CHK.W #10 with -1", {0x43BC, 10}, 0xFFFF, 0, Z, true, N | Z, 14},
        Case{"CHK.W #-5 with -1", {0x43BC, 0xFFFB}, 0xFFFF, 0, 0, true, N, 14},
        Case{"CHK.W #10 with $80000005", {0x43BC, 10}, 0x80000005, 0, 0, false, 0, 14},
        Case{"CHK.L D2,D1 with $80000000", {0x4302}, 0x80000000, 100, 0, true, N, 10},
        Case{"CHK.L D2,D1 above", {0x4302}, 101, 100, N, true, 0, 10},
        Case{"CHK.L D2,D1 within", {0x4302}, 100, 100, N, false, N, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig::reset();
        D(1) = c.d1;
        D(2) = c.d2;
        set_ccr(c.ccr_in);
        code({c.words[0], c.words[1]});
        const uint32_t next = code_at + (c.words[0] == 0x43BC ? 4u : 2u);
        EXPECT_EQ(rig::step(), c.cycles);
        EXPECT_EQ(ccr(), c.ccr_out);
        if (c.traps) {
            EXPECT_EQ(rig::vector_taken(), 6);
            EXPECT_EQ(rig::frame().pc, next);
        } else {
            EXPECT_EQ(rig::pc(), next);
        }
    }
}

TEST_F(Flow, TrapsStackTheNextInstruction) {
    struct Case {
        uint16_t op;
        uint32_t ccr_in;
        int vector;
    };
    static constexpr std::array cases = {
        Case{0x4E40, 0, 32}, Case{0x4E4F, 0, 47}, Case{0x4E45, 0, 37}, Case{0x4E76, V, 7}, Case{0x4E76, 0, -1},
    };
    for (const Case& c : cases) {
        rig::reset();
        set_ccr(c.ccr_in);
        code({c.op});
        EXPECT_EQ(rig::step(), 4u);
        EXPECT_EQ(rig::vector_taken(), c.vector) << std::hex << c.op;
        if (c.vector < 0) {
            EXPECT_EQ(rig::pc(), code_at + 2);
        } else {
            EXPECT_EQ(rig::frame().pc, code_at + 2);
        }
    }
}

TEST_F(Flow, LinkUnlink) {
    // LINK A7,#0 stores the decremented A7.
    A(7) = 0x8000;
    code({0x4E57, 0x0000});
    EXPECT_EQ(rig::step(), 18u);
    EXPECT_EQ(rig::peek_long(0x7FFC), 0x7FFCu);
    EXPECT_EQ(A(7), 0x7FFCu);

    rig::reset();
    A(6) = 0x12345678;
    code({0x4E56, 0xFFF8}); // LINK A6,#-8
    rig::step();
    EXPECT_EQ(rig::peek_long(0x7FFC), 0x12345678u);
    EXPECT_EQ(A(6), 0x7FFCu);
    EXPECT_EQ(A(7), 0x7FF4u);
    EXPECT_EQ(rig::pc(), code_at + 4);

    code({0x4E5E}, 0x2000); // UNLK A6
    EXPECT_EQ(rig::step(), 12u);
    EXPECT_EQ(A(6), 0x12345678u);
    EXPECT_EQ(A(7), 0x8000u);
    EXPECT_EQ(rig::pc(), 0x2002u);

    rig::reset();
    rig::poke_long(0x3000, 0x1234);
    A(7) = 0x3000;
    code({0x4E5F}); // UNLK A7: the loaded long is A7's final value
    rig::step();
    EXPECT_EQ(A(7), 0x1234u);
}

// Privileged control instructions in user mode: exception 8 at their own address, normal count,
// nothing changed.
TEST_F(Flow, PrivilegedFormsInUserMode) {
    struct Case {
        uint16_t op, ext;
        uint32_t cycles;
    };
    static constexpr std::array cases = {Case{0x4E6B, 0, 4}, Case{0x4E63, 0, 4}, Case{0x4E70, 0, 132},
                                         Case{0x4E72, 0x2000, 4}, Case{0x4E73, 0, 20}};
    for (const Case& c : cases) {
        rig::reset();
        user_mode();
        A(3) = 0x33333333;
        mfp.iera = 0x5A;
        code({c.op, c.ext});
        EXPECT_EQ(rig::step(), c.cycles) << std::hex << c.op;
        EXPECT_EQ(rig::vector_taken(), 8) << std::hex << c.op;
        EXPECT_EQ(rig::frame().pc, code_at);
        EXPECT_EQ(A(3), 0x33333333u);
        EXPECT_EQ(regs.usp, rig::usp);
        EXPECT_EQ(mfp.iera, 0x5A);
        EXPECT_EQ(regs.special_flags & SPCFLAG_STOP, 0u);
    }
}

TEST_F(Flow, UspAndReset) {
    code({0x4E6B, 0x4E63}); // MOVE USP,A3; MOVE A3,USP
    EXPECT_EQ(rig::step(), 4u);
    EXPECT_EQ(A(3), rig::usp);
    A(3) = 0x4444;
    rig::step();
    EXPECT_EQ(regs.usp, 0x4444u);

    rig::reset();
    for (int r = 0; r < 15; r++) regs.registers[r] = 0x100u * static_cast<uint32_t>(r);
    mfp.iera = 0x5A;
    code({0x4E70});
    EXPECT_EQ(rig::step(), 132u);
    EXPECT_EQ(mfp.iera, 0); // the MFP was reset
    EXPECT_EQ(rig::pc(), code_at + 2);
    for (int r = 0; r < 15; r++) EXPECT_EQ(regs.registers[r], 0x100u * static_cast<uint32_t>(r));
    EXPECT_EQ(A(7), rig::ssp);
    EXPECT_EQ(regs.supervisor, 1);
}

// STOP leaves the processor stopped until an interrupt above the new mask is taken, which stacks
// STOP + 4.
TEST_F(Flow, StopUntilAnInterrupt) {
    pending = 0;
    code({0x4E72, 0x2000});
    EXPECT_EQ(rig::step(), 4u);
    EXPECT_NE(regs.special_flags & SPCFLAG_STOP, 0u);
    EXPECT_EQ(regs.intmask, 0);
    EXPECT_EQ(rig::pc(), code_at + 4);
    pend_vbl();
    checkpend();
    EXPECT_EQ(regs.special_flags & SPCFLAG_STOP, 0u);
    EXPECT_EQ(rig::vector_taken(), 28);
    EXPECT_EQ(rig::frame().pc, code_at + 4);

    // STOP #$2700: no source of the ST ends it.
    rig::reset();
    pending = 0;
    code({0x4E72, 0x2700});
    rig::step();
    pend_vbl();
    pend_hbl();
    checkpend();
    EXPECT_NE(regs.special_flags & SPCFLAG_STOP, 0u);
    EXPECT_EQ(rig::pc(), code_at + 4);
    pending = 0;
    regs.special_flags = 0;

    // STOP #$0300 also enters user mode.
    rig::reset();
    code({0x4E72, 0x0300});
    rig::step();
    EXPECT_EQ(regs.supervisor, 0);
    EXPECT_EQ(A(7), rig::usp);
    EXPECT_EQ(regs.isp, rig::ssp);
    EXPECT_EQ(regs.intmask, 3);
}

TEST_F(Flow, Returns) {
    // RTE to user mode: A7 from usp, the supervisor stack pointer 6 bytes above the frame.
    rig::poke_word(rig::ssp - 6, 0x0000);
    rig::poke_long(rig::ssp - 4, 0x2000);
    A(7) = rig::ssp - 6;
    code({0x4E73});
    EXPECT_EQ(rig::step(), 20u);
    EXPECT_EQ(rig::pc(), 0x2000u);
    EXPECT_EQ(regs.supervisor, 0);
    EXPECT_EQ(A(7), rig::usp);
    EXPECT_EQ(regs.isp, rig::ssp);

    // RTR: only the condition codes.
    rig::reset();
    rig::poke_word(0x3000, 0xFFFF);
    rig::poke_long(0x3002, 0x2001);
    A(7) = 0x3000;
    code({0x4E77});
    EXPECT_EQ(rig::step(), 20u);
    EXPECT_EQ(ccr(), X | N | Z | V | C);
    EXPECT_EQ(regs.supervisor, 1);
    EXPECT_EQ(regs.intmask, 7);
    EXPECT_EQ(regs.trace1, 0);
    EXPECT_EQ(rig::pc(), 0x2000u);
    EXPECT_EQ(A(7), 0x3006u);

    // RTD #8 and RTS (to an odd address).
    rig::reset();
    rig::poke_long(0x3000, 0x2000);
    A(7) = 0x3000;
    code({0x4E74, 0x0008});
    EXPECT_EQ(rig::step(), 16u);
    EXPECT_EQ(A(7), 0x300Cu);
    EXPECT_EQ(rig::pc(), 0x2000u);

    rig::reset();
    rig::poke_long(0x3000, 0x12345);
    A(7) = 0x3000;
    code({0x4E75});
    EXPECT_EQ(rig::step(), 16u);
    EXPECT_EQ(rig::pc(), 0x12344u);
    EXPECT_EQ(A(7), 0x3004u);
}

// A return address that the set-PC routine refuses resets the machine inside the handler: RTS
// still adds 4 to the reset A7; RTR's MakeFromSR finds the reset status register.
TEST_F(Flow, ReturnThatResetsTheMachine) {
    struct Case {
        uint16_t op;
        uint32_t a7;
    };
    static constexpr std::array cases = {Case{0x4E75, 0xF004}, Case{0x4E77, 0xF000}, Case{0x4E73, 0xF000}};
    for (const Case& c : cases) {
        rig::reset();
        if (c.op == 0x4E75) {
            rig::poke_long(0x3000, 0x500000);
        } else {
            rig::poke_word(0x3000, 0x001F); // user mode for RTE; all codes
            rig::poke_long(0x3002, 0x500000);
        }
        A(7) = 0x3000;
        code({c.op});
        rig::step();
        EXPECT_EQ(rig::pc(), 0xFC0000u) << std::hex << c.op;
        EXPECT_EQ(A(7), c.a7) << std::hex << c.op;
        EXPECT_EQ(regs.supervisor, 1);
        EXPECT_EQ(regs.intmask, 7);
    }
}

// The list-5 twins: odd stack addresses, MOVEM's start address and the fixed part of its count.
TEST_F(Flow, PrefetchTwins) {
    rig::reset(5);
    A(7) = 0x8001;
    D(0) = 1;
    code({0x48E7, 0xFF00}); // MOVEM.L D0-D7,-(A7) at an odd A7
    EXPECT_EQ(rig::step(), 8u);
    EXPECT_EQ(rig::vector_taken(), 3);
    EXPECT_EQ(last_fault_for_exception_3, 0x8001u);

    rig::reset(5);
    A(7) = 0x8000;
    code({0x48E7, 0xFF00});
    EXPECT_EQ(rig::step(), 8u + 64u);
    EXPECT_EQ(A(7), 0x8000u - 32u);

    rig::reset(5);
    A(6) = 0x2001;
    code({0x4E5E}); // UNLK A6 with an odd A6: A7 is set first
    EXPECT_EQ(rig::step(), 12u);
    EXPECT_EQ(rig::vector_taken(), 3);
    EXPECT_EQ(A(6), 0x2001u);

    rig::reset(5);
    A(0) = 0x3001;
    code({0x4C90, 0x0000}); // MOVEM.W (A0) with an empty mask still tests the address
    EXPECT_EQ(rig::step(), 12u);
    EXPECT_EQ(rig::vector_taken(), 3);

    rig::reset(5);
    A(0) = 0x1001;
    code({0x4250}); // CLR.W (A0)
    EXPECT_EQ(rig::step(), 12u);
    EXPECT_EQ(last_fault_for_exception_3, 0x1001u);
    EXPECT_EQ(last_addr_for_exception_3, code_at + 2);

    rig::reset(5);
    user_mode();
    A(0) = 0x3001;
    code({0x46D0}); // MOVE (A0),SR in user mode: privilege first
    rig::step();
    EXPECT_EQ(rig::vector_taken(), 8);

    // LINK takes its displacement from memory after the first refill.
    rig::reset(5);
    A(7) = 0x8000;
    code({0x4E56, 0xFFF0});
    rig::poke_word(code_at + 2, 0xFFF8);
    EXPECT_EQ(rig::step(), 18u);
    EXPECT_EQ(A(7), 0x7FF4u);
}

// The format-word RTE of lists 0-3: format 0, throwaway format 1, unknown format 4.
TEST_F(Flow, FormatWordRte) {
    rig::reset(3);
    rig::poke_word(0x3000, 0x2000);
    rig::poke_long(0x3002, 0x2000);
    rig::poke_word(0x3006, 0x0000);
    A(7) = 0x3000;
    code({0x4E73});
    EXPECT_EQ(rig::step(), 20u);
    EXPECT_EQ(rig::pc(), 0x2000u);
    EXPECT_EQ(A(7), 0x3008u);

    rig::reset(3);
    rig::poke_word(0x3000, 0x2000);
    rig::poke_long(0x3002, 0x9999);
    rig::poke_word(0x3006, 0x1000); // throwaway
    rig::poke_word(0x3008, 0x0000); // user mode, format 0
    rig::poke_long(0x300A, 0x2400);
    rig::poke_word(0x300E, 0x0000);
    A(7) = 0x3000;
    code({0x4E73});
    rig::step();
    EXPECT_EQ(rig::pc(), 0x2400u);
    EXPECT_EQ(regs.supervisor, 0);
    EXPECT_EQ(regs.isp, 0x3010u);

    rig::reset(3);
    rig::poke_word(0x3006, 0x4000);
    A(7) = 0x3000;
    code({0x4E73});
    rig::step();
    EXPECT_EQ(rig::vector_taken(), 14);
}

// The 68010/68020 forms of lists 0-3 (installed through the test hook).
TEST_F(Flow, HigherListForms) {
    rig::reset(2);
    D(0) = 0;
    D(1) = 0x1234;
    code({0x4C40, 0x1001}); // DIVU.L D0,D1 by zero
    EXPECT_EQ(rig::step(), 8u);
    EXPECT_EQ(rig::vector_taken(), 5);
    EXPECT_EQ(rig::frame().pc, code_at + 4);
    EXPECT_EQ(D(1), 0x1234u);

    struct Div {
        uint16_t ext;
        uint32_t d0, d1, d2, d1_out, d2_out, ccr_out;
    };
    static constexpr std::array divs = {
        Div{0x1402, 1, 0, 1, 0, 1, N | V}, // DIVU.L 2^32 / 1 overflows
        Div{0x1C02, 2, 0xFFFFFFF9, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF, N}, // DIVS.L -7 / 2
        Div{0x1001, 3, 100, 0, 33, 0, 0}, // DIVU.L 100 / 3 (Dr = Dq)
        Div{0x1402, 7, 100, 0, 14, 2, 0}, // DIVU.L 100 / 7, remainder 2
    };
    for (const Div& c : divs) {
        rig::reset(2);
        D(0) = c.d0;
        D(1) = c.d1;
        D(2) = c.d2;
        set_ccr(C);
        code({0x4C40, c.ext});
        rig::step();
        EXPECT_EQ(D(1), c.d1_out) << std::hex << c.ext;
        EXPECT_EQ(D(2), c.d2_out) << std::hex << c.ext;
        EXPECT_EQ(ccr(), c.ccr_out) << std::hex << c.ext;
    }

    rig::reset(2);
    D(0) = D(1) = 0x10000;
    code({0x4C00, 0x1800}); // MULS.L D0,D1: the product does not fit
    rig::step();
    EXPECT_EQ(D(1), 0u);
    EXPECT_EQ(ccr(), V);

    rig::reset(2);
    A(0) = 0x3000;
    rig::poke_long(0x2FFC, 3);
    rig::poke_long(0x3000, 5);
    D(2) = 7;
    code({0x4C18, 0x2000, 0x4C20, 0x2000}); // MULU.L (A0)+,D2; MULU.L -(A0),D2
    EXPECT_EQ(rig::step(), 16u);
    EXPECT_EQ(A(0), 0x3004u);
    EXPECT_EQ(rig::pc(), code_at + 4);
    EXPECT_EQ(D(2), 35u);
    EXPECT_EQ(rig::step(), 18u);
    EXPECT_EQ(A(0), 0x3000u);
    EXPECT_EQ(D(2), 175u);

    rig::reset(2);
    A(6) = 0xAAAA;
    A(7) = 0x20000;
    code({0x480E, 0xFFFF, 0x0000}); // LINK.L A6,#-$10000
    EXPECT_EQ(rig::step(), 22u);
    EXPECT_EQ(rig::peek_long(0x1FFFC), 0xAAAAu);
    EXPECT_EQ(A(6), 0x1FFFCu);
    EXPECT_EQ(A(7), 0xFFFCu);

    rig::reset(2);
    code({0x4848}); // BKPT #0
    EXPECT_EQ(rig::step(), 4u);
    EXPECT_EQ(rig::vector_taken(), 4);
    EXPECT_EQ(rig::frame().pc, code_at + 2);

    rig::reset(2);
    code({0x4E7B, 0x0803}); // MOVEC D0,MSP: refused at level 2
    EXPECT_EQ(rig::step(), 8u);
    EXPECT_EQ(rig::vector_taken(), 4);
    EXPECT_EQ(rig::frame().pc, code_at);

    rig::reset(3);
    A(0) = 0x400;
    set_ccr(X | C);
    code({0x4E7B, 0x8801, 0x4E7A, 0x1801, 0x42C0}); // MOVEC A0,VBR; MOVEC VBR,D1; MOVE CCR,D0
    EXPECT_EQ(rig::run(2), 16u);
    EXPECT_EQ(regs.vbr, 0x400u);
    EXPECT_EQ(D(1), 0x400u);
    D(0) = 0xFFFFFFFF;
    EXPECT_EQ(rig::step(), 6u);
    EXPECT_EQ(D(0), 0xFFFF0011u);
}

// Self-checking programs: each ends with ILLEGAL and leaves D7 = 0 on success (else the number
// of the check that failed).
std::string source_of(const std::string& rel) {
    std::ifstream f(std::string(VINTARIUM_SOURCE_DIR) + "/tests/m68k/" + rel);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST_F(Flow, SelfCheckingPrograms) {
    if (!rig::have_assembler()) GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
    for (const char* name : {"line4/movem.s", "line4/recurse.s", "move/strcpy.s"}) {
        SCOPED_TRACE(name);
        rig::reset();
        const std::string src = source_of(name);
        ASSERT_FALSE(src.empty());
        ASSERT_TRUE(rig::load_asm(code_at, src));
        D(7) = 0xFFFFFFFF;
        rig::run_until(rig::vector_target(4), 100000);
        EXPECT_EQ(rig::vector_taken(), 4);
        EXPECT_EQ(D(7), 0u);
    }
}

} // namespace
