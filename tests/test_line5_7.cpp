// Lines 5 to 7: ADDQ, SUBQ, Scc, DBcc, Bcc, BRA, BSR, MOVEQ in the installed 68000 list, and the
// forms of the never-installed lists (TRAPcc, Bcc.L, full-format index, prefetch checks).
#include <array>

#include "core/dispatch.h"
#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

using L57 = Rig;

// Lines 5, 6, 7, 9, B and D of every list: each family has its real handler. The 68020 lists add
// TRAPcc and Bcc.L and hold full-format twins where the 68000 lists hold brief-format ones.
TEST_F(L57, NoPlaceholderInLines5To7And9BD) {
    constexpr int want_5_7[6] = {293, 293, 293, 245, 245, 245};
    for (int n = 0; n < 6; n++) {
        int count_5_7 = 0, count_9bd = 0;
        const handler_entry* list = handler_list(n);
        for (int i = 0; i < handler_list_length(n); i++) {
            const uint32_t line = list[i].opcode >> 12;
            const bool l57 = line >= 5 && line <= 7, l9bd = line == 9 || line == 0xB || line == 0xD;
            if (!l57 && !l9bd) continue;
            const handler_info* info = find_handler_info(list[i].handler);
            ASSERT_NE(info, nullptr);
            EXPECT_FALSE(info->placeholder) << info->name;
            (l57 ? count_5_7 : count_9bd)++;
        }
        EXPECT_EQ(count_5_7, want_5_7[n]) << "list " << n;
        EXPECT_EQ(count_9bd, 258) << "list " << n;
    }
}

// Destination rows of the ADDQ/SUBQ member table: mode bits, .B/.W/.L counts (0: no member), length.
struct QuickRow {
    uint16_t mode_bits;
    uint32_t b, w, l;
    uint32_t length;
};
constexpr std::array quick_rows = {
    QuickRow{0x00, 4, 4, 8, 2},    QuickRow{0x08, 0, 8, 8, 2},    QuickRow{0x10, 12, 12, 20, 2},
    QuickRow{0x18, 12, 12, 20, 2}, QuickRow{0x20, 14, 14, 22, 2}, QuickRow{0x28, 16, 16, 24, 4},
    QuickRow{0x30, 18, 18, 26, 4}, QuickRow{0x38, 16, 16, 24, 4}, QuickRow{0x39, 20, 20, 28, 6},
};

TEST_F(L57, QuickCountsAndLengths) {
    for (const auto& row : quick_rows) {
        for (uint16_t sub : {0x000, 0x100}) {
            const uint32_t counts[3] = {row.b, row.w, row.l};
            for (uint16_t sz = 0; sz < 3; sz++) {
                if (!counts[sz]) continue;
                const uint16_t op = uint16_t(0x5000 | sub | (sz << 6) | row.mode_bits);
                place(code_at, {op, 0x3000, 0x3000});
                A(0) = 0x2000;
                EXPECT_EQ(step(), counts[sz]) << std::hex << op;
                EXPECT_EQ(pc(), code_at + row.length) << std::hex << op;
            }
        }
    }
}

struct QuickCase {
    uint16_t op;
    uint32_t d_in, ccr_in, d_out, ccr_out;
};
// Register forms: D2 is the operand; An forms leave every flag.
constexpr std::array quick_cases = {
    QuickCase{0x5202, 0x123456FF, 0, 0x12345600, Z | C | X}, // ADDQ.B #1,D2
    QuickCase{0x5242, 0x00007FFF, 0, 0x00008000, N | V}, // ADDQ.W #1,D2
    QuickCase{0x5382, 0x00000000, 0, 0xFFFFFFFF, N | C | X}, // SUBQ.L #1,D2
    QuickCase{0x5102, 0x00000008, N | V | C | X, 0x00000000, Z}, // SUBQ.B #8,D2
    QuickCase{0x508A, 0x0000FFFC, Z | N, 0x00010004, Z | N}, // ADDQ.L #8,A2
    QuickCase{0x504A, 0x0000FFFC, V, 0x00010004, V}, // ADDQ.W #8,A2: whole register
    QuickCase{0x534A, 0x00000000, 0, 0xFFFFFFFF, 0}, // SUBQ.W #1,A2
};

