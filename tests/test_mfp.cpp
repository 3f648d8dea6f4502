// MFP: timer periods and arming, register read side effects, end-of-interrupt bookkeeping, frozen state.
#include <array>
#include <cstring>
#include <string>

#include "tests/chips_fixture.h"

using namespace chips_test;

namespace {

constexpr uint32_t TADR = 0xFFFA1F, TBDR = 0xFFFA21, TCDR = 0xFFFA23, TDDR = 0xFFFA25;
constexpr uint32_t TACR = 0xFFFA19, TBCR = 0xFFFA1B, TCDCR = 0xFFFA1D;
constexpr uint32_t IERA = 0xFFFA07, IERB = 0xFFFA09, ISRA = 0xFFFA0F, ISRB = 0xFFFA11, VR = 0xFFFA17;

TEST(Mfp, PeriodTable) {
    struct period_case {
        uint32_t setting, data;
        int32_t cycles;
    };
    static constexpr std::array cases = {
        period_case{5, 192, 40064}, // 200 Hz system timer
        period_case{7, 255, 166284}, // the longest with a nonzero data value
        period_case{7, 0, 166936}, // data 0 counts 256
        period_case{1, 1, 16}, // 13.04 cycles, raised to a multiple of 4
        period_case{4, 100, 16304},  period_case{0, 77, 0}, // stopped
    };
    for (const period_case& c : cases)
        EXPECT_EQ(mfp_period(c.setting, c.data), c.cycles) << c.setting << "/" << c.data;
    EXPECT_EQ(MFP_MAX_PERIOD, 166936);
}

TEST(Mfp, TimersArmOnControlOrEnableAndStopOnZero) {
    reset_machine();
    cycles = 1000;
    MFP_PutB(TCDR, 192);
    MFP_PutB(TCDCR, 0x50);
    EXPECT_EQ(nexttc, EVENT_NEVER); // not enabled yet
    MFP_PutB(IERB, 0x20);
    EXPECT_EQ(tc_event, 40064);
    EXPECT_EQ(nexttc, 1000 + 40064);

    // A data write while running changes the period, not the event time.
    MFP_PutB(TCDR, 96);
    EXPECT_EQ(tc_event, 20032);
    EXPECT_EQ(nexttc, 1000 + 40064);
    EXPECT_EQ(mfp.tcdr, 192); // the visible counter only takes writes while stopped

    // Changing both halves updates both timers.
    MFP_PutB(IERB, 0x30);
    MFP_PutB(TDDR, 10);
    MFP_PutB(TCDCR, 0x11);
    EXPECT_EQ(tc_event, mfp_period(1, 96));
    EXPECT_EQ(td_event, mfp_period(1, 10));
    EXPECT_EQ(nexttc, 1000 + tc_event);
    EXPECT_EQ(nexttd, 1000 + td_event);

    // Timer C off (high nibble 0): request and in-service bits cleared, stopped.
    mfp.iprb |= 0x20;
    mfp.isrb |= 0x20;
    MFP_PutB(TCDCR, 0x01);
    EXPECT_EQ(nexttc, EVENT_NEVER);
    EXPECT_EQ(mfp.iprb & 0x20, 0);
    EXPECT_EQ(mfp.isrb & 0x20, 0);
    EXPECT_NE(nexttd, EVENT_NEVER);

    // Timer A: enabling with a prescaler set arms it; clearing the enable stops it and its request.
    MFP_PutB(TADR, 50);
    MFP_PutB(TACR, 0x03);
    EXPECT_EQ(nextta, EVENT_NEVER);
    MFP_PutB(IERA, 0x20);
    EXPECT_EQ(nextta, 1000 + mfp_period(3, 50));
    mfp.ipra |= 0x20;
    MFP_PutB(IERA, 0x00);
    EXPECT_EQ(nextta, EVENT_NEVER);
    EXPECT_EQ(mfp.ipra, 0);

    // Timer B: event count mode never arms; 0x10 stops it and clears its data register.
    MFP_PutB(IERA, 0x01);
    MFP_PutB(TBDR, 20);
    MFP_PutB(TBCR, 0x08);
    EXPECT_EQ(nexttb, EVENT_NEVER);
    mfp.ipra |= 0x01;
    MFP_PutB(IERA, 0x01); // an IERA write while counting clears the Timer B request
    EXPECT_EQ(mfp.ipra & 0x01, 0);
    MFP_PutB(TBCR, 0x10);
    EXPECT_EQ(mfp.tbcr, 0);
    EXPECT_EQ(mfp.tbdr, 0);
}

TEST(Mfp, PeriodLongerThanAFrameFiresAtItsTruePeriod) {
    reset_machine();
    cycles = 1000;
    MFP_PutB(TADR, 255);
    MFP_PutB(IERA, 0x20);
    MFP_PutB(TACR, 0x07);
    EXPECT_EQ(nextta, 1000 + 166284 - CYCLES_PER_FRAME);
    EXPECT_EQ(mfp_frames_left[MFP_TIMER_A], 1);

    cycles = nextta; // the first pass of that position: one frame early
    mfp_timer_event(MFP_TIMER_A);
    EXPECT_EQ(mfp.ipra & 0x20, 0);
    EXPECT_EQ(nextta, 1000 + 166284 - CYCLES_PER_FRAME);

    mfp_timer_event(MFP_TIMER_A); // the next frame: 166284 cycles after arming
    EXPECT_EQ(mfp.ipra & 0x20, 0x20);
    EXPECT_EQ(mfp_frames_left[MFP_TIMER_A], 1);

    // A short period re-arms within the frame and raises at every expiry.
    MFP_PutB(TACR, 0x01);
    mfp.ipra = 0;
    cycles = 5000;
    mfp_timer_event(MFP_TIMER_A);
    EXPECT_EQ(mfp.ipra & 0x20, 0x20);
    EXPECT_EQ(nextta, 5000 + mfp_period(1, 255));
    EXPECT_EQ(mfp_frames_left[MFP_TIMER_A], 0);
}

TEST(Mfp, ReadSideEffects) {
    reset_machine();
    struct gpip_case {
        int vmode, printer;
        uint8_t stored, read;
    };
    static constexpr std::array gpip_cases = {
        gpip_case{0, 0, 0xFF, 0xFF}, gpip_case{2, 0, 0xFF, 0x7F},
        gpip_case{0, 1, 0xFF, 0xFE}, gpip_case{0, 0, 0x00, 0xCF}, // lines 4 and 5 low (requests), 0-3 and 6 read 1
        gpip_case{2, 1, 0x20, 0x6E},
    };
    for (const gpip_case& c : gpip_cases) {
        vmode = c.vmode;
        printer = c.printer;
        mfp.gpip = c.stored;
        EXPECT_EQ(MFP_GetB(0xFFFA01), c.read);
        EXPECT_EQ(mfp.gpip, c.read); // stored back
    }
    vmode = printer = 0;

    mfp.ipra = 0;
    tos = 25;
    EXPECT_EQ(MFP_GetB(0xFFFA0B), 0x20u);
    EXPECT_EQ(mfp.ipra, 0);
    tos = 14;

    // Counters count down on each read; TBDR shows fakeTBD while Timer B times.
    mfp.tadr = 5;
    EXPECT_EQ(MFP_GetB(TADR), 5u);
    EXPECT_EQ(MFP_GetB(TADR), 4u);
    mfp.tcdr = 0;
    EXPECT_EQ(MFP_GetB(TCDR), 0u);
    EXPECT_EQ(MFP_GetB(TCDR), 255u);
    MFP_PutB(TBCR, 0x01);
    EXPECT_EQ(MFP_GetB(TBDR), 0u);
    EXPECT_EQ(MFP_GetB(TBDR), 255u);
    EXPECT_EQ(MFP_GetB(TBDR), 254u);
    MFP_PutB(TBCR, 0x08);
    mfp.tbdr = 9;
    EXPECT_EQ(MFP_GetB(TBDR), 9u);

    // Word and long reads take the odd registers.
    mfp.iera = 0x12;
    mfp.ierb = 0x34;
    EXPECT_EQ(MFP_GetW(0xFFFA06), 0x12u);
    EXPECT_EQ(MFP_GetL(0xFFFA06), 0x120034u);

    testing::internal::CaptureStdout();
    EXPECT_EQ(MFP_GetB(0xFFFA00), 0u);
    MFP_PutB(0xFFFA30, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Bus error @MFP Get byte = fffa00\nBus error @MFP put byte = fffa30\n");
    EXPECT_TRUE(took_bus_error());
}

TEST(Mfp, InServiceClearsLowerMaxintvAndVectorWriteClearsAll) {
    reset_machine();
    struct eoi_case {
        uint8_t isra, isrb;
        uint32_t reg;
        uint8_t mask;
        int32_t maxintv;
    };
    static constexpr std::array cases = {
        eoi_case{0x21, 0xF0, ISRA, 0xDF, 8}, // Timer A done, Timer B still in service
        eoi_case{0x21, 0xF0, ISRA, 0xDE, 7}, // floppy next
        eoi_case{0x00, 0x70, ISRB, 0xBF, 5}, // ACIA done: Timer C
        eoi_case{0x00, 0x10, ISRB, 0xEF, -1}, // last one done
    };
    for (const eoi_case& c : cases) {
        mfp.isra = c.isra;
        mfp.isrb = c.isrb;
        maxintv = 13;
        MFP_PutB(c.reg, c.mask);
        EXPECT_EQ(maxintv, c.maxintv);
    }
    mfp.ipra = mfp.iprb = mfp.isra = mfp.isrb = 0xFF;
    maxintv = 6;
    MFP_PutB(VR, 0x40);
    EXPECT_EQ(mfp.ipra | mfp.iprb | mfp.isra | mfp.isrb, 0);
    EXPECT_EQ(maxintv, 6);
    EXPECT_EQ(seiv, 0);
}

// Delivery in both end-of-interrupt modes: with VR bit 3 the in-service bit holds off lower channels.
TEST(Mfp, EndOfInterruptModesInDelivery) {
    for (uint8_t vr : {uint8_t(0x48), uint8_t(0x40)}) {
        reset_machine();
        regs.intmask = 3;
        MFP_PutB(VR, vr);
        mfp.ierb = mfp.imrb = 0x30;
        mfp.iprb = 0x30; // Timer C and Timer D pending
        checkpend();
        EXPECT_EQ(rig::vector_taken(), (vr & 0xF0) | 5); // Timer C first
        regs.intmask = 3;
        checkpend();
        bool software = vr & 0x08;
        EXPECT_EQ(mfp.isrb & 0x20, software ? 0x20 : 0);
        EXPECT_EQ(mfp.iprb & 0x10, software ? 0x10 : 0); // Timer D waits for the end of Timer C
        if (software) {
            MFP_PutB(ISRB, 0xDF);
            rig::set_pc(0x1000);
            checkpend();
            EXPECT_EQ(rig::vector_taken(), 0x40 | 4);
        }
    }
}

TEST(Mfp, FrozenStateRoundTripAndRefusal) {
    reset_machine();
    cycles = 0;
    MFP_PutB(TCDR, 192);
    MFP_PutB(IERB, 0x20);
    MFP_PutB(TCDCR, 0x50);
    mfp.imrb = 0x20;
    block_file file;
    ASSERT_EQ(freeze_mfp(file.f), 0);
    EXPECT_EQ(file.size(), 81);
    mfp_registers saved = mfp;

    MFP_Reset();
    file.rewind();
    ASSERT_EQ(unfreeze_mfp(file.f), 0);
    EXPECT_EQ(std::memcmp(&mfp, &saved, sizeof mfp), 0);
    EXPECT_EQ(tc_event, 40064);
    EXPECT_EQ(timerc_reload, 192);

    // A block whose Timer A period is out of range changes nothing.
    std::rewind(file.f);
    int32_t bad = 999999;
    std::fwrite(&bad, 4, 1, file.f);
    MFP_Reset();
    file.rewind();
    EXPECT_NE(unfreeze_mfp(file.f), 0);
    EXPECT_EQ(tc_event, -1);
    EXPECT_EQ(mfp.tcdcr, 0);
}

} // namespace
