// The 68040 line-F forms (list 0): MOVE16, the cache no-operations and the MMU forms.
#include "tests/cpu_fixture.h"

using namespace cpu_test;

namespace {

struct Line_f040 : Rig {
    Line_f040() { installed_list = 0; }
    static void pattern(uint32_t at) {
        for (uint32_t k = 0; k < 16; k++) poke_b(at + k, 0xA0 + k);
    }
    static void expect_line(uint32_t at) {
        for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(peek_b(at + k), 0xA0 + k) << std::hex << at + k;
    }
};

TEST_F(Line_f040, Move16) {
    pattern(0x1230 + 0x3000);
    load({0xF620, 0x9000}); // MOVE16 (A0)+,(A1)+
    A(0) = 0x4234;
    A(1) = 0x500C;
    EXPECT_EQ(step(), 8u);
    expect_line(0x5000);
    EXPECT_EQ(A(0), 0x4244u);
    EXPECT_EQ(A(1), 0x501Cu);
    EXPECT_EQ(pc(), code_at + 4);
    load({0xF622, 0xA000}); // MOVE16 (A2)+,(A2)+: one step
    A(2) = 0x4230;
    step();
    EXPECT_EQ(A(2), 0x4240u);
    pattern(0x6000);
    load({0xF613, 0x1200, 0x6017}); // MOVE16 (A3),$12006017.L: top byte ignored, line aligned
    A(3) = 0x6008;
    EXPECT_EQ(step(), 12u);
    expect_line(0x6010);
    EXPECT_EQ(A(3), 0x6008u);
    EXPECT_EQ(pc(), code_at + 6);
    load({0xF60C, 0x0000, 0x6010}); // MOVE16 $6010.L,(A4)+
    A(4) = 0x7000;
    step();
    expect_line(0x7000);
    EXPECT_EQ(A(4), 0x7010u);
}

TEST_F(Line_f040, CacheAndMmuForms) {
    load({0xF4D8}); // CINVA both caches
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(pc(), code_at + 2);
    load({0xF508}); // PFLUSH: logged, nothing else
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(pc(), code_at + 2);
    load({0xF580}); // no MMU form: line F with the next address stacked
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(rig::vector_taken(), 11);
    EXPECT_EQ(rig::frame().pc, code_at + 2);
    load({0xF4F8}); // CPUSHA in user mode: privilege violation at the opcode
    regs.supervisor = 0;
    A(7) = rig::usp;
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(rig::vector_taken(), 8);
    EXPECT_EQ(rig::frame().pc, code_at);
}

} // namespace