TEST_F(L57, QuickRegisterResultsAndFlags) {
    for (const auto& c : quick_cases) {
        place(code_at, {c.op});
        regs.registers[c.op & 0xF] = c.d_in; // D2 (0x02) or A2 (0x0A)
        set_ccr(c.ccr_in);
        step();
        EXPECT_EQ(regs.registers[c.op & 0xF], c.d_out) << std::hex << c.op;
        EXPECT_EQ(ccr(), c.ccr_out) << std::hex << c.op;
    }
}

TEST_F(L57, QuickMemoryReadModifyWrite) {
    // ADDQ.B #1,(A7)+: byte step of A7 is 2.
    place(code_at, {0x521F});
    A(7) = 0x1000 + 0x2000;
    put_byte(0x3000, 0x7F);
    EXPECT_EQ(step(), 12u);
    EXPECT_EQ(get_byte(0x3000), 0x80u);
    EXPECT_EQ(A(7), 0x3002u);
    EXPECT_EQ(ccr(), N | V);
    // SUBQ.L #4,-(A0)
    place(code_at, {0x59A0});
    A(0) = 0x2000;
    put_long(0x1FFC, 3);
    EXPECT_EQ(step(), 22u);
    EXPECT_EQ(A(0), 0x1FFCu);
    EXPECT_EQ(get_long(0x1FFC), 0xFFFFFFFFu);
    EXPECT_EQ(ccr(), N | C | X);
    // SUBQ.W #1,1(A0): odd word, no exception in the 68000 list
    place(code_at, {0x5368, 0x0001});
    A(0) = 0x5000;
    put_word(0x5001, 0x0100);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(get_word(0x5001), 0x00FFu);
    EXPECT_EQ(pc(), code_at + 4);
    // ADDQ.L #1,abs.L: top byte of the address ignored
    place(code_at, {0x52B9, 0x1200, 0x6000});
    put_long(0x6000, 41);
    EXPECT_EQ(step(), 28u);
    EXPECT_EQ(get_long(0x6000), 42u);
    EXPECT_EQ(pc(), code_at + 6);
}

// Opcodes of these lines without a family: illegal instruction (vector 4).
TEST_F(L57, IllegalOpcodesOfLines5And7) {
    for (uint16_t op : {0x5008, 0x7100, 0x50FA, 0x50FC, 0x513D}) {
        place(code_at, {op, 0, 0});
        step();
        EXPECT_EQ(pc(), vec(4)) << std::hex << op;
    }
}

// Scc rows: mode bits, count, length; each run with ST (true) and SF (false).
struct SccRow {
    uint16_t mode_bits;
    uint32_t count, length;
};
constexpr std::array scc_rows = {
    SccRow{0x00, 4, 2},  SccRow{0x10, 12, 2}, SccRow{0x18, 12, 2}, SccRow{0x20, 14, 2},
    SccRow{0x28, 16, 4}, SccRow{0x30, 18, 4}, SccRow{0x38, 16, 4}, SccRow{0x39, 20, 6},
};

TEST_F(L57, SccCountsLengthsAndValue) {
    for (const auto& row : scc_rows) {
        for (uint16_t cc : {0, 1}) {
            const uint16_t op = uint16_t(0x50C0 | (cc << 8) | row.mode_bits);
            place(code_at, {op, 0x3000, 0x3000});
            A(0) = 0x2000;
            D(0) = 0x12345655;
            D(3) = 0;
            put_byte(0x3000, 0x55);
            put_byte(0x2000, 0x55);
            put_byte(0x1FFF, 0x55);
            put_byte(0x5000, 0x55);
            const uint32_t before = ccr();
            EXPECT_EQ(step(), row.count) << std::hex << op;
            EXPECT_EQ(pc(), code_at + row.length) << std::hex << op;
            const uint32_t where = row.mode_bits == 0x00   ? 0
                                   : row.mode_bits == 0x20 ? 0x1FFF
                                   : row.mode_bits == 0x28 ? 0x5000
                                   : row.mode_bits >= 0x38 ? 0x3000
                                                           : 0x2000;
            const uint32_t got = where ? get_byte(where) : D(0) & 0xFF;
            EXPECT_EQ(got, cc == 0 ? 0xFFu : 0x00u) << std::hex << op;
            if (!where) {
                EXPECT_EQ(D(0) >> 8, 0x123456u);
            }
            EXPECT_EQ(ccr(), before);
        }
    }
    // SNE -(A7): A7 steps by 2 for a byte.
    place(code_at, {0x56E7});
    A(7) = 0x2000;
    set_ccr(0);
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(A(7), 0x1FFEu);
    EXPECT_EQ(get_byte(0x1FFE), 0xFFu);
}

