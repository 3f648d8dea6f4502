// Line 0: immediate operations (also to CCR and SR), bit operations and MOVEP; and the list-4
// families of lines 0, 8, C and E all written.
#include <array>

#include "core/dispatch.h"
#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

struct Line0 : Rig {};

TEST(Line0Lists, NoPlaceholderInTheInstalledListForTheseLines) {
    install_handler_list(4);
    int per_line[16] = {};
    for (const handler_entry* e = handler_list(4); e->handler; e++) {
        const uint32_t line = e->opcode >> 12;
        if (line != 0 && line != 8 && line != 0xC && line != 0xE) continue;
        const handler_info* info = find_handler_info(e->handler);
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->placeholder) << info->name;
        per_line[line]++;
    }
    EXPECT_EQ(per_line[0], 242);
    EXPECT_EQ(per_line[8] + per_line[0xC], 159);
    EXPECT_EQ(per_line[0xE], 104);
}

// ---- immediate operations ------------------------------------------------------------------------
TEST_F(Line0, ImmediateRows) {
    struct Case {
        uint32_t op, i0, i1, d_in, flags_in, d_out, flags, cycles, length;
    };
    static constexpr std::array cases = {
        Case{0x0400, 0x0001, 0, 0x12345600, 0x00, 0x123456FF, 0x19, 8, 4}, // SUBI.B #1,D0
        Case{0x0640, 0x8000, 0, 0xABCD8000, 0x00, 0xABCD0000, 0x17, 8, 4}, // ADDI.W #$8000,D0
        Case{0x0600, 0x0001, 0, 0x0000007F, 0x00, 0x00000080, 0x0A, 8, 4}, // ADDI.B #1,D0
        Case{0x0C80, 0x0000, 0x0001, 0x80000000, 0x10, 0x80000000, 0x12, 14, 6}, // CMPI.L #1,D0
        Case{0x0C00, 0x0080, 0, 0x0000007F, 0x00, 0x0000007F, 0x0B, 8, 4}, // CMPI.B #$80,D0
        Case{0x0000, 0xFF80, 0, 0x00000001, 0x00, 0x00000081, 0x08, 8, 4}, // ORI.B #$FF80,D0
        Case{0x0A40, 0xFFFF, 0, 0x1234FFFF, 0x13, 0x12340000, 0x14, 8, 4}, // EORI.W #$FFFF,D0
        Case{0x0280, 0x0F0F, 0x0F0F, 0xFFFF0000, 0x00, 0x0F0F0000, 0x00, 16, 6}, // ANDI.L
        Case{0x0080, 0x8000, 0x0001, 0x00000000, 0x1F, 0x80000001, 0x18, 16, 6}, // ORI.L
    };
    for (const Case& c : cases) {
        load({c.op, c.i0, c.i1});
        D(0) = c.d_in;
        set_ccr(c.flags_in);
        SCOPED_TRACE(testing::Message() << std::hex << "op " << c.op);
        EXPECT_EQ(step(), c.cycles);
        EXPECT_EQ(D(0), c.d_out);
        EXPECT_EQ(ccr(), c.flags);
        EXPECT_EQ(pc(), code_at + c.length);
    }
}

// ADDI, SUBI and CMPI flags against signed and unsigned 64-bit arithmetic.
TEST_F(Line0, AddSubCompareAgainstHostArithmetic) {
    Lcg g;
    for (int sz = 0; sz < 3; sz++) {
        const int bits = 8 << sz;
        const uint64_t mask = (uint64_t(1) << bits) - 1;
        auto sext = [&](uint64_t v) { return int64_t(v << (64 - bits)) >> (64 - bits); };
        for (int i = 0; i < 3000; i++) {
            static constexpr std::array<uint32_t, 6> edge = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFFFFFF};
            uint64_t s = (i < 36 ? edge[i % 6] : g.next()) & mask;
            uint64_t d = (i < 36 ? edge[i / 6] : g.next()) & mask;
            if (sz && i < 36) {
                s = (s & 0x80 ? s << (bits - 8) : s) & mask;
                d = (d & 0x80 ? d << (bits - 8) : d) & mask;
            }
            for (uint32_t base : {0x0600u, 0x0400u, 0x0C00u}) { // ADDI, SUBI, CMPI to D0
                const uint32_t op = base | uint32_t(sz) << 6;
                if (sz == 2) load({op, uint32_t(s >> 16), uint32_t(s & 0xFFFF)});
                else load({op, uint32_t(s)});
                D(0) = 0x5A5A5A5A;
                D(0) = sz == 2 ? uint32_t(d) : (D(0) & ~uint32_t(mask)) | uint32_t(d);
                const uint32_t upper = D(0) & ~uint32_t(mask);
                set_ccr(0x10);
                step();
                const bool add = base == 0x0600;
                const uint64_t r = (add ? d + s : d - s) & mask;
                const int64_t sr = add ? sext(d) + sext(s) : sext(d) - sext(s);
                const uint32_t v = sr != sext(r);
                const uint32_t c = add ? ((d + s) >> bits) & 1 : s > d;
                const uint32_t x = base == 0x0C00 ? 1 : c;
                const uint32_t n = (r >> (bits - 1)) & 1;
                SCOPED_TRACE(testing::Message() << std::hex << "op " << op << " s " << s << " d " << d);
                ASSERT_EQ(D(0), upper | uint32_t(base == 0x0C00 ? d : r));
                ASSERT_EQ(ccr(), (x << 4) | (n << 3) | (r == 0 ? 4u : 0u) | (v << 1) | c);
            }
        }
    }
}

