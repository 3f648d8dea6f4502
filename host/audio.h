// Audio output: the sound chip's samples pass a DC-offset filter into a ring of 11025 big-endian
// 16-bit samples, which the host's audio thread drains through the render callback and plays on
// two identical channels at 44100 Hz. Start, stop, reset, pause and mute run on the main thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/host.h"

constexpr uint32_t SOUND_RATE = 44100;
constexpr uint32_t SOUND_RING_BYTES = 22050; // 11025 samples, 0.25 s

// The ring. Each position is a byte offset moved by one side only: the producer (main thread)
// publishes the write position after storing a sample, the callback publishes the read position
// after copying. One sample slot stays free, so equal positions always mean an empty ring.
extern uint8_t* sSampleBuffer;
extern uint32_t sSampleBufferLength; // 22050 once the ring exists, 0 before
extern std::atomic<uint32_t> sSampleBufferWrite, sSampleBufferByteRead;
extern uint8_t sSoundIsPaused; // 1 at start: new samples are dropped while set
extern uint8_t sSoundIsMuted; // set while maximum speed mutes the output

// InitializeSound, sound_start, sound_update, sound_reset, PauseSound and MuteSound: core/host.h.
void TearDownSound();
void sound_stop();

// The sound menu command: turns sound off when it is wanted, else on. A start that fails leaves
// sound off and prints a line. Returns the new `nsound` (1: the menu item is marked).
int toggle_sound();

void sound_buffer_add_sample16(int32_t sample);
void sound_buffer_reset();
// Render callback: fills `frames` interleaved stereo frames from the ring, silence for the rest.
void OutputAudioUnitCallback(int16_t* out, int frames, void* user);

void dc_offset_filter_set(double seconds, int32_t rate);
void dc_offset_filter_reset();
int16_t dc_offset_filter(int32_t sample);