// The sixteen conditions through Scc Dn, against the flag combinations that decide them.
TEST_F(L57, SixteenConditions) {
    for (uint32_t flags = 0; flags < 16; flags++) {
        const bool c = flags & C, v = flags & V, z = flags & Z, n = flags & N;
        const bool expect[16] = {true, false, !c && !z, c || z, !c,     c,      !z,           z,
                                 !v,   v,     !n,       n,      n == v, n != v, !z && n == v, z || n != v};
        for (uint16_t cc = 0; cc < 16; cc++) {
            place(code_at, {uint16_t(0x50C1 | (cc << 8))});
            set_ccr(flags);
            step();
            EXPECT_EQ(D(1) & 0xFF, expect[cc] ? 0xFFu : 0u) << "cc " << cc << " flags " << flags;
        }
    }
}

struct DbCase {
    uint16_t op;
    uint32_t ccr, d_in;
    int16_t disp;
    uint32_t cycles, next, d_out;
};
constexpr std::array db_cases = {
    DbCase{0x51C8, 0, 0x12340000, -4, 14, code_at + 4, 0x1234FFFF}, // DBF, counter runs out
    DbCase{0x51C8, 0, 0x00010001, -4, 10, code_at - 2, 0x00010000}, // DBF branches
    DbCase{0x56C8, 0, 5, 0x40, 12, code_at + 4, 5}, // DBNE, Z = 0: condition holds
    DbCase{0x57C8, 0, 5, 0x40, 10, code_at + 2 + 0x40, 4}, // DBEQ, Z = 0: counts, branches
    DbCase{0x50C8, 0, 0, -4, 12, code_at + 4, 0}, // DBT never counts
    DbCase{0x51C8, 0, 2, 3, 10, code_at + 5, 1}, // odd displacement: odd pc
};

TEST_F(L57, DbccPaths) {
    for (const auto& c : db_cases) {
        place(code_at, {c.op, uint16_t(c.disp)});
        D(0) = c.d_in;
        set_ccr(c.ccr);
        EXPECT_EQ(step(), c.cycles) << std::hex << c.op;
        EXPECT_EQ(pc(), c.next) << std::hex << c.op;
        EXPECT_EQ(D(0), c.d_out) << std::hex << c.op;
        EXPECT_EQ(ccr(), c.ccr);
    }
}

struct BranchCase {
    uint32_t at;
    uint16_t op, ext;
    uint32_t ccr, cycles, next;
};
constexpr std::array branch_cases = {
    BranchCase{0x1000, 0x670E, 0, Z, 10, 0x1010}, // BEQ.B taken
    BranchCase{0x1000, 0x670E, 0, 0, 8, 0x1002}, // BEQ.B not taken
    BranchCase{0x10000, 0x6600, 0x8000, 0, 10, 0x8002}, // BNE.W back over a page boundary
    BranchCase{0x10000, 0x6600, 0x8000, Z, 12, 0x10004}, // BNE.W not taken
    BranchCase{0x1000, 0x60FE, 0, 0, 10, 0x1000}, // BRA.B to itself
    BranchCase{0x1000, 0x6080, 0, 0, 10, 0x0F82}, // BRA.B -128
    BranchCase{0xFFF0, 0x6000, 0x0100, 0, 10, 0x100F2}, // BRA.W forward over a page boundary
    BranchCase{0x2000, 0x6201, 0, C, 8, 0x2002}, // BHI.B, C set
    BranchCase{0x2000, 0x6F00, 0xFFFF, Z, 10, 0x2001}, // BLE.W, odd target
};