// Cycles and lengths of every operand mode, for the immediate and the bit operations.
struct ModeRow {
    uint32_t field, e0, e1;
    int n_ext;
    uint32_t imm_bw, imm_l, cmp_bw, cmp_l; // 0: mode not accepted
    uint32_t btst_d, bchg_d, bclr_d, btst_s, bchg_s, bclr_s;
};
// A0 = 0x2000, D1 = 0x10; every address lands in the filled area.
constexpr std::array mode_rows = {
    ModeRow{0x02, 0, 0, 0, 8, 16, 8, 14, 6, 8, 10, 10, 12, 14}, // D2
    ModeRow{0x10, 0, 0, 0, 16, 28, 12, 20, 8, 12, 12, 12, 16, 16}, // (A0)
    ModeRow{0x18, 0, 0, 0, 16, 28, 12, 20, 8, 12, 12, 12, 16, 16}, // (A0)+
    ModeRow{0x20, 0, 0, 0, 18, 30, 14, 22, 10, 14, 14, 14, 18, 18}, // -(A0)
    ModeRow{0x28, 0x0100, 0, 1, 20, 32, 16, 24, 12, 16, 16, 16, 20, 20}, // (d16,A0)
    ModeRow{0x30, 0x1004, 0, 1, 22, 34, 18, 26, 14, 18, 18, 18, 22, 22}, // (d8,A0,D1.W)
    ModeRow{0x38, 0x3000, 0, 1, 20, 32, 16, 24, 12, 16, 16, 16, 20, 20}, // abs.W
    ModeRow{0x39, 0x0000, 0x3200, 2, 24, 36, 20, 28, 16, 20, 20, 20, 24, 24}, // abs.L
    ModeRow{0x3A, 0x0100, 0, 1, 0, 0, 16, 24, 12, 16, 16, 16, 20, 20}, // (d16,PC)
    ModeRow{0x3B, 0x1004, 0, 1, 0, 0, 18, 26, 14, 18, 18, 18, 22, 22}, // (d8,PC,D1.W)
    ModeRow{0x3C, 0x0101, 0, 1, 0, 0, 0, 0, 8, 0, 0, 12, 0, 0}, // #imm
};

TEST_F(Line0, CyclesAndLengthsOfEveryMode) {
    for (const ModeRow& m : mode_rows) {
        // Words before the operand's own extension words: opcode plus `pre` words.
        auto run = [&](uint32_t op, std::initializer_list<uint32_t> pre, uint32_t want) {
            fill();
            uint32_t a = code_at;
            poke_w(a, op);
            a += 2;
            for (uint32_t w : pre) {
                poke_w(a, w);
                a += 2;
            }
            if (m.n_ext >= 1) {
                poke_w(a, m.e0);
                a += 2;
            }
            if (m.n_ext >= 2) {
                poke_w(a, m.e1);
                a += 2;
            }
            rig::set_pc(code_at);
            A(0) = 0x2000;
            D(1) = 0x10;
            SCOPED_TRACE(testing::Message() << std::hex << "op " << op);
            EXPECT_EQ(step(), want);
            EXPECT_EQ(pc(), a);
        };
        for (uint32_t base : {0x0000u, 0x0200u, 0x0400u, 0x0600u, 0x0A00u, 0x0C00u}) {
            const bool cmp = base == 0x0C00;
            const uint32_t bw = cmp ? m.cmp_bw : m.imm_bw, l = cmp ? m.cmp_l : m.imm_l;
            if (!bw) continue;
            run(base | 0x00 | m.field, {0x0001}, bw);
            run(base | 0x40 | m.field, {0x0001}, bw);
            run(base | 0x80 | m.field, {0x0000, 0x0001}, l);
        }
        const std::array<uint32_t, 4> dyn = {m.btst_d, m.bchg_d, m.bclr_d, m.bchg_d};
        const std::array<uint32_t, 4> sta = {m.btst_s, m.bchg_s, m.bclr_s, m.bchg_s};
        for (uint32_t o = 0; o < 4; o++) {
            if (dyn[o]) run(0x0300 | o << 6 | m.field, {}, dyn[o]); // Bxxx D1,<ea>
            if (sta[o]) run(0x0800 | o << 6 | m.field, {0x0003}, sta[o]); // Bxxx #3,<ea>
        }
    }
}

