// A program on the emulated processor takes Timer C interrupts in software end-of-interrupt mode.
#include "chips_program.h"

using namespace chips_test;

namespace {

struct MfpProgram : program_machine {};

TEST_F(MfpProgram, TimerCInterruptsReachTheProgramsHandler) {
    ASSERT_TRUE(load(R"(
        move.w  #0x2700,%sr
        lea     tick(%pc),%a0
        move.l  %a0,0x114.w          | vector 0x45: VR base 0x40, channel 5
        move.b  #0x48,0xfffffa17.w   | software end of interrupt
        moveq   #0,%d7
        move.b  #192,0xfffffa23.w    | TCDR
        move.b  #0x50,0xfffffa1d.w   | Timer C, divide by 64: 40064 cycles
        bset    #5,0xfffffa09.w      | IERB
        bset    #5,0xfffffa15.w      | IMRB
        move.w  #0x2500,%sr
wait:   cmp.w   #5,%d7
        blt.s   wait
        move.w  #0x2700,%sr
        .short  0x4afb
tick:   addq.w  #1,%d7
        move.l  %d7,%d0
        lsl.l   #2,%d0
        lea     0x3000.w,%a1
        move.b  0xfffffa11.w,(%a1,%d0.w)  | ISRB as the handler sees it
        move.b  #0xdf,0xfffffa11.w   | end of interrupt: clear ISRB bit 5
        rte
)"));
    ASSERT_TRUE(run(20)) << "the program did not see five ticks";
    EXPECT_EQ(regs.registers[7] & 0xFFFF, 5u);
    for (uint32_t n = 1; n <= 5; ++n) EXPECT_EQ(get_byte(0x3000 + 4 * n) & 0x20, 0x20u) << n;
    EXPECT_EQ(mfp.isrb & 0x20, 0);
    // Five periods of 40064 cycles from the start: inside the second frame.
    EXPECT_EQ(frames_run, 1);
}

} // namespace