TEST_F(L57, BccAndBra) {
    for (const auto& c : branch_cases) {
        place(c.at, {c.op, c.ext});
        set_ccr(c.ccr);
        const uint8_t* const base = regs.insn_base;
        EXPECT_EQ(step(), c.cycles) << std::hex << c.at << " " << c.op;
        EXPECT_EQ(regs.insn_base, base) << "a branch inside the block is a pointer move";
        EXPECT_EQ(pc(), c.next) << std::hex << c.at << " " << c.op;
        // insn_ptr is the host address of the new program counter
        EXPECT_EQ(regs.insn_ptr, get_real_address(c.next)) << std::hex << c.op;
    }
}

// A branch whose target lies in another bank goes through m68k_setpc, which maps it.
TEST_F(L57, BranchIntoAnotherBankIsMapped) {
    rig::map(0xFA, 2, rig::Kind::rom);
    // BSR.L from RAM into the cartridge area at 0xFA0000
    place(code_at, {0x61FF, 0x00F9, 0xEFFE});
    EXPECT_EQ(step(), 18u);
    EXPECT_EQ(pc(), 0xFA0000u);
    EXPECT_EQ(regs.insn_ptr, get_real_address(0xFA0000));
    EXPECT_EQ(regs.insn_base, regs.insn_ptr);
    EXPECT_EQ(get_long(A(7)), code_at + 6);
    // BRA.W from there into the void area below it: reset to the ROM start, as a JMP there does
    rig::poke_word(0xFA0000, 0x6000);
    rig::poke_word(0xFA0002, 0x8000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(step(), 10u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SetPC invalid PC in void area, reseting \n");
    EXPECT_EQ(pc(), 0xFC0000u);
}

TEST_F(L57, BsrThreeSizes) {
    struct Case {
        uint16_t op, e1, e2;
        uint32_t ret, next;
    };
    constexpr std::array cases = {
        Case{0x6100, 0x0100, 0, code_at + 4, code_at + 0x102}, // BSR.W
        Case{0x6110, 0, 0, code_at + 2, code_at + 0x12}, // BSR.B
        Case{0x61FF, 0x0001, 0x0000, code_at + 6, code_at + 0x10002}, // BSR.L
        Case{0x61FF, 0xFFFF, 0xF000, code_at + 6, code_at - 0xFFE}, // BSR.L backwards
    };
    for (const auto& c : cases) {
        place(code_at, {c.op, c.e1, c.e2});
        A(7) = 0x2000;
        set_ccr(Z | C);
        EXPECT_EQ(step(), 18u) << std::hex << c.op;
        EXPECT_EQ(A(7), 0x1FFCu);
        EXPECT_EQ(get_long(0x1FFC), c.ret) << std::hex << c.op;
        EXPECT_EQ(pc(), c.next) << std::hex << c.op;
        EXPECT_EQ(ccr(), Z | C);
    }
}

// A bus error in a handler's write does not cut it short: its count is returned and execution
// resumes at the bus-error handler.
TEST_F(L57, BusErrorInsideHandler) {
    rig::map(0x50, 1, rig::Kind::rom); // 0x500000-0x50FFFF refuses writes
    struct Case {
        uint16_t op, e1, e2;
        uint32_t cycles;
    };
    constexpr std::array cases = {Case{0x50F9, 0x0050, 0x1000, 20}, // ST $501000
                                  Case{0x52B9, 0x0050, 0x1000, 28}}; // ADDQ.L #1,$501000
    for (const auto& c : cases) {
        place(code_at, {c.op, c.e1, c.e2});
        A(7) = stack_at;
        EXPECT_EQ(step(), c.cycles) << std::hex << c.op;
        EXPECT_EQ(pc(), vec(2)) << std::hex << c.op;
    }
}

// Bcc/BRA with displacement byte 0xFF: the 14-byte address-error frame when taken.
TEST_F(L57, DisplacementFFRaisesAddressError) {
    struct Case {
        uint16_t op;
        uint32_t ccr;
        bool taken;
    };
    constexpr std::array cases = {Case{0x60FF, 0, true}, Case{0x67FF, 0, false}, Case{0x67FF, Z, true},
                                  Case{0x6FFF, 0, false}, Case{0x6DFF, N, true}};
    for (const auto& c : cases) {
        place(code_at, {c.op, 0x1234, 0x5678});
        A(7) = stack_at;
        set_ccr(c.ccr);
        MakeSR();
        const uint16_t sr = regs.sr;
        EXPECT_EQ(step(), 12u) << std::hex << c.op;
        if (!c.taken) {
            EXPECT_EQ(pc(), code_at + 2);
            EXPECT_EQ(A(7), stack_at);
            continue;
        }
        EXPECT_EQ(pc(), vec(3)) << std::hex << c.op;
        ASSERT_EQ(A(7), stack_at - 14);
        EXPECT_EQ(get_word(A(7)), sr);
        EXPECT_EQ(get_long(A(7) + 2), code_at + 3);
        EXPECT_EQ(get_word(A(7) + 6), c.op);
        EXPECT_EQ(get_word(A(7) + 8), sr);
        EXPECT_EQ(get_long(A(7) + 10), code_at + 4);
    }
}

TEST_F(L57, Moveq) {
    struct Case {
        uint16_t op;
        uint32_t value, ccr;
    };
    constexpr std::array cases = {Case{0x76FF, 0xFFFFFFFF, N | X}, Case{0x7600, 0, Z | X}, Case{0x767F, 0x7F, X},
                                  Case{0x7680, 0xFFFFFF80, N | X}};
    for (const auto& c : cases) {
        place(code_at, {c.op});
        D(3) = 0x55555555;
        set_ccr(X | V | C);
        EXPECT_EQ(step(), 4u);
        EXPECT_EQ(D(3), c.value) << std::hex << c.op;
        EXPECT_EQ(ccr(), c.ccr) << std::hex << c.op;
        EXPECT_EQ(pc(), code_at + 2);
    }
}

// ---- the never-installed lists ----

TEST_F(L57, Lists020HoldTrapccBccLongAndFullFormatIndex) {
    use_list(2);
    // A taken TRAPcc stacks the next instruction's address, so RTE does not trap again.
    struct Trap {
        uint16_t op;
        uint32_t cycles, next;
    };
    constexpr std::array traps = {Trap{0x57FC, 4, code_at + 2}, Trap{0x57FA, 8, code_at + 4},
                                  Trap{0x57FB, 12, code_at + 6}};
    for (const auto& t : traps) {
        A(7) = stack_at;
        place(code_at, {t.op, 1, 2});
        set_ccr(Z);
        EXPECT_EQ(step(), t.cycles) << std::hex << t.op;
        EXPECT_EQ(pc(), vec(7));
        EXPECT_EQ(get_long(A(7) + 2), t.next) << std::hex << t.op;
    }
    // TRAPF.L steps over its operand
    A(7) = stack_at;
    place(code_at, {0x51FB, 1, 2});
    EXPECT_EQ(step(), 12u);
    EXPECT_EQ(pc(), code_at + 6);
    // BRA.L and a BHI.L not taken
    place(code_at, {0x60FF, 0x0001, 0x0000});
    EXPECT_EQ(step(), 10u);
    EXPECT_EQ(pc(), code_at + 0x10002);
    place(code_at, {0x62FF, 0x0001, 0x0000});
    set_ccr(C);
    EXPECT_EQ(step(), 12u);
    EXPECT_EQ(pc(), code_at + 6);
    // ADDQ.W #1,(d16,A0,D0.W) with a full extension word 0x0120
    place(code_at, {0x5270, 0x0120, 0x0100});
    A(0) = 0x3000;
    D(0) = 0x10;
    put_word(0x3110, 0x00FF);
    EXPECT_EQ(step(), 18u);
    EXPECT_EQ(get_word(0x3110), 0x0100u);
    EXPECT_EQ(pc(), code_at + 6);
}

TEST_F(L57, PrefetchListTestsBranchTargetsAndOperands) {
    use_list(5);
    struct Case {
        uint16_t op, ext;
        uint32_t d0, a3, ccr;
        uint32_t cycles, fault, stacked; // fault 0: no address error
    };
    constexpr std::array cases = {
        Case{0x51C8, 0x0003, 5, 0, 0, 12, code_at + 7, code_at + 2}, // DBF, odd displacement
        Case{0x51C8, 0x0003, 0, 0, 0, 14, 0, 0}, // DBF expires: no test
        Case{0x6700, 0x0011, 0, 0, Z, 12, code_at + 0x13, code_at + 2}, // BEQ.W taken, odd
        Case{0x6700, 0x0011, 0, 0, 0, 12, 0, 0}, // not taken
        Case{0x6003, 0, 0, 0, 0, 8, code_at + 5, code_at + 2}, // BRA.B odd
        Case{0x6103, 0, 0, 0, 0, 18, code_at + 5, code_at + 2}, // BSR.B odd
        Case{0x66FF, 0, 0, 0, 0, 12, code_at + 3, code_at + 4}, // BNE 0xFF taken
        Case{0x5263, 0, 0, 0x1003, 0, 14, 0x1001, code_at + 2}, // ADDQ.W #1,-(A3), odd
        Case{0x5223, 0, 0, 0x1003, 0, 14, 0, 0}, // ADDQ.B: no test
    };
    for (const auto& c : cases) {
        place(code_at, {c.op, c.ext});
        A(7) = stack_at;
        D(0) = c.d0;
        A(3) = c.a3;
        set_ccr(c.ccr);
        last_fault_for_exception_3 = 0;
        EXPECT_EQ(step(), c.cycles) << std::hex << c.op;
        if (c.fault) {
            EXPECT_EQ(pc(), vec(3)) << std::hex << c.op;
            EXPECT_EQ(get_long(A(7) + 2), c.fault) << std::hex << c.op;
            EXPECT_EQ(get_long(A(7) + 10), c.stacked) << std::hex << c.op;
        } else {
            EXPECT_NE(pc(), vec(3)) << std::hex << c.op;
            EXPECT_EQ(A(7), stack_at);
        }
        if (c.op == 0x5263) {
            EXPECT_EQ(A(3), 0x1003u);
        }
        if (c.op == 0x51C8) {
            EXPECT_EQ(D(0) & 0xFFFF, (c.d0 - 1) & 0xFFFF);
        }
    }
    // A taken branch reloads prefetch at the target; the word displacement comes from prefetch.
    place(code_at, {0x6000, 0x0010});
    regs.prefetch[2] = 0x00;
    regs.prefetch[3] = 0x20;
    put_long(code_at + 0x22, 0xCAFEF00D);
    EXPECT_EQ(step(), 10u);
    EXPECT_EQ(pc(), code_at + 0x22);
    EXPECT_EQ(do_get_mem_long(regs.prefetch), 0xCAFEF00Du);
}

// ---- self-checking programs ----

// Nested DBF loops: sum of 1..100 for each of 50 passes; the counter's upper word survives.
TEST_F(L57, DbfLoopsProgram) {
    if (!rig::have_assembler()) GTEST_SKIP() << "no m68k cross assembler";
    ASSERT_TRUE(rig::load_asm(code_at, R"(
        moveq   #0,%d0          | result: 0 ok
        moveq   #0,%d2          | total
        moveq   #0,%d6
        .short  0xDCBC          | add.l #0x12340031,%d6: outer counter 49, upper word kept
        .long   0x12340031
outer:  moveq   #99,%d5
        moveq   #1,%d4
inner:  add.l   %d4,%d2
        addq.w  #1,%d4
        dbf     %d5,inner
        dbf     %d6,outer
        .short  0xB4BC          | cmp.l #50*5050,%d2
        .long   50*5050
        beq.s   1f
        moveq   #1,%d0
1:      .short  0xBCBC          | cmp.l #0x1234ffff,%d6
        .long   0x1234ffff
        beq.s   2f
        moveq   #2,%d0
2:      cmp.w   %d5,%d4         | d5 ran out to 0xffff, d4 ended at 101
        bne.s   3f
        moveq   #3,%d0
3:
        bra.s   .
)"));
    ASSERT_TRUE(run_to_halt());
    EXPECT_EQ(D(0), 0u);
    EXPECT_EQ(D(2), 50u * 5050u);
}

} // namespace
