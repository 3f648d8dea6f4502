// Tone synthesis: constants, levels, square waves, write timing, the sixteen envelope shapes, noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "chips/sound.h"

namespace {

std::vector<int32_t> captured;
void capture(int32_t s) { captured.push_back(s); }

constexpr int32_t FULL = 10922; // 32768 x 32767 / 98304: one channel high at volume 15

struct Synth : ::testing::Test {
    void SetUp() override {
        AY8910_sh_start(2000000, 44100, 50, 160256, capture, nullptr, nullptr, nullptr, nullptr);
        captured.clear();
    }
    // A register write at frame cycle 0 (produces nothing at the frame's start).
    static void reg(int r, int v, int32_t cycle = 0) {
        AY8910_control_port(uint32_t(r));
        AY8910_write_port_sync(uint32_t(v), cycle);
    }
    static std::vector<int32_t> run(int n) {
        captured.clear();
        AY8910Update(n);
        return captured;
    }
};

TEST_F(Synth, ConstantsAfterStart) {
    EXPECT_EQ(AYPSG.period_unit, 5780u);
    EXPECT_EQ(AYPSG.samples_per_frame, 882);
    EXPECT_EQ(AYPSG.cycles_per_frame, 160256);
    EXPECT_EQ(AYPSG.env_volume, 0u) << "the reset ran before the table was built";
    static constexpr std::array<std::pair<int, uint32_t>, 8> table = {
        {{31, 32767}, {30, 27570}, {29, 23197}, {27, 16422}, {16, 2457}, {3, 260}, {1, 184}, {0, 0}}};
    for (auto [i, v] : table) EXPECT_EQ(AYPSG.volume_table[i], v) << "entry " << i;
    for (int i = 1; i < 32; ++i) EXPECT_GT(AYPSG.volume_table[i], AYPSG.volume_table[i - 1]);
    // Envelope period 0 gives the fastest steps, half a unit.
    EXPECT_EQ(AYPSG.env_period, 2890);
}

TEST_F(Synth, SilentAfterStartAndConstantLevelWithTonesOff) {
    auto s = run(882);
    EXPECT_EQ(std::count(s.begin(), s.end(), 0), 882);
    reg(7, 0x3F);
    reg(8, 15);
    s = run(882);
    ASSERT_EQ(s.size(), 882u);
    EXPECT_EQ(std::count(s.begin(), s.end(), FULL), 882);
    // All three channels at full volume stay inside 16 bits.
    reg(9, 15);
    reg(10, 15);
    s = run(100);
    EXPECT_EQ(std::count(s.begin(), s.end(), 32767), 100); // 3 x 32768 x 32767 / 98304
}

TEST_F(Synth, SquareWaveEdgesAndMean) {
    reg(7, 0x3E); // tone A only
    reg(0, 0x00);
    reg(1, 0x01); // period 256: 2000000 / 4096 = 488.28 Hz
    reg(8, 15);
    const auto s = run(44100);
    int rising = 0, between = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < FULL / 2 && s[i] >= FULL / 2) ++rising;
    for (int32_t v : s) {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, FULL);
        if (v != 0 && v != FULL) ++between;
    }
    EXPECT_NEAR(rising, 488, 1);
    EXPECT_LE(between, 2 * rising + 2) << "only edge samples hold intermediate values";
    const double mean = std::accumulate(s.begin(), s.end(), 0.0) / double(s.size());
    EXPECT_NEAR(mean, FULL / 2.0, 15.0);
}

TEST_F(Synth, SecondChannelAndZeroPeriod) {
    // Period 0 acts as period 1: half-waves of 5780 units, about 2.8 periods in each sample,
    // so every sample holds about half the full level.
    reg(7, 0x3D); // tone B only
    reg(9, 15);
    const auto s = run(200);
    for (int32_t v : s) ASSERT_NEAR(v, FULL / 2, FULL / 5);
    EXPECT_NEAR(std::accumulate(s.begin(), s.end(), 0.0) / double(s.size()), FULL / 2.0, 30.0);
}

