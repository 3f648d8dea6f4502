// The sample ring between two threads: the main thread produces, a second thread drains it through
// the null device as the host's audio thread would. Built with -fsanitize=thread these also check
// the ring's memory ordering.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "chips/psg.h"
#include "chips/sound.h"
#include "core/events.h"
#include "host/audio.h"
#include "host/platform/headless/headless.h"
#include "host/platform/platform.h"
#include "host/prefs.h"

namespace {

struct AudioThreads : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitializeSound(), 1);
        ASSERT_EQ(sound_start(), 1);
    }
    void TearDown() override {
        TearDownSound();
        nsound = sound = 0;
        cycles = 0;
    }
};

bool ring_full() {
    const uint32_t next = (sSampleBufferWrite.load() + 2) % sSampleBufferLength;
    return next == sSampleBufferByteRead.load();
}

// Every sample arrives once and in order, whatever the interleaving of the two sides.
TEST_F(AudioThreads, EverySampleArrivesInOrder) {
    dc_offset_filter_set(INFINITY, 44100); // a pass-through filter: output = input
    constexpr int N = 300000;
    std::atomic<int> bad{0};
    std::thread consumer([&] {
        std::vector<int16_t> out(2 * 333);
        int received = 0, expected = 1;
        while (received < N) {
            plat::audio_render_null(out.data(), 333);
            for (size_t i = 0; i < out.size(); i += 2) {
                if (out[i] != out[i + 1]) ++bad;
                if (out[i] == 0) continue; // underrun: silence
                if (out[i] != expected) ++bad;
                expected = expected == 32767 ? 1 : expected + 1;
                ++received;
            }
            if (received < N) std::this_thread::yield();
        }
    });
    for (int i = 0; i < N; ++i) {
        while (ring_full()) std::this_thread::yield();
        sound_buffer_add_sample16(1 + i % 32767);
    }
    consumer.join();
    EXPECT_EQ(bad.load(), 0);
}

// Frames of synthesis with register writes, resets and pauses while the consumer runs.
TEST_F(AudioThreads, ResetsAndPausesWhileTheCallbackRuns) {
    nsound = sound = 1;
    std::atomic<bool> done{false};
    std::atomic<long> rendered{0};
    std::thread consumer([&] {
        std::vector<int16_t> out(2 * 512);
        while (!done.load() || rendered.load() == 0) {
            if (plat::audio_render_null(out.data(), 512)) rendered += 1;
            std::this_thread::yield();
        }
    });
    for (int frame = 0; frame < 400; ++frame) {
        cycles = 1000;
        PSG_PutB(0xFF8800, 0);
        PSG_PutB(0xFF8802, uint32_t(frame & 0xFF));
        PSG_PutB(0xFF8800, 8);
        PSG_PutB(0xFF8802, 15);
        PSG_PutB(0xFF8800, 7);
        PSG_PutB(0xFF8802, 0x3E);
        cycles = 90000;
        PSG_PutB(0xFF8800, 13);
        PSG_PutB(0xFF8802, 0x0E);
        sound_update();
        if (frame % 7 == 0) sound_reset();
        if (frame % 11 == 0) PauseSound(1);
        if (frame % 11 == 5) PauseSound(0);
        if (frame % 50 == 0) sound_buffer_reset();
    }
    PauseSound(0); // playing at the end, so the consumer's last runs render
    done = true;
    consumer.join();
    EXPECT_GT(rendered.load(), 0);
}

} // namespace