TEST_F(Line0, ImmediateToMemory) {
    // ADDI.B #1,(A7)+ moves A7 by 2; SUBI.W #1,-(A0); CMPI.W #imm,(d16,PC) reads at PC + 4 + d16.
    load({0x061F, 0x0001});
    A(7) = 0x3000;
    poke_b(0x3000, 0xFF);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(peek_b(0x3000), 0x00u);
    EXPECT_EQ(A(7), 0x3002u);
    EXPECT_EQ(ccr(), 0x15u);
    load({0x0460, 0x0001});
    A(0) = 0x3002;
    poke_w(0x3000, 0x8000);
    EXPECT_EQ(step(), 18u);
    EXPECT_EQ(peek_w(0x3000), 0x7FFFu);
    EXPECT_EQ(A(0), 0x3000u);
    EXPECT_EQ(ccr(), 0x02u);
    load({0x0C7A, 0x1234, 0x0100});
    poke_w(code_at + 4 + 0x100, 0x1234);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(ccr(), 0x04u);
    // ADDI.L #imm,(d16,A0): displacement after the long immediate.
    load({0x06A8, 0x0001, 0x0000, 0x0010});
    A(0) = 0x3000;
    poke_l(0x3010, 0xFFFF0000);
    EXPECT_EQ(step(), 32u);
    EXPECT_EQ(peek_l(0x3010), 0x00000000u);
    EXPECT_EQ(pc(), code_at + 8);
}

TEST_F(Line0, StatusRegisterForms) {
    struct Case {
        uint32_t op, imm, flags_in, flags;
    };
    static constexpr std::array cases = {
        Case{0x003C, 0x00E0, 0x0A, 0x0A}, // ORI #$E0,CCR: bits 7-5 dropped
        Case{0x023C, 0x0000, 0x1F, 0x00}, // ANDI #0,CCR
        Case{0x0A3C, 0x001F, 0x0A, 0x15}, // EORI #$1F,CCR
        Case{0x003C, 0xFF01, 0x00, 0x01}, // ORI to CCR uses the low byte only
    };
    for (const Case& c : cases) {
        load({c.op, c.imm});
        set_ccr(c.flags_in);
        EXPECT_EQ(step(), 20u);
        EXPECT_EQ(ccr(), c.flags);
        EXPECT_EQ(regs.supervisor, 1);
        EXPECT_EQ(regs.intmask, 7);
        EXPECT_EQ(pc(), code_at + 4);
    }
    // ORI #$0700,SR raises the mask; ANDI #$DFFF,SR drops to user mode and swaps the stacks.
    regs.intmask = 0;
    load({0x007C, 0x0700});
    EXPECT_EQ(step(), 20u);
    EXPECT_EQ(regs.intmask, 7);
    regs.usp = 0x6000;
    load({0x027C, 0xDFFF});
    set_ccr(0x1F);
    EXPECT_EQ(step(), 20u);
    EXPECT_EQ(regs.supervisor, 0);
    EXPECT_EQ(A(7), 0x6000u);
    EXPECT_EQ(regs.isp, stack_at);
    EXPECT_EQ(ccr(), 0x1Fu);
    // EORI to SR in user mode: exception 8 with its own address stacked, nothing changed.
    load({0x0A7C, 0x001F});
    set_ccr(0x05);
    EXPECT_EQ(step(), 20u);
    EXPECT_EQ(rig::vector_taken(), 8);
    EXPECT_EQ(ccr(), 0x05u);
    EXPECT_EQ(A(7), stack_at - 6);
    EXPECT_EQ(peek_l(stack_at - 4), code_at);
    EXPECT_EQ(peek_w(stack_at - 6) & 0x201F, 0x0005u); // stacked SR: user mode, old flags
    EXPECT_EQ(regs.usp, 0x6000u);
}

