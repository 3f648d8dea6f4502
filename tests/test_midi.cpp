// MIDI ACIA: status toggling, the unfed receive ring and its frozen-state block.
#include <array>

#include "tests/chips_fixture.h"

using namespace chips_test;

namespace {

void clear_midi() {
    midi = {};
    midi_inbuf = midi_bufpos = 0;
}

TEST(Midi, StatusSequenceAndDataReads) {
    reset_machine();
    clear_midi();
    // Before any master reset the transmit bit merely toggles from 0.
    EXPECT_EQ(midi_GetB(0xFFFC04), 0x02u);
    EXPECT_EQ(midi_GetB(0xFFFC04), 0x00u);
    midi_PutB(0xFFFC04, 0x03);
    static constexpr std::array<uint32_t, 4> after_reset = {0x81, 0x83, 0x81, 0x83};
    for (uint32_t s : after_reset) EXPECT_EQ(midi_GetB(0xFFFC04), s);

    mfp.iprb = 0;
    EXPECT_EQ(midi_GetB(0xFFFC06), 0u); // empty ring: the last received byte (none yet)
    EXPECT_EQ(mfp.iprb & 0x40, 0);

    EXPECT_EQ(midi.status_reg, 0x02); // receive bits cleared by the empty read
    midi_PutB(0xFFFC06, 0x90); // discarded; only tx_data changes
    EXPECT_EQ(midi.tx_data, 0x90);
    EXPECT_EQ(midi_inbuf, 0);
    EXPECT_EQ(midi.status_reg, 0x02);

    const uint32_t word = (uint32_t(midi.status_reg ^ 2) << 8) | 0xFF;
    testing::internal::CaptureStdout();
    EXPECT_EQ(midi_GetW(0xFFFC04), word);
    EXPECT_EQ(midi_GetL(0xFFFC04), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MIDI_GetB fffc05\nmidi GetL fffc04 \n");
}

TEST(Midi, RestoredRingDeliversOldestFirst) {
    reset_machine();
    clear_midi();
    MIDI_receive(0x41);
    MIDI_receive(0x42);
    block_file file;
    ASSERT_EQ(freeze_midi(file.f), 0);
    EXPECT_EQ(file.size(), 16395);
    clear_midi();
    file.rewind();
    ASSERT_EQ(unfreeze_midi(file.f), 0);

    mfp.iprb = 0;
    EXPECT_EQ(midi_GetB(0xFFFC06), 0x41u);
    EXPECT_EQ(mfp.iprb & 0x40, 0x40); // the next byte is pending at once
    EXPECT_EQ(midi_GetB(0xFFFC06), 0x42u);
    EXPECT_EQ(mfp.iprb & 0x40, 0);

    // A ring count of 16384 cannot be: the block is refused.
    std::fseek(file.f, 4 + 16383, SEEK_SET);
    int32_t bad = MIDI_RING;
    std::fwrite(&bad, 4, 1, file.f);
    file.rewind();
    EXPECT_NE(unfreeze_midi(file.f), 0);
    EXPECT_EQ(midi_inbuf, 0);
}

} // namespace
