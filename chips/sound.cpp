// YM2149 tone synthesis. Time runs in 1/32768 of an output sample; each tone channel counts down
// its half-period, the noise generator steps a 17-bit shift register, the envelope steps through 32
// levels. A sample is the high time of each channel within it, weighted by the channel's volume.
#include "chips/sound.h"

#include <algorithm>
#include <cstring>

ay8910_state AYPSG;
int32_t AY8910_quiet = 0;

namespace {

ay8910_state& P = AYPSG;

// The register value of a period times the unit; `zero_period` stands in for a zero product.
int32_t scaled_period(uint32_t value, uint32_t zero_period) {
    const uint64_t p = uint64_t(value) * P.period_unit;
    // Before the first start the unit is 0: keep every period at least one unit of time.
    return int32_t(std::max<uint64_t>(p == 0 ? zero_period : p, 1));
}

// A new period shifts the running count by the difference, so the current half-wave keeps its
// elapsed part; the count never drops to zero or below.
void set_period(int32_t& period, int32_t& count, int32_t np) {
    const int64_t c = int64_t(count) + np - period;
    count = int32_t(std::clamp<int64_t>(c, 1, INT32_MAX));
    period = np;
}

uint32_t fixed_volume(uint8_t v) { return v == 0 ? P.volume_table[0] : P.volume_table[2 * v + 1]; }

// The per-channel fields of one tone channel (0 A, 1 B, 2 C).
struct channel {
    int32_t& period;
    int32_t& count;
    uint8_t& env_on;
    uint32_t& volume;
    uint8_t& out;
};

channel channel_of(int ch) {
    switch (ch) {
    case 0: return {P.tone_period_a, P.tone_count_a, P.env_on_a, P.volume_a, P.tone_out_a};
    case 1: return {P.tone_period_b, P.tone_count_b, P.env_on_b, P.volume_b, P.tone_out_b};
    default: return {P.tone_period_c, P.tone_count_c, P.env_on_c, P.volume_c, P.tone_out_c};
    }
}

void envelope_to_channels() {
    if (P.env_on_a) P.volume_a = P.env_volume;
    if (P.env_on_b) P.volume_b = P.env_volume;
    if (P.env_on_c) P.volume_c = P.env_volume;
}

void build_volume_table() {
    double v = 32767.0;
    for (int i = 31; i > 0; --i) {
        P.volume_table[i] = uint32_t(v + 0.5);
        v /= 1.188502227; // 1.5 dB per step
    }
    P.volume_table[0] = 0;
}

uint32_t compute_period_unit(int32_t clock) {
    if (clock <= 0) return 1;
    const double num = double(P.sample_rate) * 32768.0 * 8.0 + double(clock / 2);
    const double u = num / double(clock);
    return u < 1.0 ? 1u : uint32_t(u);
}

// One channel across a slice of time: `sum` collects the high time, `out` toggles at each
// half-period. With the gate closed the channel is low but keeps its phase.
inline void tone_slice(bool gate, int32_t slice, int32_t period, int32_t& count, uint8_t& out, int32_t& sum) {
    if (gate) {
        if (out) sum += count;
        count -= slice;
        while (count <= 0) {
            count += period;
            if (count > 0) {
                out ^= 1;
                if (out) sum += period;
                break;
            }
            count += period; // a whole period passed: half of it high
            sum += period;
        }
        if (out) sum -= count;
    } else {
        count -= slice;
        while (count <= 0) {
            count += period;
            if (count > 0) {
                out ^= 1;
                break;
            }
            count += period;
        }
    }
}

// A silent channel is advanced in one go so its count does not fall far behind.
inline void skip_silent(int32_t& count, int32_t length) {
    if (count <= length) count += length;
}

void envelope_step() {
    if (P.env_holding) return;
    P.env_count -= AY_STEP;
    if (P.env_count > 0) return;
    int pos = P.env_position;
    do {
        P.env_count += P.env_period;
        --pos;
    } while (P.env_count <= 0);
    if (pos < 0) {
        if (P.env_hold) {
            if (P.env_alternate) P.env_attack ^= 31;
            P.env_holding = 1;
            pos = 0;
        } else {
            if (P.env_alternate && (uint8_t(pos) & 0x20)) P.env_attack ^= 31;
            pos &= 31;
        }
    }
    P.env_position = int8_t(pos);
    P.env_volume = P.volume_table[(pos ^ P.env_attack) & 31];
    envelope_to_channels();
}

// A tone channel across `length` units in one go: the count and output that slice-by-slice
// stepping reaches (the output flips once per odd number of added periods).
void tone_advance(int32_t period, int32_t& count, uint8_t& out, int64_t length) {
    const int64_t c = int64_t(count) - length;
    if (c > 0) {
        count = int32_t(c);
        return;
    }
    const int64_t adds = -c / period + 1;
    count = int32_t(c + adds * period);
    if (adds & 1) out ^= 1;
}

// The noise generator across `length` units: one shift-register step at each count expiry,
// an expiry at the very end included, as in the mixing loop.
void noise_advance(int64_t length) {
    int64_t c = P.noise_count;
    for (; c <= length; c += P.noise_period) {
        if ((P.noise_shift + 1) & 2) P.noise_out ^= 0xFF;
        if (P.noise_shift & 1) P.noise_shift ^= 0x28000;
        P.noise_shift >>= 1;
    }
    P.noise_count = int32_t(c - length);
}

// `n` samples' worth of chip time without mixing: the same state as AY8910Update's loop leaves.
void advance_quietly(int32_t n) {
    const int64_t length = int64_t(n) * AY_STEP;
    tone_advance(P.tone_period_a, P.tone_count_a, P.tone_out_a, length);
    tone_advance(P.tone_period_b, P.tone_count_b, P.tone_out_b, length);
    tone_advance(P.tone_period_c, P.tone_count_c, P.tone_out_c, length);
    noise_advance(length);
    while (n-- > 0) envelope_step();
}

} // namespace