// A changed write at frame cycle c first produces the samples due by c; the frame end the rest.
TEST_F(Synth, WriteTiming) {
    struct Case {
        int reg, value;
        int32_t cycle;
        size_t produced;
    };
    static constexpr std::array cases = {
        Case{0, 0x10, 80128, 441}, // changed: half the frame
        Case{0, 0x00, 80128, 0}, // unchanged value
        Case{13, 0x00, 80128, 441}, // the shape always produces: it restarts the envelope
        Case{14, 0x55, 80128, 0}, // ports produce nothing
        Case{15, 0x55, 80128, 0},   Case{8, 5, 160256, 882}, // the frame's end
        Case{8, 5, 320000, 882}, // past the end: never more than a frame
        Case{8, 5, -1, 0}, // before the frame's first cycle
    };
    for (const auto& c : cases) {
        SetUp();
        reg(c.reg, c.value, c.cycle);
        EXPECT_EQ(captured.size(), c.produced) << "register " << c.reg << " at " << c.cycle;
        captured.clear();
        AY8910_sh_update();
        EXPECT_EQ(captured.size(), 882 - c.produced) << "register " << c.reg;
        EXPECT_EQ(AYPSG.samples_done, 0);
    }
    // Two writes in a frame: the second produces only what is due since the first.
    SetUp();
    reg(0, 1, 80128);
    reg(0, 2, 120192);
    EXPECT_EQ(captured.size(), 661u);
}

TEST_F(Synth, ShapeWriteRestartsTheEnvelope) {
    reg(13, 0x0E);
    run(50);
    EXPECT_NE(AYPSG.env_position, 31);
    captured.clear();
    reg(13, 0x0E, 80128);
    EXPECT_EQ(captured.size(), 441u - 50u);
    EXPECT_EQ(AYPSG.env_position, 31);
    EXPECT_EQ(AYPSG.env_volume, AYPSG.volume_table[0]) << "rising shapes start at the bottom";
}

// Each shape over four envelope cycles: F fall, R rise, 0 silent, T held at the top level.
TEST_F(Synth, SixteenEnvelopeShapes) {
    static constexpr std::array<const char*, 16> expected = {
        "F000", "F000", "F000", "F000", "R000", "R000", "R000", "R000",
        "FFFF", "F000", "FRFR", "FTTT", "RRRR", "RTTT", "RFRF", "R000",
    };
    for (int shape = 0; shape < 16; ++shape) {
        SetUp();
        reg(7, 0x3F); // tone off: the channel is high and shows the envelope level alone
        reg(8, 0x10); // channel A follows the envelope
        reg(11, 45); // 45 x 5780 units: about 7.94 samples per step, 254 per cycle
        reg(13, shape);
        const auto s = run(4 * 254);
        std::string got;
        for (int cyc = 0; cyc < 4; ++cyc) {
            // Means of the second and the fourth eighth of the cycle: far from its ends.
            auto mean = [&](int from) {
                const auto b = s.begin() + cyc * 254 + from;
                return std::accumulate(b, b + 32, 0.0) / 32;
            };
            const double early = mean(32), late = mean(192);
            if (early == 0 && late == 0) got += '0';
            else if (early == FULL && late == FULL) got += 'T';
            else if (early > late) got += 'F';
            else got += 'R';
        }
        EXPECT_EQ(got, expected[shape]) << "shape " << shape;
    }
}

TEST_F(Synth, FallThenHoldAndFastestEnvelope) {
    reg(7, 0x3F);
    reg(8, 0x10);
    reg(13, 0x09);
    // 2890 units a step: the first sample has gone 11 steps down from the top.
    EXPECT_EQ(run(1)[0], int32_t(AYPSG.volume_table[20] / 3));
    const auto s = run(20); // 32 steps take under three samples
    EXPECT_EQ(s.back(), 0);
    EXPECT_EQ(AYPSG.env_holding, 1);
    EXPECT_EQ(AYPSG.env_position, 0);
    EXPECT_EQ(AYPSG.env_volume, AYPSG.volume_table[0]);
}

TEST_F(Synth, Noise) {
    auto noise_run = [&](int period) {
        SetUp();
        reg(7, 0x37); // tones off, noise on channel A
        reg(8, 15);
        reg(6, period);
        return run(44100);
    };
    auto changes = [](const std::vector<int32_t>& s) {
        int n = 0;
        for (size_t i = 1; i < s.size(); ++i) n += s[i] != s[i - 1];
        return n;
    };
    const auto slow = noise_run(31), fast = noise_run(4);
    EXPECT_EQ(slow, noise_run(31)) << "the shift register starts the same at every start";
    const double mean = std::accumulate(slow.begin(), slow.end(), 0.0) / double(slow.size());
    EXPECT_GT(mean, FULL * 0.4);
    EXPECT_LT(mean, FULL * 0.6);
    EXPECT_GT(std::count(slow.begin(), slow.end(), 0), 1000);
    EXPECT_GT(std::count(slow.begin(), slow.end(), FULL), 1000);
    // Period 31 steps the register about 8064 times a second, half of them flips; a flip inside
    // a sample changes two sample values.
    EXPECT_GT(changes(slow), 6000);
    EXPECT_LT(changes(slow), 16000);
    EXPECT_GT(changes(fast), changes(slow) * 3 / 2);

    // Tone and noise on one channel: high only while both are.
    SetUp();
    reg(7, 0x36);
    reg(8, 15);
    reg(0, 0x00);
    reg(1, 0x01);
    const auto both = run(44100);
    const double mean_both = std::accumulate(both.begin(), both.end(), 0.0) / double(both.size());
    EXPECT_GT(mean_both, FULL * 0.15);
    EXPECT_LT(mean_both, FULL * 0.35);
}

} // namespace

