// A program on the emulated processor reads two sectors through the DMA and waits for the
// controller's completion interrupt, which the slow-floppy setting delivers 2000 cycles later.
#include "chips_program.h"
#include "tests/floppy_fixtures.h"

using namespace chips_test;

namespace {

// Captures controller and interrupt state in data registers while an emulated program runs, then
// checks those snapshots along with the memory and device state left behind. The fixture ejects
// drive A before the base teardown, whether or not the test got to its end.
struct FdcProgram : program_machine {
    void TearDown() override {
        rem_drive('A');
        program_machine::TearDown();
    }
};

TEST_F(FdcProgram, ReadsSectorsAndTakesTheCompletionInterrupt) {
    const auto image = dir.path / "disk.st";
    floppy_test::write_file(image, floppy_test::dd_image());
    ASSERT_EQ(add_drive('A', image.string()), 1);
    // The delay leaves room for the program to read both status registers before completion; d5
    // and d4 depend on that order.
    slowfdc = 1;
    WPD = 0;
    // Vector and end-of-interrupt mode are set before the channel is unmasked. Status register
    // 0x2500 then admits level 6, the MFP's level.
    ASSERT_TRUE(load(R"(
        move.w  #0x2700,%sr
        lea     done(%pc),%a0
        move.l  %a0,0x11c.w          | vector 0x47: VR base 0x40, channel 7
        move.b  #0x48,0xfffffa17.w   | software end of interrupt
        moveq   #0,%d7
        move.b  #14,0xffff8800.w     | sound chip port A:
        move.b  #0x05,0xffff8802.w   | drive A, side 0 (active low)
        move.b  #0x02,0xffff8609.w   | DMA address 0x020000
        move.b  #0x00,0xffff860b.w
        move.b  #0x00,0xffff860d.w
        move.w  #0x90,0xffff8606.w   | sector count: 2
        move.w  #2,0xffff8604.w
        move.w  #0x84,0xffff8606.w   | sector register: 3
        move.w  #3,0xffff8604.w
        bset    #7,0xfffffa09.w      | IERB: floppy controller
        bset    #7,0xfffffa15.w      | IMRB
        move.w  #0x2500,%sr
        move.w  #0x80,0xffff8606.w   | command register
        move.w  #0x80,0xffff8604.w   | read sector
        move.w  0xffff8604.w,%d5     | status at once: motor on
        move.w  0xffff8606.w,%d4     | DMA status
wait:   tst.w   %d7
        beq.s   wait
        move.w  #0x2700,%sr
        .short  0x4afb
done:   move.w  0xffff8604.w,%d6     | status in the handler: motor off, no error
        move.b  0xfffffa11.w,%d3     | ISRB as the handler sees it
        moveq   #1,%d7
        move.b  #0x7f,0xfffffa11.w   | end of interrupt: clear ISRB bit 7
        rte
)"));
    // The wait loop ends only when the handler sets d7.
    ASSERT_TRUE(run(5)) << "the completion interrupt never came";
    EXPECT_EQ(regs.registers[5] & 0xFF, 0x80u);
    EXPECT_EQ(regs.registers[4] & 0xFF, 0x01u);
    EXPECT_EQ(regs.registers[6] & 0xFF, 0x00u);
    // With software end of interrupt, the in-service bit stays set until the handler clears it.
    EXPECT_EQ(regs.registers[3] & 0x80, 0x80u);
    // Sector register 3 yields number 2 because the image numbers its sectors from zero, while the
    // controller counts from one.
    EXPECT_EQ(floppy_test::sector_number(chipmemory + 0x20000), 2u);
    EXPECT_EQ(floppy_test::sector_number(chipmemory + 0x20200), 3u);
    // Two sectors of 512 bytes advance the address by 0x400 from 0x020000.
    EXPECT_EQ(dma_address(), 0x020400u);
    // Writing 0x7f clears bit 7 alone, since one bits leave in-service flags unchanged.
    EXPECT_EQ(mfp.isrb & 0x80, 0);
}

} // namespace