void AY8910_set_clock(int32_t clock) { P.period_unit = compute_period_unit(clock); }

void _AYWriteReg(int32_t r, int32_t v) {
    if (r < 0 || r > 15) return;
    uint8_t* R = P.chip_registers;
    R[r] = uint8_t(v);
    switch (r) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        const channel ch = channel_of(r / 2);
        uint8_t& high = R[(r & ~1) + 1];
        high &= 0x0F;
        set_period(ch.period, ch.count, scaled_period(high * 256u + R[r & ~1], P.period_unit));
        break;
    }
    case 6:
        R[6] &= 0x1F;
        set_period(P.noise_period, P.noise_count, scaled_period(R[6], P.period_unit));
        break;
    case 7:
        // Port directions: bit 6 port A, bit 7 port B output. A port turned to output gets its
        // current value, one turned to input gets 0xFF.
        if ((P.last_mixer == -1 || ((uint32_t(P.last_mixer) ^ R[7]) & 0x40)) && P.port_a_out)
            P.port_a_out(0, (R[7] & 0x40) ? R[14] : 0xFF);
        if ((P.last_mixer == -1 || ((uint32_t(P.last_mixer) ^ R[7]) & 0x80)) && P.port_b_out)
            P.port_b_out(0, (R[7] & 0x80) ? R[15] : 0xFF);
        P.last_mixer = R[7];
        break;
    case 8:
    case 9:
    case 10: {
        const channel ch = channel_of(r - 8);
        R[r] &= 0x1F;
        ch.env_on = R[r] & 0x10;
        ch.volume = ch.env_on ? P.env_volume : fixed_volume(R[r] & 0x0F);
        break;
    }
    case 11:
    case 12: set_period(P.env_period, P.env_count, scaled_period(R[12] * 256u + R[11], P.period_unit / 2)); break;
    case 13: {
        R[13] &= 0x0F;
        const uint8_t s = R[13];
        P.env_attack = (s & 4) ? 31 : 0;
        if (s & 8) {
            P.env_hold = s & 1;
            P.env_alternate = s & 2;
        } else {
            P.env_hold = 1;
            P.env_alternate = P.env_attack;
        }
        P.env_count = P.env_period;
        P.env_position = 31;
        P.env_holding = 0;
        P.env_volume = P.volume_table[31 ^ P.env_attack];
        envelope_to_channels();
        break;
    }
    case 14:
        if ((R[7] & 0x40) && P.port_a_out) P.port_a_out(0, R[14]);
        break;
    case 15:
        if ((R[7] & 0x80) && P.port_b_out) P.port_b_out(0, R[15]);
        break;
    default: break;
    }
}