// ---- bit operations -------------------------------------------------------------------------------
TEST_F(Line0, BitOperationRows) {
    struct Case {
        uint32_t op, e0, e1, d0, d2, flags_in;
        uint32_t d0_out, d2_out, flags, cycles, length;
    };
    static constexpr std::array cases = {
        Case{0x0102, 0, 0, 33, 0x00000002, 0x1B, 33, 0x00000002, 0x1B, 6, 2}, // BTST D0,D2: bit 1
        Case{0x0102, 0, 0, 32, 0x00000002, 0x00, 32, 0x00000002, 0x04, 6, 2}, // BTST D0,D2: bit 0
        Case{0x0842, 0x0027, 0, 0, 0x00000000, 0x00, 0, 0x00000080, 0x04, 12, 4}, // BCHG #39,D2
        Case{0x0842, 0x0127, 0, 0, 0x00000080, 0x04, 0, 0x00000000, 0x00, 12, 4}, // high byte ignored
        Case{0x0542, 0, 0, 0, 0x00000003, 0x00, 0, 0x0000000B, 0x04, 8, 2}, // BCHG D2,D2
        Case{0x0182, 0, 0, 31, 0xFFFFFFFF, 0x00, 31, 0x7FFFFFFF, 0x00, 10, 2}, // BCLR D0,D2
        Case{0x01C2, 0, 0, 15, 0x00000000, 0x00, 15, 0x00008000, 0x04, 8, 2}, // BSET D0,D2
        Case{0x083C, 0x0003, 0x0008, 0, 0, 0x04, 0, 0, 0x00, 12, 6}, // BTST #3,#8
        Case{0x013C, 0x0080, 0, 15, 0, 0x04, 15, 0, 0x00, 8, 4}, // BTST D0,#$80
    };
    for (const Case& c : cases) {
        load({c.op, c.e0, c.e1});
        D(0) = c.d0;
        D(2) = c.d2;
        set_ccr(c.flags_in);
        SCOPED_TRACE(testing::Message() << std::hex << "op " << c.op);
        EXPECT_EQ(step(), c.cycles);
        EXPECT_EQ(D(0), c.d0_out);
        EXPECT_EQ(D(2), c.d2_out);
        EXPECT_EQ(ccr(), c.flags);
        EXPECT_EQ(pc(), code_at + c.length);
    }
}

TEST_F(Line0, BitOperationsOnMemory) {
    struct Case {
        uint32_t op, e0, an, a_in, d0, addr, byte_in, byte_out, a_out, zero, cycles;
    };
    static constexpr std::array cases = {
        Case{0x01D0, 0, 0, 0x3000, 9, 0x3000, 0x00, 0x02, 0x3000, 1, 12}, // BSET D0,(A0): bit 9 & 7
        Case{0x08D0, 0x0000, 0, 0x3000, 0, 0x3000, 0x01, 0x01, 0x3000, 0, 16}, // BSET #0,(A0), already set
        Case{0x089F, 0x0007, 7, 0x3000, 0, 0x3000, 0x80, 0x00, 0x3002, 0, 16}, // BCLR #7,(A7)+
        Case{0x01E7, 0, 7, 0x3000, 0, 0x2FFE, 0x00, 0x01, 0x2FFE, 1, 14}, // BSET D0,-(A7)
        Case{0x01E1, 0, 1, 0x3000, 0, 0x2FFF, 0x00, 0x01, 0x2FFF, 1, 14}, // BSET D0,-(A1)
        Case{0x0128, 0x0010, 0, 0x3000, 4, 0x3010, 0x10, 0x10, 0x3000, 0, 12}, // BTST D0,(16,A0)
    };
    for (const Case& c : cases) {
        load({c.op, c.e0});
        A(c.an) = c.a_in;
        D(0) = c.d0;
        poke_b(c.addr, c.byte_in);
        SCOPED_TRACE(testing::Message() << std::hex << "op " << c.op);
        EXPECT_EQ(step(), c.cycles);
        EXPECT_EQ(peek_b(c.addr), c.byte_out);
        EXPECT_EQ(A(c.an), c.a_out);
        EXPECT_EQ(regflags.zero, c.zero);
    }
    // BCHG D0,(d16,PC): the byte at the extension word's address + d16 is written back.
    load({0x017A, 0x0200});
    D(0) = 7;
    poke_b(code_at + 2 + 0x200, 0x81);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(peek_b(code_at + 2 + 0x200), 0x01u);
    // Static PC-relative: base is the operand's own extension word at + 4.
    load({0x087A, 0x0000, 0x0200});
    poke_b(code_at + 4 + 0x200, 0x00);
    EXPECT_EQ(step(), 20u);
    EXPECT_EQ(peek_b(code_at + 4 + 0x200), 0x01u);
    EXPECT_EQ(pc(), code_at + 6);
}

