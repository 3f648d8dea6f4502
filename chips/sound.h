// YM2149 tone synthesis: three square-wave channels, the shared noise generator, the envelope
// generator and the mixer, producing 16-bit samples (0-32767) at 44100 Hz in step with emulated time.
// The bus side (chips/psg.cpp) calls AY8910_control_port and AY8910_write_port_sync while sound is on.
#pragma once
#include <cstdint>

using ay_read_fn = int32_t (*)(int32_t offset);
using ay_write_fn = void (*)(int32_t offset, int32_t value);
using ay_sink_fn = void (*)(int32_t sample);

struct ay8910_state {
    int32_t sample_rate;
    ay_read_fn port_a_in, port_b_in;
    ay_write_fn port_a_out, port_b_out;
    int32_t latch;
    uint8_t chip_registers[16];
    int32_t last_mixer;
    uint32_t period_unit; // one register period unit in 1/32768 of a sample
    int32_t tone_period_a, tone_period_b, tone_period_c, noise_period, env_period;
    int32_t tone_count_a, tone_count_b, tone_count_c, noise_count, env_count;
    uint32_t volume_a, volume_b, volume_c, env_volume;
    uint8_t env_on_a, env_on_b, env_on_c;
    uint8_t tone_out_a, tone_out_b, tone_out_c;
    uint8_t noise_out;
    int8_t env_position;
    uint8_t env_hold, env_alternate, env_attack, env_holding;
    int32_t noise_shift;
    uint32_t volume_table[32];
    int32_t cycles_per_frame;
    int32_t samples_per_frame;
    int32_t samples_done;
    ay_sink_fn sample_sink;
};

extern ay8910_state AYPSG;
// Set while the host output is muted (maximum speed): updates advance the chip's state exactly as
// the mixing loop would, but mix and deliver no samples.
extern int32_t AY8910_quiet;

// One sample is 32768 time units; periods and counts are kept in these units.
constexpr int32_t AY_STEP = 32768;

void AY8910_sh_start(int32_t clock, int32_t rate, int32_t fps, int32_t cycles_per_frame, ay_sink_fn sink,
                     ay_read_fn port_a_read, ay_read_fn port_b_read, ay_write_fn port_a_write,
                     ay_write_fn port_b_write);
void AY8910_sh_stop();
void AY8910_sh_reset();
void AY8910_reset();
void AY8910_sh_update();
void AY8910Update(int32_t n);
void AY8910_set_clock(int32_t clock);
void _AYWriteReg(int32_t r, int32_t v);
void AYWriteReg(int32_t r, int32_t v, int32_t cycle);
int32_t AYReadReg(int32_t r);
int32_t AY8910_read_port();

// Entry points of the bus side.
void AY8910_control_port(uint32_t value);
void AY8910_write_port_sync(uint32_t value, int32_t cycle);
