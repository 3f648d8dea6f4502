// The scheduler: next(), the event pass across a frame end, event-count Timer B, the STOP state,
// the bus-error return, and the pacing against a fake clock.
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "chips/mfp.h"
#include "host/platform/headless/headless.h"
#include "spine_rig.h"
#include "video_fixture.h"
#include "host/platform/platform.h"

using namespace spine_test;

namespace {

// A script of steps run by the handler of the ROM's first opcode (BRA.S *); after the last
// step the program quits. Each step returns the cycles of its "instruction".
std::vector<std::function<uint32_t()>> script;
size_t step_no = 0;

uint32_t script_handler(uint32_t) {
    if (step_no >= script.size()) {
        bQuitProgram = 1;
        return 4;
    }
    return script[step_no++]();
}

struct LoopTest : machine {
    opcode_handler saved[2];
    void SetUp() override {
        build();
        saved[0] = cpufunctbl[0x60FE];
        saved[1] = cpufunctbl[0x4AFB];
        cpufunctbl[0x60FE] = script_handler;
        cpufunctbl[0x4AFB] = script_handler;
        script.clear();
        step_no = 0;
        bQuitProgram = 0;
        autosave = 0;
    }
    void TearDown() override {
        cpufunctbl[0x60FE] = saved[0];
        cpufunctbl[0x4AFB] = saved[1];
        use_host_clock();
        maxspeed = 1;
    }
    void run() {
        in_m68k_go = 0;
        m68k_go(1);
        EXPECT_EQ(step_no, script.size()) << "the whole script ran";
    }
    // Puts the frame position at `at` (raster line of that position) before the step's cycles.
    static void place(int32_t at) {
        cycles = lastcycles = at;
        raster = at / 512 + 1;
        nextraster = raster * 512;
        next();
    }
};

TEST_F(LoopTest, NextPicksTheEarliestEventAhead) {
    struct next_case {
        int32_t cycles, raster, mask, ta, kbd, fdc;
        int32_t expect, hbl;
    };
    static constexpr int32_t N = EVENT_NEVER;
    static constexpr std::array cases = {
        next_case{0, 1, 7, N, N, N, 512, N},           next_case{0, 1, 0, N, N, N, 96, 96},
        next_case{100, 1, 1, N, N, N, 512, 96}, // the line's blank is behind
        next_case{0, 1, 7, 0, N, N, 512, N}, // a time equal to cycles is never taken
        next_case{0, 1, 7, 300, 200, N, 200, N}, // keyboard before Timer A
        next_case{0, 1, 7, 300, N, 250, 250, N}, // floppy completion
        next_case{155990, 305, 7, N, N, N, 156000, N}, next_case{160250, 313, 7, N, N, N, 160256, N},
        next_case{160256, 314, 7, N, N, N, 160257, N},
    };
    for (const auto& c : cases) {
        cycles = c.cycles;
        raster = c.raster;
        nextraster = c.raster * 512;
        regs.intmask = c.mask;
        nextta = c.ta;
        nexttb = nexttc = nexttd = N;
        nextkbd = c.kbd;
        pending_event = c.fdc;
        next();
        EXPECT_EQ(nextevent, c.expect) << c.cycles << " mask " << c.mask;
        EXPECT_EQ(nexthbl, c.hbl);
    }
    nextta = nextkbd = pending_event = N;
}

TEST_F(LoopTest, FrameEndRunsLineEndVblAndRestarts) {
    int32_t frames_before = 0;
    script = {
        [&] {
            load_base = 0x78000;
            video_base = 0;
            tc_event = 1000;
            nexttc = 160250;
            frames_before = frames;
            place(160200);
            return 100u; // crosses 160250, line 313's end at 160256 and the frame end at 160257
        },
        [&] {
            EXPECT_EQ(lastcycles, -1);
            EXPECT_EQ(raster, 1);
            EXPECT_EQ(nextraster, 512);
            EXPECT_EQ(frames, frames_before + 1);
            EXPECT_EQ(video_base, 0x78000u);
            EXPECT_EQ(pending & 2, 2) << "vertical blank requested";
            EXPECT_EQ(mfp.iprb & 0x20, 0x20) << "Timer C requested";
            // Re-armed from the cycle count of the step that served it, before the frame end.
            EXPECT_EQ(nexttc, (160300 + 1000) % 160256);
            return 4u;
        },
    };
    run();
}

TEST_F(LoopTest, EventCountTimerBCountsDisplayedLinesOnly) {
    struct line_case {
        int32_t raster;
        uint8_t tbdr_before, tbdr_after;
        bool request;
    };
    static constexpr std::array cases = {
        line_case{64, 3, 2, false}, // first displayed line
        line_case{65, 1, 5, true}, // reaches 0: reloaded and requested
        line_case{263, 3, 2, false}, // last displayed line
        line_case{264, 3, 3, false}, // bottom border
        line_case{10, 3, 3, false}, // top border
    };
    for (const auto& c : cases) {
        script = {[&] {
                      mfp.tbcr = 8;
                      mfp.tbdr = c.tbdr_before;
                      mfp.iera |= 1;
                      mfp.imra |= 1;
                      mfp.ipra = 0;
                      timerb_reload = 5;
                      place((c.raster - 1) * 512 + 500);
                      return 16u;
                  },
                  [&] {
                      EXPECT_EQ(mfp.tbdr, c.tbdr_after) << c.raster;
                      EXPECT_EQ((mfp.ipra & 1) != 0, c.request) << c.raster;
                      EXPECT_EQ(blanking, (c.raster < 64 || c.raster >= 264) ? 1 : 0);
                      return 4u;
                  }};
        step_no = 0;
        bQuitProgram = 0;
        run();
    }
    mfp.tbcr = 0;
}

TEST_F(LoopTest, StopWaitsForTheVerticalBlankAcrossTheFrameEnd) {
    chipmem_lput2(0x70, 0x2000); // level 4 autovector
    put_word(0x2000, 0x4AFB);
    int32_t frames_before = 0;
    script = {
        [&] {
            regs.sr = 0x2300;
            MakeFromSR();
            frames_before = frames;
            place(150000);
            regs.special_flags |= SPCFLAG_STOP;
            regs.stop_state = 1;
            return 4u;
        },
        [&] {
            EXPECT_EQ(m68k_getpc(), 0x2000u);
            EXPECT_EQ(regs.intmask, 4);
            EXPECT_EQ(regs.special_flags & SPCFLAG_STOP, 0u);
            EXPECT_EQ(frames, frames_before + 1) << "the frame ended inside the STOP state";
            EXPECT_LT(cycles, 64);
            return 4u;
        },
    };
    run();
}

// A program idling in STOP (as TOS does between interrupts) must still see its screen reach the
// window: the raster renderer copies the frame at the end of line 312, a border line.
TEST_F(LoopTest, FrameSpentInStopStillReachesTheWindow) {
    fresh_video_state();
    video_base = load_base = 0x10000;
    uint32_t presents = 0;
    script = {[&] {
        regs.sr = 0x2700; // nothing can end this STOP
        MakeFromSR();
        place(1000);
        regs.special_flags |= SPCFLAG_STOP;
        drawnext = 1; // the previous frame wrote to the screen
        presents = plat::window_present_count();
        return 4u;
    }};
    frame_end_hook = [] { bQuitProgram = 1; };
    run();
    frame_end_hook = nullptr;
    EXPECT_GT(plat::window_present_count(), presents) << "the frame was never shown";
    leave_video_state();
}

TEST_F(LoopTest, BusErrorReturnPutsThePcBackAtTheHandler) {
    chipmem_lput2(8, 0x2000);
    put_word(0x2000, 0x4AFB);
    put_word(0x2002, 0x1234);
    script = {
        [&] {
            put_word(0xFC0010, 0); // ROM write: bus error, then the handler moves on
            regs.insn_ptr += 4;
            std::memset(regs.prefetch, 0xEE, 4); // and refills the prefetch past itself
            return 8u;
        },
        [&] {
            EXPECT_EQ(m68k_getpc(), 0x2000u);
            EXPECT_EQ(std::vector<uint8_t>(regs.prefetch, regs.prefetch + 4),
                      (std::vector<uint8_t>{0x4A, 0xFB, 0x12, 0x34}))
                << "the handler's first words are prefetched again";
            EXPECT_EQ(busAddressErrPC, 0u);
            EXPECT_EQ(regs.special_flags & SPCFLAG_BUSERR, 0u);
            return 4u;
        },
    };
    testing::internal::CaptureStdout();
    run();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bus error @ Word Put Tos = fc0010\n");
}

// Trace 0 of the 68020 levels: armed only before an instruction that changes the flow (BRA here,
// not NOP); the trace frame is format 2 with the traced instruction's address.
uint32_t nop_handler(uint32_t) {
    regs.insn_ptr += 2;
    return 4;
}

TEST_F(LoopTest, ChangeOfFlowTraceAtThe68020Levels) {
    const opcode_handler saved_nop = cpufunctbl[0x4E71];
    cpufunctbl[0x4E71] = nop_handler;
    cpu_level = 2;
    chipmem_lput2(0x24, 0x5000); // trace vector
    put_word(0x5000, 0x4AFB);
    put_word(0x5100, 0x4E71); // NOP, then BRA.S *
    put_word(0x5102, 0x60FE);
    auto trace_on = [] {
        regs.sr = 0x6700;
        MakeFromSR();
    };
    script = {
        [&] {
            trace_on();
            return 4u;
        }, // at the ROM's BRA.S *
        [] { return 4u; }, // the BRA, traced
        [&] {
            EXPECT_EQ(m68k_getpc(), 0x5000u);
            const uint32_t sp = regs.registers[15];
            EXPECT_EQ(get_word(sp), 0x6700u);
            EXPECT_EQ(get_long(sp + 2), 0xFC0000u);
            EXPECT_EQ(get_word(sp + 6), 0x2024u);
            EXPECT_EQ(get_long(sp + 8), 0xFC0000u);
            EXPECT_EQ(regs.trace0, 0);
            m68k_setpc(0x5100);
            trace_on();
            return 4u;
        },
        [] {
            EXPECT_EQ(m68k_getpc(), 0x5102u) << "the NOP was not traced";
            return 4u;
        },
        [] {
            EXPECT_EQ(m68k_getpc(), 0x5000u);
            EXPECT_EQ(get_long(regs.registers[15] + 8), 0x5102u);
            return 4u;
        },
    };
    run();
    cpu_level = 0;
    cpufunctbl[0x4E71] = saved_nop;
}

// A clock that moves only when told to, and records the sleeps asked of it.
uint64_t fake_now = 0;
std::vector<uint32_t> sleeps;
uint64_t fake_us() { return fake_now; }
void fake_sleep(uint32_t us) {
    sleeps.push_back(us);
    fake_now += us;
}
uint32_t fake_ticks() { return uint32_t(fake_now * 60 / 1000000); }

TEST_F(LoopTest, PacingAgainstAFakeClock) {
    struct pace_case {
        uint64_t start, now;
        uint32_t sleep; // 0: none
        uint64_t start_after;
    };
    static constexpr std::array cases = {
        pace_case{0, 5000, 15000, 20000},
        pace_case{0, 19999, 1, 20000},
        pace_case{0, 20000, 0, 20000}, // late: caught up by not sleeping
        pace_case{0, 99999, 0, 20000},
        pace_case{0, 100000, 0, 100000}, // a stall restarts the reference
        pace_case{0x1FFFFFFF0, 0x200000010, 19968, 0x100004E10}, // low 32 bits only
    };
    pacing_clock = {fake_us, fake_sleep, fake_ticks};
    for (const auto& c : cases) {
        startTime = c.start;
        fake_now = c.now;
        sleeps.clear();
        wait2();
        EXPECT_EQ(sleeps, c.sleep ? std::vector<uint32_t>{c.sleep} : std::vector<uint32_t>{}) << c.now;
        EXPECT_EQ(startTime, c.start_after) << c.now;
    }
}

TEST_F(LoopTest, FramesArePacedTo20000Microseconds) {
    pacing_clock = {fake_us, fake_sleep, fake_ticks};
    fake_now = 1000;
    sleeps.clear();
    maxspeed = 0;
    script.assign(3, [] {
        fake_now += 2000; // a frame's emulation takes 2 ms of host time
        place(160250);
        return 16u;
    });
    run();
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{18000, 18000, 18000}));
}

} // namespace
