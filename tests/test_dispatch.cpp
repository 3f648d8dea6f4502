// Instruction table, handler lists and dispatch table.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/events.h"
#include "core/table68k.h"
#include "tests/rig.h"

namespace {

// Leaves the 68000 list installed for the other suites.
class Dispatch : public ::testing::Test {
protected:
    // Tests here install other lists, and the table is global, so each one starts from list 4
    // whatever ran before.
    void SetUp() override { install_handler_list(4); }
    void TearDown() override { install_handler_list(4); }
};

// Names the function the table holds at this moment, so the answer depends on the installed list.
// A function without a handler_info record gives "op_illg_1" if it is that handler, otherwise "?",
// which matches no expected name.
std::string handler_name(uint32_t opcode) {
    const handler_info* i = find_handler_info(cpufunctbl[opcode]);
    return i ? i->name : (cpufunctbl[opcode] == op_illg_1 ? "op_illg_1" : "?");
}

TEST(Manifest, GeneratorCountsMatchTheInstructionSet) {
    std::ifstream f(VINTARIUM_BINARY_DIR "/gen/cpu_manifest.txt");
    ASSERT_TRUE(f) << "manifest missing";
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    // The figures check each other. The level lines add up to the totals: 46334 + 52 + 1088 + 320
    // + 488 = 48282 instructions, and 1584 + 10 + 206 + 40 + 26 = 1866 families. Each list from 1
    // to 4 drops the families of one more level: 1866 - 26 = 1840, then 1800, 1594 and 1584. The
    // list4_line entries split those 1584 by the opcode's top four bits.
    static const std::vector<std::string> expected = {
        "instructions 48282",
        "families 1866",
        "level 0 46334 1584",
        "level 1 52 10",
        "level 2 1088 206",
        "level 3 320 40",
        "level 4 488 26",
        "list 0 1866 _0_ 1866 _3_ 0 _4_ 0 _5_ 0",
        "list 1 1840 _0_ 1840 _3_ 0 _4_ 0 _5_ 0",
        "list 2 1800 _0_ 1800 _3_ 0 _4_ 0 _5_ 0",
        "list 3 1594 _0_ 1322 _3_ 272 _4_ 0 _5_ 0",
        "list 4 1584 _0_ 1305 _3_ 270 _4_ 9 _5_ 0",
        "list 5 1584 _0_ 0 _3_ 0 _4_ 0 _5_ 1584",
        "list4_line 0 242 _0_ 205 _3_ 37 _4_ 0",
        "list4_line 1 88 _0_ 63 _3_ 25 _4_ 0",
        "list4_line 2 108 _0_ 80 _3_ 28 _4_ 0",
        "list4_line 3 108 _0_ 80 _3_ 28 _4_ 0",
        "list4_line 4 272 _0_ 221 _3_ 42 _4_ 9",
        "list4_line 5 196 _0_ 174 _3_ 22 _4_ 0",
        "list4_line 6 48 _0_ 33 _3_ 15 _4_ 0",
        "list4_line 7 1 _0_ 1 _3_ 0 _4_ 0",
        "list4_line 8 78 _0_ 65 _3_ 13 _4_ 0",
        "list4_line 9 86 _0_ 73 _3_ 13 _4_ 0",
        "list4_line a 0 _0_ 0 _3_ 0 _4_ 0",
        "list4_line b 86 _0_ 73 _3_ 13 _4_ 0",
        "list4_line c 81 _0_ 68 _3_ 13 _4_ 0",
        "list4_line d 86 _0_ 73 _3_ 13 _4_ 0",
        "list4_line e 104 _0_ 96 _3_ 8 _4_ 0",
        "list4_line f 0 _0_ 0 _3_ 0 _4_ 0",
        "handlers 3731",
    };
    // The whole vector is compared, so a line that is extra, missing or out of order fails too.
    EXPECT_EQ(lines, expected);
}

TEST_F(Dispatch, TableCountsByLevel) {
    std::array<int, 5> ins{}, fam{};
    for (uint32_t o = 0; o < 65536; o++) {
        const insn_record& r = table68k[o];
        // A zero mnemonic marks an opcode that is no instruction.
        if (!r.mnemonic) continue;
        ins[r.level()]++;
        // A representative of -1 marks the head of a family; the other members hold the head's
        // opcode there.
        if (r.representative == -1) fam[r.level()]++;
    }
    EXPECT_EQ(ins, (std::array<int, 5>{46334, 52, 1088, 320, 488}));
    EXPECT_EQ(fam, (std::array<int, 5>{1584, 10, 206, 40, 26}));
    // One function per family over all levels: the sum of the five family counts above.
    EXPECT_EQ(nr_cpuop_funcs, 1866);
}

TEST_F(Dispatch, FamiliesOfTheEdgeOpcodes) {
    // The low three bits are the address register of one addressing mode, so 0x4468 to 0x446F form
    // one family. 0x4470 begins the next mode and with it a new family.
    EXPECT_EQ(table68k[0x4468].representative, -1);
    for (uint32_t o = 0x4469; o <= 0x446F; o++) EXPECT_EQ(table68k[o].representative, 0x4468) << std::hex << o;
    EXPECT_EQ(table68k[0x4470].representative, -1);
    EXPECT_NE(table68k[0x4470].mnemonic, 0);

    // MOVEQ has three register bits and eight data bits, 8 * 256 = 2048 opcodes in one family. The
    // head is matched by its own number because its representative is -1. The mask 0xF100 ignores
    // just those eleven bits.
    int moveq = 0;
    for (uint32_t o = 0; o < 65536; o++)
        if (o == 0x7000 || table68k[o].representative == 0x7000) {
            moveq++;
            EXPECT_EQ(o & 0xF100, 0x7000u) << std::hex << o;
        }
    EXPECT_EQ(moveq, 2048);

    // The low byte of BSR is its displacement, but 0x00 means that a word follows and 0xFF that a
    // long follows. These two are families of their own, and 0x6101 heads the byte displacements
    // up to 0x61FE.
    EXPECT_EQ(table68k[0x6100].representative, -1);
    EXPECT_EQ(table68k[0x6101].representative, -1);
    EXPECT_EQ(table68k[0x61FE].representative, 0x6101);
    EXPECT_EQ(table68k[0x61FF].representative, -1);
    for (uint32_t o = 0x6100; o <= 0x61FF; o++) EXPECT_EQ(table68k[o].mnemonic, 54) << std::hex << o; // BSR

    EXPECT_EQ(table68k[0x4AFC].mnemonic, 0); // ILLEGAL counts as no instruction
    EXPECT_EQ(table68k[0x1048].mnemonic, 0); // MOVE.B A0,D0
    EXPECT_EQ(table68k[0x0800].size(), 2u); // BTST #n,Dn is long
    EXPECT_EQ(table68k[0x0810].size(), 0u); // BTST #n,(A0) is byte
    for (uint32_t o = 0xA000; o <= 0xAFFF; o++) ASSERT_EQ(table68k[o].mnemonic, 0) << std::hex << o;
    // Instructions in this range need level 3 or more, so lists 2 to 5, which stop at level 2 or
    // lower, leave all of it to the illegal handler.
    for (uint32_t o = 0xF000; o <= 0xFFFF; o++)
        if (table68k[o].mnemonic) {
            ASSERT_GE(table68k[o].level(), 3u) << std::hex << o;
        }
}

TEST_F(Dispatch, ListsAreAscendingWithTheirFormsAndLevels) {
    // f0, f3, f4 and f5 are the numbers of handlers of each form; max_level is the highest
    // instruction level the list may hold.
    struct Case {
        int list, entries, f0, f3, f4, f5;
        uint32_t max_level;
    };
    static constexpr std::array cases = {
        Case{0, 1866, 1866, 0, 0, 0, 4},   Case{1, 1840, 1840, 0, 0, 0, 3},   Case{2, 1800, 1800, 0, 0, 0, 2},
        Case{3, 1594, 1322, 272, 0, 0, 1}, Case{4, 1584, 1305, 270, 9, 0, 0}, Case{5, 1584, 0, 0, 0, 1584, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const handler_entry* l = handler_list(c.list);
        ASSERT_EQ(handler_list_length(c.list), c.entries);
        int forms[6] = {};
        for (int i = 0; i < c.entries; i++) {
            if (i) {
                // Strictly ascending order also rules out an opcode listed twice.
                ASSERT_LT(l[i - 1].opcode, l[i].opcode);
            }
            EXPECT_EQ(l[i].override, 0u);
            const insn_record& r = table68k[l[i].opcode];
            // Lists hold family heads alone; the other members get their function through the
            // representative when a list is installed.
            ASSERT_TRUE(r.mnemonic && r.representative == -1) << std::hex << l[i].opcode;
            EXPECT_LE(r.level(), c.max_level);
            const handler_info* hi = find_handler_info(l[i].handler);
            ASSERT_NE(hi, nullptr);
            EXPECT_EQ(hi->opcode, l[i].opcode);
            char name[32];
            // The name is the opcode in hex and then the form: 0x4E73 in form 4 must be
            // "op_4e73_4_ff".
            std::snprintf(name, sizeof name, "op_%x_%d_ff", l[i].opcode, hi->form);
            EXPECT_STREQ(hi->name, name);
            forms[hi->form]++;
        }
        // The four expected counts add up to the list's length, 1305 + 270 + 9 = 1584 for list 4,
        // so a handler of form 1 or 2 would show as a shortfall here.
        EXPECT_EQ(forms[0], c.f0);
        EXPECT_EQ(forms[3], c.f3);
        EXPECT_EQ(forms[4], c.f4);
        EXPECT_EQ(forms[5], c.f5);
    }
    // The prefetch list holds the opcodes of the 68000 list, in the same order.
    for (int i = 0; i < 1584; i++) EXPECT_EQ(handler_list(5)[i].opcode, handler_list(4)[i].opcode);
}

TEST_F(Dispatch, EveryListInstallsAndCoversItsLevel) {
    struct Case {
        int list;
        int32_t level, compatible;
        int handled;
    };
    // Each step down removes one level's instructions: 48282 - 488 = 47794, - 320 = 47474, - 1088
    // = 46386, - 52 = 46334. List 5 covers the same opcodes as list 4 but sets cpu_compatible.
    static constexpr std::array cases = {
        Case{0, 4, 0, 48282}, Case{1, 3, 0, 47794}, Case{2, 2, 0, 47474},
        Case{3, 1, 0, 46386}, Case{4, 0, 0, 46334}, Case{5, 0, 1, 46334},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        install_handler_list(c.list);
        EXPECT_EQ(cpu_level, c.level);
        EXPECT_EQ(cpu_compatible, c.compatible);
        EXPECT_EQ(selected_handler_list(), c.list);
        int handled = 0;
        for (uint32_t o = 0; o < 65536; o++) {
            // An opcode has a real handler exactly when it is an instruction and its level is
            // within the list's; the assertion checks both directions, so a stale entry from the
            // list installed before would fail.
            bool is_insn = table68k[o].mnemonic && static_cast<int32_t>(table68k[o].level()) <= c.level;
            ASSERT_EQ(cpufunctbl[o] != op_illg_1, is_insn) << std::hex << o;
            handled += is_insn;
            if (is_insn) {
                // A head stands for itself; any other member must share its head's function.
                uint32_t rep = table68k[o].representative == -1 ? o : uint32_t(table68k[o].representative);
                ASSERT_EQ(cpufunctbl[o], cpufunctbl[rep]);
            }
        }
        EXPECT_EQ(handled, c.handled);
        // For list 4 the illegal count is written out: 65536 - 46334 = 19202.
        EXPECT_EQ(65536 - handled, c.list == 4 ? 19202 : 65536 - c.handled);
    }
}

TEST_F(Dispatch, HandlersOfTheEdgeOpcodes) {
    struct Case {
        uint32_t opcode;
        const char* name;
    };
    // Members resolve to their head: 0x4469 to 4468, and 0x7E80, MOVEQ with register 7 and data
    // 0x80, to 7000. 0x4E7A and 0x4E7B are instructions above level 0, so this list treats them as
    // illegal.
    static constexpr std::array cases = {
        Case{0x4469, "op_4468_0_ff"}, Case{0x30F0, "op_30f0_3_ff"}, Case{0x40C0, "op_40c0_4_ff"},
        Case{0x4E73, "op_4e73_4_ff"}, Case{0x60FF, "op_60ff_3_ff"}, Case{0x61FF, "op_61ff_0_ff"},
        Case{0x7E80, "op_7000_0_ff"}, Case{0x4AFC, "op_illg_1"},    Case{0xA000, "op_illg_1"},
        Case{0xF000, "op_illg_1"},    Case{0x4E7A, "op_illg_1"},    Case{0x4E7B, "op_illg_1"},
    };
    for (const Case& c : cases) EXPECT_EQ(handler_name(c.opcode), c.name) << std::hex << c.opcode;
    // List 0 has form 0 throughout, so the same opcodes change form, and 0x4E7A gains a handler.
    install_handler_list(0);
    EXPECT_EQ(handler_name(0x30F0), "op_30f0_0_ff");
    EXPECT_EQ(handler_name(0x40C0), "op_40c0_0_ff");
    EXPECT_EQ(handler_name(0x4E7A), "op_4e7a_0_ff");
    install_handler_list(5);
    EXPECT_EQ(handler_name(0x4469), "op_4468_5_ff");
}

TEST_F(Dispatch, IllegalOpcodesRaiseTheirException) {
    struct Case {
        uint16_t opcode;
        int vector;
    };
    // Three kinds of illegal opcode: those starting with hex A take vector 10, those with F vector
    // 11, the rest vector 4.
    static constexpr std::array cases = {Case{0x4AFC, 4},  Case{0xA000, 10}, Case{0xAFFF, 10},
                                         Case{0xF000, 11}, Case{0x4E7A, 4},  Case{0x4E7B, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        rig::reset();
        rig::load_words(0x1000, {c.opcode});
        rig::set_pc(0x1000);
        EXPECT_EQ(rig::step(), 4u);
        EXPECT_EQ(rig::vector_taken(), c.vector);
        EXPECT_EQ(rig::frame().pc, 0x1000u); // the offending opcode's own address
        // 0x4E7B is an ordinary illegal opcode here; the next test shows it stopping the program
        // once vector 4 is zero.
        EXPECT_EQ(bQuitProgram, 0);
    }
}

TEST_F(Dispatch, Movec68020ProgramStopsWhenTheVectorIsZero) {
    rig::reset();
    // Vectors are four bytes each, so vector 4 lies at address 16. It is cleared after the reset
    // and before the step that reads it.
    rig::poke_long(16, 0);
    // The exception continues at address 0, so a NOP is put there.
    rig::poke_word(0, 0x4E71);
    rig::load_words(0x1000, {0x4E7B});
    rig::set_pc(0x1000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(rig::step(), 4u);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "This program requires a 68020 CPU!\n");
    EXPECT_EQ(bQuitProgram, 1);
    EXPECT_EQ(broken_in, 1);
    EXPECT_TRUE(regs.special_flags & SPCFLAG_BRK);
    EXPECT_EQ(rig::pc(), 0u); // exception 4 taken through the zero vector
    // The stop request lives in globals that other tests read, so it is taken back.
    bQuitProgram = 0;
    broken_in = 0;
    regs.special_flags = 0;
}

TEST_F(Dispatch, InstalledListsHaveNoPlaceholder) {
    for (int l : {4, 5}) {
        // The list ends at the entry with a null handler.
        for (const handler_entry* e = handler_list(l); e->handler; e++) {
            const handler_info* i = find_handler_info(e->handler);
            ASSERT_NE(i, nullptr);
            EXPECT_FALSE(i->placeholder) << i->name << " has no semantics yet";
        }
    }
}

TEST_F(Dispatch, MmuOpPrintsOrRaisesLineF) {
    struct Case {
        uint16_t opcode;
        const char* out;
        int vector;
    };
    // A vector of -1 means no exception was taken. 0xF540 matches neither operation, so it prints
    // nothing and raises the line-F exception.
    static constexpr std::array cases = {Case{0xF500, "PFLUSH\n", -1}, Case{0xF51F, "PFLUSH\n", -1},
                                         Case{0xF548, "PTEST\n", -1}, Case{0xF568, "PTEST\n", -1},
                                         Case{0xF540, "", 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        // Without a reset for each case, an exception from an earlier one could be taken for this
        // one's.
        rig::reset();
        testing::internal::CaptureStdout();
        mmu_op(c.opcode);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(rig::vector_taken(), c.vector);
    }
}

TEST(BitScan, TablesByMask) {
    // This test has no fixture, so it installs the list itself.
    install_handler_list(4);
    struct Case {
        int m, i1, i2, next, fi1, fi2, fnext;
    };
    // Mask 0x28 has bits 3 and 5. The movem tables take the lowest set bit: index 3, its mirror 7
    // - 3 = 4, and the mask without it, 0x20. The fpp tables take the highest, bit 5: mirror 7 - 5
    // = 2, index 5, and 0x08 left. An empty mask gives 8 and -1 and stays 0.
    static constexpr std::array cases = {
        Case{0x28, 3, 4, 0x20, 2, 5, 0x08}, Case{0x00, 8, -1, 0, 8, -1, 0},     Case{0x01, 0, 7, 0, 7, 0, 0},
        Case{0x80, 7, 0, 0, 0, 7, 0},       Case{0xFF, 0, 7, 0xFE, 0, 7, 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        EXPECT_EQ(movem_index1[c.m], c.i1);
        EXPECT_EQ(movem_index2[c.m], c.i2);
        EXPECT_EQ(movem_next[c.m], c.next);
        EXPECT_EQ(fpp_movem_index1[c.m], c.fi1);
        EXPECT_EQ(fpp_movem_index2[c.m], c.fi2);
        EXPECT_EQ(fpp_movem_next[c.m], c.fnext);
    }
}

TEST(Conditions, CctrueFollowsTheFlags) {
    // Flags as N Z V C bits; expected results of conditions 0..15 as a 16-bit mask.
    struct Case {
        int nzvc;
        uint16_t holds;
    };
    // Sets one bit per condition number that holds: {0, 3} gives 0x0009.
    auto mask = [](std::initializer_list<int> ccs) {
        uint16_t m = 0;
        for (int c : ccs) m |= uint16_t(1u << c);
        return m;
    };
    // Conditions come in pairs of opposites, 2k and 2k + 1, so each row names exactly one of each
    // pair. With Z alone, 3 (lower or same), 7 (equal) and 15 (less or equal) replace 2, 6 and 14.
    const std::array cases = {
        Case{0x0, mask({0, 2, 4, 6, 8, 10, 12, 14})}, // all clear
        Case{0x1, mask({0, 3, 5, 6, 8, 10, 12, 14})}, // C
        Case{0x4, mask({0, 3, 4, 7, 8, 10, 12, 15})}, // Z
        Case{0x8, mask({0, 2, 4, 6, 8, 11, 13, 15})}, // N
        Case{0x2, mask({0, 2, 4, 6, 9, 10, 13, 15})}, // V
        Case{0xA, mask({0, 2, 4, 6, 9, 11, 12, 14})}, // N V
        Case{0xE, mask({0, 3, 4, 7, 9, 11, 12, 15})}, // N Z V
    };
    for (const Case& c : cases) {
        regflags.negative = (c.nzvc >> 3) & 1;
        regflags.zero = (c.nzvc >> 2) & 1;
        regflags.overflow = (c.nzvc >> 1) & 1;
        regflags.carry = c.nzvc & 1;
        // No 68000 condition tests X, so it is set throughout and must not affect a result.
        regflags.extend = 1;
        for (int cc = 0; cc < 16; cc++) EXPECT_EQ(cctrue(cc), (c.holds >> cc) & 1) << c.nzvc << " cc " << cc;
    }
    // The flags are global, so they are cleared for whatever runs next.
    regflags = flag_state{};
}

} // namespace
