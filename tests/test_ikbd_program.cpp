// A program on the emulated processor services keyboard interrupts: the reset reply, a joystick
// reply paced 500 cycles apart, and a host key pressed at a frame end.
#include "chips_program.h"

using namespace chips_test;

namespace {

struct IkbdProgram : program_machine {};

TEST_F(IkbdProgram, ReceiveInterruptsDeliverTheQueueInOrder) {
    ASSERT_TRUE(load(R"(
        move.w  #0x2700,%sr
        lea     rx(%pc),%a0
        move.l  %a0,0x118.w          | vector 0x46: VR base 0x40, channel 6
        move.b  #0x48,0xfffffa17.w
        bset    #6,0xfffffa09.w      | IERB: ACIAs
        bset    #6,0xfffffa15.w      | IMRB
        lea     0x3000.w,%a5
        moveq   #0,%d7
        move.b  #0x80,0xfffffc02.w   | reset the keyboard processor
        move.b  #0x01,0xfffffc02.w
        move.b  #0x16,0xfffffc02.w   | interrogate the joysticks
        move.w  #0x2500,%sr
wait:   cmp.w   #5,%d7
        bne.s   wait
        move.w  #0x2700,%sr
        .short  0x4afb
rx:     btst    #0,0xfffffc00.w      | receive data full
        beq.s   done
        move.b  0xfffffc02.w,(%a5)+
        addq.w  #1,%d7
done:   move.b  #0xbf,0xfffffa11.w   | end of interrupt: clear ISRB bit 6
        rte
)"));
    on_frame_end = [](int frame) {
        if (frame == 1) {
            joymode = 0;
            ikbd_key(0x00 << 8, 1); // host key A
        }
    };
    ASSERT_TRUE(run(10)) << "the program did not receive five bytes";
    std::vector<uint8_t> got;
    for (uint32_t i = 0; i < 5; ++i) got.push_back(uint8_t(get_byte(0x3000 + i)));
    EXPECT_EQ(got, (std::vector<uint8_t>{0xF0, 0xFD, 0x00, 0x00, 0x1E}));
    EXPECT_EQ(ikbd_inbuf, 0);
    EXPECT_EQ(mfp.gpip & 0x10, 0x10); // line released
}

} // namespace
