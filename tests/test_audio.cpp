// Audio output on the headless null device: the render callback, the producer, the DC filter, the
// pause and mute state machine, the sound command, and the frame's samples reaching the ring.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "chips/psg.h"
#include "chips/sound.h"
#include "core/events.h"
#include "host/audio.h"
#include "host/platform/headless/headless.h"
#include "host/platform/platform.h"
#include "host/prefs.h"

namespace {

struct Audio : ::testing::Test {
    void SetUp() override {
        ASSERT_FALSE(plat::is_desktop());
        ASSERT_EQ(InitializeSound(), 1);
        nsound = sound = 0;
        maxspeed = 0;
        sSoundIsMuted = 0;
        sSoundIsPaused = 1;
    }
    void TearDown() override {
        TearDownSound();
        nsound = sound = 0;
    }
    // Fills the ring with sample value k/2 at byte offset k and places both positions.
    static void pattern(uint32_t read, uint32_t write) {
        for (uint32_t k = 0; k < SOUND_RING_BYTES; k += 2) {
            sSampleBuffer[k] = uint8_t((k / 2) >> 8);
            sSampleBuffer[k + 1] = uint8_t(k / 2);
        }
        sSampleBufferByteRead = read;
        sSampleBufferWrite = write;
    }
    static std::vector<int16_t> render(int frames) {
        std::vector<int16_t> out(size_t(frames) * 2, 0x5555);
        OutputAudioUnitCallback(out.data(), frames, nullptr);
        return out;
    }
};

constexpr uint32_t END = SOUND_RING_BYTES;

TEST_F(Audio, CallbackCases) {
    struct Case {
        const char* what;
        uint32_t read, write;
        int frames;
        std::array<int16_t, 6> first; // the first samples delivered, -1 for silence
        uint32_t read_after;
    };
    static constexpr std::array cases = {
        Case{"empty ring: silence", 100, 100, 6, {-1, -1, -1, -1, -1, -1}, 100},
        Case{"fewer samples than asked", 100, 108, 6, {50, 51, 52, 53, -1, -1}, 108},
        Case{"more samples than asked", 100, 140, 6, {50, 51, 52, 53, 54, 55}, 112},
        Case{"wrap: tail, then head", END - 4, 6, 6, {11023, 11024, 0, 1, 2, -1}, 6},
        Case{"up to the end exactly", END - 4, 0, 6, {11023, 11024, -1, -1, -1, -1}, 0},
    };
    for (const auto& c : cases) {
        pattern(c.read, c.write);
        const auto out = render(c.frames);
        for (int i = 0; i < c.frames; ++i) {
            const int16_t want = c.first[size_t(i)] < 0 ? 0 : c.first[size_t(i)];
            EXPECT_EQ(out[size_t(2 * i)], want) << c.what << ", frame " << i;
            EXPECT_EQ(out[size_t(2 * i + 1)], want) << c.what << ": both channels alike, frame " << i;
        }
        EXPECT_EQ(sSampleBufferByteRead.load(), c.read_after) << c.what;
        EXPECT_EQ(sSampleBufferWrite.load(), c.write) << c.what;
    }
    // A whole ring's worth in one request: every sample once, in order, then silence.
    pattern(10, 8);
    const auto all = render(11025);
    EXPECT_EQ(all[0], 5);
    EXPECT_EQ(all[2 * 11019], 11024);
    EXPECT_EQ(all[2 * 11021], 1);
    EXPECT_EQ(all[2 * 11023], 3);
    EXPECT_EQ(all[2 * 11024], 0) << "one slot stays free";
}

TEST_F(Audio, ProducerStoresFilteredBigEndianAndDropsWhenFullOrPaused) {
    ASSERT_EQ(sound_start(), 1);
    sSampleBufferWrite = sSampleBufferByteRead = 0;
    dc_offset_filter_reset();
    sound_buffer_add_sample16(0x1234);
    EXPECT_EQ(sSampleBufferWrite.load(), 2u);
    EXPECT_EQ(sSampleBuffer[0], 0x12);
    EXPECT_EQ(sSampleBuffer[1], 0x34);
    // Full: the writer stops one slot short of the reader and drops the rest.
    for (int i = 0; i < 20000; ++i) sound_buffer_add_sample16(100);
    EXPECT_EQ(sSampleBufferWrite.load(), END - 2);
    EXPECT_EQ(sSampleBufferByteRead.load(), 0u);
    sSampleBufferByteRead = 400;
    for (int i = 0; i < 1000; ++i) sound_buffer_add_sample16(100);
    EXPECT_EQ(sSampleBufferWrite.load(), 398u) << "wraps to the start, stops before the reader";
    PauseSound(1);
    sSampleBufferByteRead = 0;
    sSampleBufferWrite = 0;
    sound_buffer_add_sample16(100);
    EXPECT_EQ(sSampleBufferWrite.load(), 0u) << "dropped while paused";
}

TEST_F(Audio, DcFilterOnAStep) {
    dc_offset_filter_set(0.01, 44100);
    int16_t y = dc_offset_filter(32767);
    EXPECT_EQ(y, 32767);
    double ideal = 32767;
    for (int i = 1; i < 2000; ++i) {
        ideal *= 440.0 / 441.0;
        y = dc_offset_filter(32767);
        ASSERT_NEAR(y, ideal, 1.0) << "sample " << i;
    }
    for (int i = 0; i < 44100; ++i) y = dc_offset_filter(32767);
    EXPECT_EQ(y, 0) << "a constant level decays to nothing";
    // A step down gives the mirror image; a full-range step is clamped, not wrapped.
    EXPECT_EQ(dc_offset_filter(0), -32766) << "rounded by adding 0.5, then truncated";
    dc_offset_filter_reset();
    dc_offset_filter(-32768);
    EXPECT_EQ(dc_offset_filter(32767), 32767);
}

TEST_F(Audio, PauseAndMuteStateMachine) {
    struct Step {
        const char* op;
        int32_t arg;
        uint8_t paused, muted;
        bool device_paused;
    };
    static constexpr std::array steps = {
        Step{"start", 0, 0, 0, false},
        Step{"pause", 1, 1, 0, true},
        Step{"pause", 0x100, 0, 0, false}, // only the low byte counts
        Step{"mute", 1, 1, 1, true},
        Step{"pause", 0, 1, 1, true}, // ignored while muted
        Step{"pause", 1, 1, 1, true},
        Step{"mute", 0, 0, 0, false},
        Step{"stop", 0, 1, 0, true},
        Step{"mute", 0, 0, 0, false}, // unmuting plays (silence) even with sound off
        Step{"mute", 1, 1, 1, true},
        Step{"start", 0, 0, 0, false}, // starting clears the mute
    };
    EXPECT_EQ(sSoundIsPaused, 1);
    EXPECT_TRUE(plat::audio_is_paused());
    for (const auto& s : steps) {
        const std::string op = s.op;
        if (op == "start") EXPECT_EQ(sound_start(), 1);
        else if (op == "stop") sound_stop();
        else if (op == "pause") PauseSound(s.arg);
        else MuteSound(s.arg);
        EXPECT_EQ(sSoundIsPaused, s.paused) << op << " " << s.arg;
        EXPECT_EQ(sSoundIsMuted, s.muted) << op << " " << s.arg;
        EXPECT_EQ(plat::audio_is_paused(), s.device_paused) << op << " " << s.arg;
    }
    // The null device runs the callback only while it plays.
    std::vector<int16_t> out(64, 7);
    EXPECT_TRUE(plat::audio_render_null(out.data(), 32));
    PauseSound(1);
    out.assign(64, 7);
    EXPECT_FALSE(plat::audio_render_null(out.data(), 32));
    EXPECT_EQ(out, std::vector<int16_t>(64, 0));
}

TEST_F(Audio, SoundCommand) {
    // With sound off the bus side keeps only its mirror; sound on starts from the reset state.
    PSG_PutB(0xFF8800, 8);
    PSG_PutB(0xFF8802, 15);
    EXPECT_EQ(toggle_sound(), 1);
    EXPECT_EQ(AYPSG.chip_registers[8], 0);
    EXPECT_EQ(Snd.slot[psg_slot[8]], 15);
    EXPECT_EQ(nsound, 1);
    EXPECT_EQ(sound, 1);
    EXPECT_FALSE(plat::audio_is_paused());
    EXPECT_EQ(toggle_sound(), 0);
    EXPECT_EQ(sound, 0);
    EXPECT_TRUE(plat::audio_is_paused());
    // Without an audio device the start fails: sound stays off, with a line on standard output and
    // an alert in the window.
    TearDownSound();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(toggle_sound(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sound could not be started\n");
    const std::string alert = testing::internal::GetCapturedStderr();
    EXPECT_NE(alert.find("Sound could not be started: no audio output is available."), std::string::npos) << alert;
    EXPECT_EQ(nsound, 0);
    EXPECT_EQ(sound, 0);
    EXPECT_EQ(sSoundIsPaused, 1);
}

// The bus side with sound on: a tone programmed through the registers, a frame's 882 samples in
// the ring, a reset empties it.
TEST_F(Audio, FrameOfSamplesReachesTheRing) {
    nsound = sound = 1;
    ASSERT_EQ(sound_start(), 1);
    cycles = 0;
    const std::array<std::pair<uint32_t, uint32_t>, 4> writes = {{{0, 0x1C}, {1, 0x01}, {7, 0x3E}, {8, 15}}};
    for (auto [r, v] : writes) {
        PSG_PutB(0xFF8800, r);
        PSG_PutB(0xFF8802, v);
    }
    EXPECT_EQ(AYPSG.chip_registers[0], 0x1C);
    EXPECT_EQ(AYPSG.tone_period_a, 284 * 5780);
    cycles = 80128;
    PSG_PutB(0xFF8800, 8);
    PSG_PutB(0xFF8802, 14);
    EXPECT_EQ(sSampleBufferWrite.load(), 2u * 441);
    sound_update();
    EXPECT_EQ(sSampleBufferWrite.load(), 2u * 882);
    const auto out = render(882);
    int crossings = 0;
    for (size_t i = 2; i < out.size(); i += 2) crossings += (out[i - 2] < 0) != (out[i] < 0);
    EXPECT_NEAR(crossings, 17, 2) << "440 Hz over 20 ms: about 8.8 periods";
    EXPECT_NE(out[2 * 881], 0);
    sound_reset();
    EXPECT_EQ(sSampleBufferWrite.load(), 0u);
    EXPECT_EQ(sSampleBufferByteRead.load(), 0u);
    EXPECT_EQ(AYPSG.chip_registers[8], 0) << "the machine reset restarts the synthesiser";
    cycles = 0;
    nsound = 0;
}

} // namespace
