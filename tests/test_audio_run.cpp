// End to end through SDL's disk audio driver: a ROM of ours programs a 440 Hz tone on channel A;
// the headless program with sound on plays it into a file, which must hold that tone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/rig.h"
#include "tests/spine_rig.h"

using namespace spine_test;

namespace {

// Register period 284: half-waves of 284 x 5780 / 32768 = 50.1 samples, 440.15 Hz.
constexpr const char* TONE_ROM = R"(
    bra.s   start
    .byte   1, 4                | TOS 1.4
start:
    lea     0xff8800, %a0
    move.b  #0, (%a0)
    move.b  #0x1c, 2(%a0)
    move.b  #1, (%a0)
    move.b  #1, 2(%a0)
    move.b  #7, (%a0)
    move.b  #0x3e, 2(%a0)       | tone A only
    move.b  #8, (%a0)
    move.b  #15, 2(%a0)
loop:
    bra.s   loop
)";

struct tone_measure {
    long tone_samples = 0; // samples inside the measured spans
    long half_periods = 0;
};

// Zero crossings with hysteresis, counted inside runs of sound; runs of silence (underruns at
// the start or while the ring was empty) split the stream.
tone_measure measure(const std::vector<int16_t>& mono) {
    tone_measure m;
    constexpr int THRESHOLD = 1500, SILENCE = 16;
    long first = -1, last = -1, crossings = 0;
    int sign = 0, zeros = 0;
    auto close_run = [&] {
        if (crossings >= 2) {
            m.tone_samples += last - first;
            m.half_periods += crossings - 1;
        }
        first = last = -1;
        crossings = 0;
        sign = 0;
    };
    for (long i = 0; i < long(mono.size()); ++i) {
        const int v = mono[size_t(i)];
        zeros = v == 0 ? zeros + 1 : 0;
        if (zeros == SILENCE) close_run();
        const int s = v > THRESHOLD ? 1 : v < -THRESHOLD ? -1 : 0;
        if (s == 0) continue;
        if (sign != 0 && s != sign) {
            if (first < 0) first = i;
            last = i;
            ++crossings;
        }
        sign = s;
    }
    close_run();
    return m;
}

// The tone ROM as "tos.img" and preferences with sound on; returns the command line prefix.
std::string prepare(const temp_dir& d) {
    std::vector<uint8_t> code;
    std::string err;
    EXPECT_TRUE(rig::assemble(TONE_ROM, code, &err)) << err;
    std::vector<uint8_t> rom(0x30000, 0);
    std::copy(code.begin(), code.end(), rom.begin());
    write_file(d.path / "tos.img", rom);
    const std::string cmd = "XDG_CONFIG_HOME='" + (d.path / "cfg").string() +
                            "' '" VINTARIUM_BINARY_DIR "/vintarium' --headless --app-dir '" + d.path.string() + "'";
    // A first run writes the preferences; then sound is switched on in the file (offset 76).
    int status = -1;
    run_command(cmd + " --frames 1", status);
    EXPECT_EQ(status, 0);
    const auto prefs = d.path / "cfg" / "vintarium" / "Vintarium 1.5 Prefs";
    auto bytes = read_file(prefs);
    EXPECT_EQ(bytes.size(), 3372u);
    if (bytes.size() > 76) bytes[76] = 1;
    write_file(prefs, bytes);
    return cmd;
}

#ifdef VINTARIUM_HAVE_DESKTOP
constexpr bool have_sdl = true;
#else
constexpr bool have_sdl = false;
#endif

TEST(AudioRun, ProgramPlaysToneThroughSdlDiskDriver) {
    if (!have_sdl) GTEST_SKIP() << "built without SDL2";
    if (!rig::have_assembler()) GTEST_SKIP() << "no 68000 assembler";
    temp_dir d;
    const std::string bin = prepare(d);
    int status = -1;
    const auto raw = d.path / "out.raw";
    const std::string out = run_command("VINTARIUM_AUDIO=sdl SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
                                            raw.string() + "' " + bin + " --frames 75",
                                        status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Sound Enabled at 44100 Hz.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("No audio output"), std::string::npos) << out;

    const auto file = read_file(raw);
    ASSERT_GT(file.size(), 4u * 44100 / 2) << "at least half a second written";
    std::vector<int16_t> mono;
    long unequal = 0;
    for (size_t i = 0; i + 3 < file.size(); i += 4) {
        const int16_t l = int16_t(uint16_t(file[i] | (file[i + 1] << 8)));
        const int16_t r = int16_t(uint16_t(file[i + 2] | (file[i + 3] << 8)));
        unequal += l != r;
        mono.push_back(l);
    }
    EXPECT_EQ(unequal, 0) << "two identical channels";
    const tone_measure m = measure(mono);
    ASSERT_GT(m.tone_samples, 44100 * 3 / 10) << "at least 0.3 s of tone";
    const double hz = double(m.half_periods) / 2.0 / (double(m.tone_samples) / 44100.0);
    EXPECT_NEAR(hz, 440.15, 4.0);
}

TEST(AudioRun, FailedAudioSetUpRunsSilent) {
    if (!have_sdl) GTEST_SKIP() << "built without SDL2";
    if (!rig::have_assembler()) GTEST_SKIP() << "no 68000 assembler";
    temp_dir d;
    const std::string bin = prepare(d);
    int status = -1;
    const std::string out = run_command("VINTARIUM_AUDIO=sdl SDL_AUDIODRIVER=no-such-driver " + bin + " --frames 5",
                                        status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("No audio output: running without sound\n"), std::string::npos) << out;
    // The sound setting was on: the start-up says it is off now, not the opposite.
    EXPECT_NE(out.find("Sound disabled\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Sound Enabled"), std::string::npos) << out;
}

} // namespace
