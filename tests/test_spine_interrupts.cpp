// Interrupt priority, masking, the software end-of-interrupt mode and the ACIA line refresh.
#include <array>

#include "chips/ikbd.h"
#include "chips/mfp.h"
#include "spine_rig.h"

using namespace spine_test;

namespace {

struct IntTest : machine {
    void SetUp() override {
        build();
        for (uint32_t n = 0; n < 256; ++n) chipmem_lput2(4 * n, 0x4000 + 4 * n);
        mfp = mfp_registers{};
        mfp.iera = mfp.imra = 0x21;
        mfp.ierb = mfp.imrb = 0xF0;
        mfp.vr = 0x40;
        pending = 0;
        maxintv = 0;
        ikbd_inbuf = 0;
    }
    void set_mask(int m) {
        regs.intmask = m;
        MakeSR();
    }
    // The vector taken by the last check, or -1 when none was delivered.
    int check() {
        m68k_setpc(0x1000);
        checkpend();
        return m68k_getpc() == 0x1000 ? -1 : int((m68k_getpc() - 0x4000) / 4);
    }
};

TEST_F(IntTest, PriorityAndMasking) {
    struct int_case {
        uint8_t ipra, iprb;
        int32_t blanks; // pending bits: 2 vertical, 4 horizontal
        int mask;
        int vector;
    };
    static constexpr std::array cases = {
        int_case{0x21, 0xF0, 6, 5, 0x4D}, // Timer A first
        int_case{0x01, 0xF0, 6, 5, 0x48}, // then Timer B
        int_case{0x00, 0xF0, 6, 5, 0x47}, // floppy
        int_case{0x00, 0x70, 6, 5, 0x46}, // ACIA
        int_case{0x00, 0x30, 6, 5, 0x45}, // Timer C
        int_case{0x00, 0x10, 6, 5, 0x44}, // Timer D
        int_case{0x00, 0x20, 2, 6, -1}, // mask 6 refuses Timer C and the vertical blank
        int_case{0x00, 0x00, 6, 3, 28}, // vertical blank before horizontal
        int_case{0x00, 0x00, 4, 1, 26}, // horizontal blank at mask 1
        int_case{0x00, 0x00, 4, 2, -1}, // and not at mask 2
        int_case{0x00, 0x00, 6, 4, -1}, // mask 4 blocks both blanks
    };
    for (const auto& c : cases) {
        mfp.ipra = c.ipra;
        mfp.iprb = c.iprb;
        pending = c.blanks;
        set_mask(c.mask);
        const int v = check();
        EXPECT_EQ(v, c.vector) << int(c.ipra) << "/" << int(c.iprb) << "/" << c.blanks << " mask " << c.mask;
        if (v >= 0) {
            const int level = v >= 0x40 ? 6 : v - 24;
            EXPECT_EQ(regs.intmask, level);
            EXPECT_EQ(idone, 1);
        } else {
            EXPECT_EQ(mfp.iprb, c.iprb) << "a refused request stays pending";
        }
    }
}

TEST_F(IntTest, DisabledOrMaskedChannelIsNotReached) {
    mfp.iprb = 0x20;
    mfp.imrb = 0xD0; // Timer C masked
    pending = 2;
    set_mask(3);
    EXPECT_EQ(check(), 28);
    EXPECT_EQ(mfp.iprb, 0x20);
}

TEST_F(IntTest, SoftwareEndOfInterruptBlocksLowerChannels) {
    mfp.vr = 0x48;
    mfp.iprb = 0x20; // Timer C
    set_mask(0);
    EXPECT_EQ(check(), 0x45);
    EXPECT_EQ(maxintv, 5);
    EXPECT_EQ(mfp.isrb & 0x20, 0x20);
    mfp.iprb = 0x30; // Timer C again and Timer D: not above the channel in service
    set_mask(0);
    EXPECT_EQ(check(), -1);
    mfp.iprb = 0x10;
    EXPECT_EQ(idone, 0);
    mfp.ipra = 0x01; // Timer B: above it
    set_mask(0);
    EXPECT_EQ(check(), 0x48);
    EXPECT_EQ(maxintv, 8);
    maxintv = 0; // the program clears the in-service bits
    set_mask(0);
    EXPECT_EQ(check(), 0x44);
}

TEST_F(IntTest, WithoutSoftwareEoiAChannelRepeats) {
    for (int round = 0; round < 2; ++round) {
        mfp.iprb = 0x20;
        set_mask(5);
        EXPECT_EQ(check(), 0x45);
        EXPECT_EQ(mfp.isrb, 0);
    }
}

TEST_F(IntTest, AciaLineRefreshedEvenWhenRefused) {
    ikbd_inbuf = 1;
    acia.status_reg = 0;
    mfp.gpip = 0xFF;
    mfp.iprb = 0x40;
    set_mask(7);
    EXPECT_EQ(check(), -1);
    EXPECT_EQ(acia.status_reg & 0x81, 0x81);
    EXPECT_EQ(mfp.gpip & 0x10, 0);
    acia.status_reg = 0;
    mfp.gpip = 0xFF;
    mfp.imrb = 0xB0; // masked in the MFP: the check never reaches the channel
    EXPECT_EQ(check(), -1);
    EXPECT_EQ(acia.status_reg, 0);
    ikbd_inbuf = 0;
}

TEST_F(IntTest, RequestsAndIsPending) {
    EXPECT_EQ(ispending(), 0);
    for (void (*req)() : {pend_ta, pend_tb, pend_tc, pend_td, pend_ikbd, pend_fdc, pend_vbl, pend_hbl}) {
        mfp.ipra = mfp.iprb = 0;
        pending = 0;
        regs.special_flags = 0;
        req();
        EXPECT_EQ(ispending(), 1);
        EXPECT_TRUE(regs.special_flags & SPCFLAG_INT);
    }
}

TEST_F(IntTest, InterruptEndsStopAndSavesRegisters) {
    regs.special_flags = SPCFLAG_STOP;
    regs.stop_state = 1;
    pending = 2;
    set_mask(3);
    regs.registers[3] = 0x33;
    EXPECT_EQ(check(), 28);
    EXPECT_EQ(regs.special_flags & SPCFLAG_STOP, 0u);
    EXPECT_EQ(regs.stop_state, 0);
    EXPECT_EQ(lastint_no, 4);
    EXPECT_EQ(lastint_regs.registers[3], 0x33u);
    EXPECT_EQ(lastint_regs.intmask, 3);
}

} // namespace