void AY8910Update(int32_t n) {
    if (n <= 0 || P.period_unit == 0) return; // not started
    P.samples_done += n;
    const uint8_t* R = P.chip_registers;
    // At most 882 samples a frame, so the length stays far below 2^31 units.
    const int32_t length = int32_t(std::min<int64_t>(int64_t(n) * AY_STEP, INT32_MAX / 2));

    for (int i = 0; i < 3; ++i) {
        const channel ch = channel_of(i);
        if (R[7] & (1u << i)) { // tone off: the channel stays high
            skip_silent(ch.count, length);
            ch.out = 1;
        } else if (R[8 + i] == 0) {
            skip_silent(ch.count, length);
        }
    }
    if ((R[7] & 0x38) == 0x38) skip_silent(P.noise_count, length);
    if (AY8910_quiet) {
        advance_quietly(n);
        return;
    }

    uint32_t gate = P.noise_out | R[7];
    while (n-- > 0) {
        int32_t a = 0, b = 0, c = 0;
        int32_t left = AY_STEP;
        do {
            const int32_t slice = std::min(P.noise_count, left);
            tone_slice(gate & 0x08, slice, P.tone_period_a, P.tone_count_a, P.tone_out_a, a);
            tone_slice(gate & 0x10, slice, P.tone_period_b, P.tone_count_b, P.tone_out_b, b);
            tone_slice(gate & 0x20, slice, P.tone_period_c, P.tone_count_c, P.tone_out_c, c);
            P.noise_count -= slice;
            if (P.noise_count <= 0) {
                // Output flips when bits 0 and 1 of the shift register differ; taps at bits 0 and 3
                // of a 17-bit register, folded into the XOR with 0x28000 before the shift.
                if ((P.noise_shift + 1) & 2) {
                    P.noise_out ^= 0xFF;
                    gate = P.noise_out | R[7];
                }
                if (P.noise_shift & 1) P.noise_shift ^= 0x28000;
                P.noise_shift >>= 1;
                P.noise_count += P.noise_period;
            }
            left -= slice;
        } while (left > 0);

        envelope_step();

        // Each high time is at most 32768 and each volume at most 32767: the sum fits 32 bits
        // unsigned; computed in 64 bits all the same.
        const uint64_t mix = uint64_t(uint32_t(a)) * P.volume_a + uint64_t(uint32_t(b)) * P.volume_b +
                             uint64_t(uint32_t(c)) * P.volume_c;
        if (P.sample_sink) P.sample_sink(int32_t(uint32_t(mix / 98304)));
    }
}

void AY8910_reset() {
    P.latch = 0;
    P.noise_shift = 1;
    P.tone_out_a = P.tone_out_b = P.tone_out_c = 0;
    P.noise_out = 0xFF;
    P.last_mixer = -1;
    for (int r = 0; r <= 13; ++r) _AYWriteReg(r, 0);
}

void AY8910_sh_start(int32_t clock, int32_t rate, int32_t fps, int32_t cycles_per_frame, ay_sink_fn sink,
                     ay_read_fn port_a_read, ay_read_fn port_b_read, ay_write_fn port_a_write,
                     ay_write_fn port_b_write) {
    P = ay8910_state{};
    P.sample_rate = rate;
    P.port_a_in = port_a_read;
    P.port_b_in = port_b_read;
    P.port_a_out = port_a_write;
    P.port_b_out = port_b_write;
    AY8910_set_clock(clock);
    AY8910_reset(); // before the table: the envelope level stays 0 until the first shape or step
    build_volume_table();
    P.cycles_per_frame = cycles_per_frame > 0 ? cycles_per_frame : 1;
    P.samples_per_frame = fps > 0 ? rate / fps : 0;
    P.samples_done = 0;
    P.sample_sink = sink;
}

void AY8910_sh_stop() {}

void AY8910_sh_reset() {
    AY8910_reset();
    P.samples_done = 0;
}

void AY8910_sh_update() {
    AY8910Update(P.samples_per_frame - P.samples_done);
    P.samples_done = 0;
}

void AY8910_control_port(uint32_t value) { P.latch = int32_t(value & 0x0F); }

void AYWriteReg(int32_t r, int32_t v, int32_t cycle) {
    if (r < 0 || r > 15) return;
    if (r <= 13 && (r == 13 || uint8_t(v) != P.chip_registers[r])) {
        // The samples due by this cycle of the frame, never more than the frame holds.
        const int64_t upto = int64_t(cycle) * P.samples_per_frame / P.cycles_per_frame;
        const int64_t due = std::min<int64_t>(upto, P.samples_per_frame) - P.samples_done;
        if (due > 0) AY8910Update(int32_t(due));
    }
    _AYWriteReg(r, v);
}

void AY8910_write_port_sync(uint32_t value, int32_t cycle) { AYWriteReg(P.latch, int32_t(value & 0xFF), cycle); }

int32_t AYReadReg(int32_t r) {
    if (r < 0 || r > 15) return 0;
    if (r == 14 && P.port_a_in) P.chip_registers[14] = uint8_t(P.port_a_in(0));
    if (r == 15 && P.port_b_in) P.chip_registers[15] = uint8_t(P.port_b_in(0));
    return P.chip_registers[r];
}

int32_t AY8910_read_port() { return AYReadReg(P.latch); }