namespace {

// Frames muted at maximum speed are not mixed, yet the chip ends them in the state that mixing
// leaves: the next frame after the mute plays the same samples as if it had never been muted.
TEST_F(Synth, QuietFramesKeepTheChipExact) {
    struct Scene {
        const char* name;
        std::array<std::pair<int, int>, 9> regs;
    };
    static constexpr std::array scenes = {
        Scene{"three tones, shortest noise everywhere, fastest triangle envelope",
              {{{0, 1}, {2, 3}, {4, 7}, {6, 0}, {7, 0x00}, {8, 0x10}, {9, 15}, {10, 12}, {13, 0x0E}}}},
        Scene{"long periods, slow noise, fall-then-hold envelope, tone B off",
              {{{0, 0xFF}, {1, 0x0F}, {2, 0x34}, {6, 31}, {7, 0x02}, {8, 9}, {9, 0x10}, {12, 1}, {13, 0x09}}}},
        Scene{"period zero, all volumes zero, noise off",
              {{{0, 0}, {1, 0}, {4, 0x55}, {6, 5}, {7, 0x38}, {8, 0}, {9, 0}, {10, 0}, {13, 0x0C}}}},
    };
    auto play = [](const Scene& sc, bool quiet) {
        AY8910_sh_start(2000000, 44100, 50, 160256, capture, nullptr, nullptr, nullptr, nullptr);
        for (auto [r, v] : sc.regs) reg(r, v);
        AY8910_quiet = quiet;
        captured.clear();
        for (int frame = 1; frame <= 3; ++frame) {
            if (frame == 2) {
                reg(0, 0x21, 50000); // a tone change and an envelope restart mid-frame
                reg(13, 0x0A, 100000);
            }
            AY8910_sh_update();
        }
        const size_t during = captured.size();
        AY8910_quiet = 0;
        captured.clear();
        AY8910_sh_update();
        return std::pair{during, captured};
    };
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        const auto [loud_count, loud_next] = play(sc, false);
        const ay8910_state loud = AYPSG;
        const auto [quiet_count, quiet_next] = play(sc, true);
        EXPECT_EQ(loud_count, 3u * 882u);
        EXPECT_EQ(quiet_count, 0u) << "muted frames were mixed";
        EXPECT_EQ(quiet_next, loud_next) << "the frame after the mute differs";
        EXPECT_EQ(AYPSG.noise_shift, loud.noise_shift);
        EXPECT_EQ(AYPSG.noise_count, loud.noise_count);
        EXPECT_EQ(AYPSG.env_position, loud.env_position);
        for (auto [q, l] : {std::pair{AYPSG.tone_count_a, loud.tone_count_a},
                            {AYPSG.tone_count_b, loud.tone_count_b},
                            {AYPSG.tone_count_c, loud.tone_count_c},
                            {AYPSG.env_count, loud.env_count}})
            EXPECT_EQ(q, l);
    }
}

// Expiries that fall exactly on an update's end, or one unit either side of it.
TEST_F(Synth, QuietUpdateAtExpiryBoundaries) {
    static constexpr std::array<int32_t, 3> offsets = {-1, 0, 1};
    constexpr int32_t n = 3, length = n * AY_STEP;
    for (int32_t off : offsets) {
        SCOPED_TRACE(off);
        ay8910_state after[2];
        for (int quiet = 0; quiet < 2; ++quiet) {
            SetUp();
            reg(7, 0x00);
            reg(6, 1);
            reg(0, 0x40);
            AYPSG.noise_count = length + off;
            AYPSG.tone_count_a = length + off;
            AY8910_quiet = quiet;
            AY8910Update(n);
            AY8910_quiet = 0;
            after[quiet] = AYPSG;
        }
        EXPECT_EQ(after[1].noise_shift, after[0].noise_shift);
        EXPECT_EQ(after[1].noise_out, after[0].noise_out);
        EXPECT_EQ(after[1].noise_count, after[0].noise_count);
        EXPECT_EQ(after[1].tone_count_a, after[0].tone_count_a);
        EXPECT_EQ(after[1].tone_out_a, after[0].tone_out_a);
    }
}

} // namespace
