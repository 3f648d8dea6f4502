// Audio output: DC-offset filter, the sample ring shared with the audio thread, and the controls.
#include "host/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chips/sound.h"
#include "host/dialogs.h"
#include "host/platform/platform.h"
#include "host/prefs.h"

namespace {

uint8_t ring_storage[SOUND_RING_BYTES];

double R = 0.0, previous_input_sample = 0.0, previous_output_sample = 0.0;

// Empties the ring. The callback may be running: do it under the device lock.
void clear_ring() {
    if (!sSampleBuffer) return;
    plat::audio_lock();
    sSampleBufferWrite.store(0, std::memory_order_relaxed);
    sSampleBufferByteRead.store(0, std::memory_order_relaxed);
    std::memset(sSampleBuffer, 0, sSampleBufferLength);
    plat::audio_unlock();
}

// Copies `bytes` of big-endian samples from ring offset `from` to both channels of `out`.
int16_t* copy_run(int16_t* out, uint32_t from, uint32_t bytes) {
    const uint8_t* p = sSampleBuffer + from;
    for (uint32_t i = 0; i < bytes; i += 2) {
        const int16_t s = int16_t(uint16_t((uint32_t(p[i]) << 8) | p[i + 1]));
        *out++ = s;
        *out++ = s;
    }
    return out;
}

} // namespace

uint8_t* sSampleBuffer = nullptr;
uint32_t sSampleBufferLength = 0;
std::atomic<uint32_t> sSampleBufferWrite{0}, sSampleBufferByteRead{0};
uint8_t sSoundIsPaused = 1;
uint8_t sSoundIsMuted = 0;

void dc_offset_filter_set(double seconds, int32_t rate) {
    R = 1.0 - 1.0 / (double(rate) * seconds);
    previous_input_sample = previous_output_sample = 0.0;
}

void dc_offset_filter_reset() { previous_input_sample = previous_output_sample = 0.0; }

int16_t dc_offset_filter(int32_t sample) {
    const double x = int16_t(uint16_t(uint32_t(sample)));
    const double y = x - previous_input_sample + R * previous_output_sample;
    previous_input_sample = x;
    previous_output_sample = y;
    // A full-range step could leave the 16-bit range: clamp before converting.
    return int16_t(std::clamp(std::trunc(y + 0.5), -32768.0, 32767.0));
}

void sound_buffer_add_sample16(int32_t sample) {
    if (sSoundIsPaused || !sSampleBuffer) return;
    const uint16_t y = uint16_t(dc_offset_filter(sample));
    const uint32_t w = sSampleBufferWrite.load(std::memory_order_relaxed);
    uint32_t next = w + 2;
    if (next >= sSampleBufferLength) next = 0;
    // Full: drop the new sample rather than lap the reader.
    if (next == sSampleBufferByteRead.load(std::memory_order_acquire)) return;
    sSampleBuffer[w] = uint8_t(y >> 8);
    sSampleBuffer[w + 1] = uint8_t(y);
    sSampleBufferWrite.store(next, std::memory_order_release);
}

void sound_buffer_reset() { clear_ring(); }

void OutputAudioUnitCallback(int16_t* out, int frames, void*) {
    if (frames <= 0) return;
    const uint32_t n = uint32_t(frames) * 2; // bytes of one channel
    const uint32_t len = sSampleBufferLength;
    uint32_t take = 0;
    if (sSampleBuffer && len) {
        uint32_t r = sSampleBufferByteRead.load(std::memory_order_relaxed);
        const uint32_t w = sSampleBufferWrite.load(std::memory_order_acquire);
        const uint32_t avail = w >= r ? w - r : (len - r) + w;
        take = std::min(avail, n);
        const uint32_t first = std::min(take, len - r);
        out = copy_run(out, r, first);
        r += first;
        if (r >= len) r = 0;
        out = copy_run(out, r, take - first);
        r += take - first;
        sSampleBufferByteRead.store(r, std::memory_order_release);
    }
    // Underrun: silence for the rest of the request.
    std::memset(out, 0, size_t(n - take) * 2);
}

int32_t InitializeSound() {
    if (!plat::audio_open(int(SOUND_RATE), OutputAudioUnitCallback, nullptr)) {
        std::printf("No audio output: running without sound\n");
        return 0;
    }
    sSampleBuffer = ring_storage;
    sSampleBufferLength = SOUND_RING_BYTES;
    clear_ring();
    return 1;
}

void TearDownSound() {
    plat::audio_pause(true);
    plat::audio_close();
}

int32_t sound_start() {
    clear_ring();
    dc_offset_filter_set(0.01, int32_t(SOUND_RATE));
    AY8910_sh_start(2000000, int32_t(SOUND_RATE), 50, 160256, sound_buffer_add_sample16, nullptr, nullptr, nullptr,
                    nullptr);
    if (!plat::audio_is_open()) return 0;
    plat::audio_pause(false);
    sSoundIsMuted = 0;
    sSoundIsPaused = 0;
    AY8910_quiet = 0;
    return 1;
}

void sound_stop() {
    sSoundIsPaused = 1;
    plat::audio_pause(true);
    AY8910_sh_stop();
}

void sound_update() { AY8910_sh_update(); }

void sound_reset() {
    dc_offset_filter_reset();
    AY8910_sh_reset();
    clear_ring(); // the callback keeps no queue of its own: emptying the ring drops it all
}

void PauseSound(int32_t flag) {
    if (sSoundIsMuted) return;
    sSoundIsPaused = (flag & 0xFF) ? 1 : 0;
    plat::audio_pause(sSoundIsPaused != 0);
}

void MuteSound(int32_t flag) {
    sSoundIsMuted = 0;
    sSoundIsPaused = (flag & 0xFF) ? 1 : 0;
    plat::audio_pause(sSoundIsPaused != 0);
    sSoundIsMuted = sSoundIsPaused;
    // Muted samples would be dropped unheard: the chip skips making them.
    AY8910_quiet = sSoundIsMuted;
}

int toggle_sound() {
    if (nsound) {
        nsound = 0;
        sound_stop();
    } else {
        nsound = 1;
        if (!sound_start()) {
            sound_stop();
            nsound = 0;
            std::printf("Sound could not be started\n");
            ParamAString("Sound could not be started: no audio output is available.");
            DisplayError(130);
        }
    }
    sound = nsound;
    return nsound;
}