// ---- MOVEP ----------------------------------------------------------------------------------------
TEST_F(Line0, Movep) {
    for (uint32_t a = 0x3000; a < 0x3010; a++) poke_b(a, 0xEE);
    load({0x01C8, 0x0000}); // MOVEP.L D0,(0,A0)
    D(0) = 0x12345678;
    A(0) = 0x3000;
    set_ccr(0x1F);
    EXPECT_EQ(step(), 24u);
    EXPECT_EQ(pc(), code_at + 4);
    static constexpr std::array<uint32_t, 8> bytes = {0x12, 0xEE, 0x34, 0xEE, 0x56, 0xEE, 0x78, 0xEE};
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(peek_b(0x3000 + k), bytes[k]) << k;
    EXPECT_EQ(ccr(), 0x1Fu);
    load({0x0348, 0x0000}); // MOVEP.L (0,A0),D1
    step();
    EXPECT_EQ(D(1), 0x12345678u);
    load({0x0509, 0x0002}); // MOVEP.W (2,A1),D2
    A(1) = 0x3000;
    D(2) = 0xAAAA0000;
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(D(2), 0xAAAA3456u);
    load({0x078A, 0xFFFE}); // MOVEP.W D3,(-2,A2)
    A(2) = 0x3008;
    D(3) = 0xBEEF;
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(peek_b(0x3006), 0xBEu);
    EXPECT_EQ(peek_b(0x3008), 0xEFu);
    EXPECT_EQ(peek_b(0x3007), 0xEEu);
}

} // namespace

// ---- bank accesses: write-back of an unchanged byte, byte-wise MOVEP, a ROM destination ---------
namespace {

TEST_F(Line0, AccessesOnTracingAndRomPages) {
    using rig::Access;
    rig::map(0x10, 1, rig::Kind::trace);
    // BSET #0,(A0) on a byte whose bit 0 is set still writes it back.
    load({0x08D0, 0x0000});
    A(0) = 0x100000;
    poke_b(0x100000, 0x41);
    rig::log.clear();
    step();
    EXPECT_EQ(rig::log, (std::vector<Access>{{'r', 1, 0x100000, 0x41}, {'w', 1, 0x100000, 0x41}}));
    // MOVEP.W (1,A0),D0 and MOVEP.L D0,(1,A0): byte accesses at every other address, high byte first.
    load({0x0108, 0x0001});
    poke_b(0x100001, 0x12);
    poke_b(0x100003, 0x34);
    rig::log.clear();
    step();
    EXPECT_EQ(rig::log, (std::vector<Access>{{'r', 1, 0x100001, 0x12}, {'r', 1, 0x100003, 0x34}}));
    EXPECT_EQ(D(0) & 0xFFFF, 0x1234u);
    load({0x01C8, 0x0001});
    D(0) = 0xA1B2C3D4;
    rig::log.clear();
    step();
    EXPECT_EQ(
        rig::log,
        (std::vector<Access>{
            {'w', 1, 0x100001, 0xA1}, {'w', 1, 0x100003, 0xB2}, {'w', 1, 0x100005, 0xC3}, {'w', 1, 0x100007, 0xD4}}));
    // ADDI.W #1,(A0) into ROM: the bus-error frame holds the instruction's own address, the flags
    // are those of the computed result and the ROM keeps its word.
    rig::map(0x20, 1, rig::Kind::rom);
    poke_w(0x200000, 0xFFFF);
    load({0x0650, 0x0001});
    A(0) = 0x200000;
    set_ccr(0x00);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(rig::vector_taken(), 2);
    EXPECT_EQ(peek_w(0x200000), 0xFFFFu);
    const rig::Frame0 f = rig::frame0();
    EXPECT_EQ(f.pc, code_at);
    EXPECT_EQ(f.sr & 0x1F, 0x15u); // X, Z, C of 0xFFFF + 1
}

} // namespace
