// The console debugger on the real machine: the headless program started with --debugger on a
// small test ROM, its commands given through standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "rig.h"
#include "spine_rig.h"

using namespace spine_test;

namespace {

// A TOS 1.4 header (loaded at 0xFC0000) whose BRA.S runs a counted loop and then reaches 0xFC0030,
// where a loop calls a subroutine.
constexpr const char* rom_source = R"(
    bra.s   l8              | fc0000
    .short  0x0104          | version 1.4
    .long   0
l8: moveq   #9,%d7          | fc0008
loop:
    addq.l  #1,%d6
    dbra    %d7,loop
    bra.w   start
    .org    0x30
start:
    moveq   #5,%d0          | fc0030
    bsr.s   sub             | fc0032
    addq.l  #1,%d1          | fc0034
    bra.s   start
sub:
    move.w  #0x1234,%d2     | fc0038
    rts
)";

struct session {
    int status = -1;
    std::vector<std::string> visits; // the output split at each ">" prompt
};

session run_session(const temp_dir& d, const std::string& args, const std::string& input) {
    std::ofstream(d.path / "input.txt") << input;
    const std::string cmd = "XDG_CONFIG_HOME='" + (d.path / "cfg").string() +
                            "' timeout 120 '" VINTARIUM_BINARY_DIR "/vintarium' --headless --debugger --app-dir '" +
                            d.path.string() + "' " + args + " < '" + (d.path / "input.txt").string() +
                            "' 2>/dev/null";
    session s;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return s;
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int st = pclose(p);
    s.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    size_t from = 0;
    for (size_t at; (at = out.find('>', from)) != std::string::npos; from = at + 1)
        s.visits.push_back(out.substr(from, at - from));
    s.visits.push_back(out.substr(from));
    return s;
}

struct DebuggerSession : ::testing::Test {
    temp_dir d;
    void SetUp() override {
        if (!rig::have_assembler()) GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
        std::vector<uint8_t> rom;
        std::string error;
        ASSERT_TRUE(rig::assemble(rom_source, rom, &error)) << error;
        rom.resize(0x30000, 0);
        write_file(d.path / "tos.img", rom);
    }
};

size_t count_lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

TEST_F(DebuggerSession, StepsRunsToAnAddressShowsMemoryAndHistoryAndLeaves) {
    const session s = run_session(d, "--frames 3", "f FC0030\nm 0 1\nd\nH 1\nt\nz\nH 3\ng\n");
    ASSERT_EQ(s.status, 0);
    ASSERT_EQ(s.visits.size(), 9u);
    // The stop after the reset.
    EXPECT_NE(s.visits[0].find("\n00fc0000: 6006 0104 0000 0000 7e09 BT .B #$00000006 == 00fc0008 (TRUE)\n"
                               "next PC: 00fc0002\n"),
              std::string::npos)
        << s.visits[0];
    // "f": the loop runs without output; the next stop is at the address, after ten passes.
    EXPECT_EQ(s.visits[1].substr(0, 212), "D0: 00000000 D1: 00000000 D2: 00000000 D3: 00000000 \n"
                                          "D4: 00000000 D5: 00000000 D6: 0000000a D7: 0000ffff \n"
                                          "A0: 00000000 A1: 00000000 A2: 00000000 A3: 00000000 \n"
                                          "A4: 00000000 A5: 00000000 A6: 00000000 A7: 0000f000 \n");
    EXPECT_NE(s.visits[1].find("\n00fc0030: 7005 6104 5281 60f8 343c MOVE.L #$00000005,D0\nnext PC: 00fc0032\n"),
              std::string::npos)
        << s.visits[1];
    // "m 0 1": one line of sixteen words.
    EXPECT_TRUE(std::regex_match(s.visits[2], std::regex("00000000( [0-9a-f]{4}){16} \n"))) << s.visits[2];
    // "d": ten instructions from the one after the stop.
    EXPECT_EQ(count_lines(s.visits[3]), 10u) << s.visits[3];
    EXPECT_EQ(s.visits[3].rfind("00fc0032: 6104 5281 60f8 343c 1234 BSR.B #$00000004 == 00fc0038\n", 0), 0u)
        << s.visits[3];
    // "H 1": only the current instruction.
    EXPECT_EQ(s.visits[4], "00fc0030: 7005 6104 5281 60f8 343c MOVE.L #$00000005,D0\n");
    // "t": one instruction; "z": over the subroutine call, which ran.
    EXPECT_NE(s.visits[5].find("D0: 00000005 "), std::string::npos);
    EXPECT_NE(s.visits[5].find("\n00fc0032: 6104"), std::string::npos) << s.visits[5];
    EXPECT_NE(s.visits[6].find("D2: 00001234 "), std::string::npos) << s.visits[6];
    EXPECT_NE(s.visits[6].find("\n00fc0034: 5281 60f8 343c 1234 4e75 ADD.L #$00000001,D1\n"), std::string::npos)
        << s.visits[6];
    // "H 3": the last three stops, oldest first.
    EXPECT_EQ(count_lines(s.visits[7]), 3u);
    EXPECT_EQ(s.visits[7].rfind("00fc0030: ", 0), 0u) << s.visits[7];
    EXPECT_NE(s.visits[7].find("\n00fc0032: "), std::string::npos);
    EXPECT_NE(s.visits[7].find("\n00fc0034: "), std::string::npos);
    // "g": the emulation runs on to the frame limit without another stop.
    EXPECT_EQ(s.visits[8].find("D0: "), std::string::npos) << s.visits[8];
}

TEST_F(DebuggerSession, QuitEndsThroughTheNormalShutDown) {
    const auto shot = d.path / "shot.png";
    const session s = run_session(d, "--screenshot '" + shot.string() + "'", "r\nq\nt\n");
    ASSERT_EQ(s.status, 0) << "no frame limit: only the quit command ends the program";
    ASSERT_EQ(s.visits.size(), 3u);
    EXPECT_NE(s.visits[1].find("next PC: 00fc0002\n"), std::string::npos) << "r dumps the state again";
    EXPECT_EQ(s.visits[2], "") << "nothing runs after q";
    EXPECT_TRUE(fs::exists(shot)) << "the shut-down steps ran";
}

TEST_F(DebuggerSession, EndOfInputLetsTheEmulationRunOn) {
    const session s = run_session(d, "--frames 3", "t\n");
    ASSERT_EQ(s.status, 0);
    ASSERT_EQ(s.visits.size(), 3u);
    EXPECT_NE(s.visits[1].find("\n00fc0008: 7e09"), std::string::npos) << s.visits[1];
    EXPECT_EQ(s.visits[2], "");
}

TEST_F(DebuggerSession, SavesAndRestoresTheFrozenStateFile) {
    // "F" after ten passes saves the machine into "frozen"; "t" steps on; "U" brings back the
    // saved registers, so the next dump shows the program counter of the save again.
    const session s = run_session(d, "--frames 3", "f FC0030\nF\nt\nU\nr\ng\n");
    ASSERT_EQ(s.status, 0);
    const auto frozen = d.path / "frozen";
    ASSERT_TRUE(fs::exists(frozen));
    std::error_code ec;
    const auto size = fs::file_size(frozen, ec);
    EXPECT_GT(size, 165533u) << "the blocks and the RAM";
    ASSERT_GE(s.visits.size(), 6u);
    EXPECT_NE(s.visits[3].find("next PC: 00fc0034\n"), std::string::npos) << "t ran the MOVEQ" << s.visits[3];
    EXPECT_NE(s.visits[5].find("D0: 00000000 "), std::string::npos) << "D0 as saved" << s.visits[5];
    EXPECT_NE(s.visits[5].find("next PC: 00fc0032\n"), std::string::npos) << s.visits[5];
}

TEST_F(DebuggerSession, AStepAtTheStartStopsTheResumedAutomaticState) {
    // The first session leaves a state stopped at 0xFC0030 as the automatic state; the second
    // starts at the reset, and its "t" runs one instruction of the resumed machine, then stops.
    const session first = run_session(d, "--frames 3", "f FC0030\nF\ng\n");
    ASSERT_EQ(first.status, 0);
    fs::copy_file(d.path / "frozen", d.path / "Auto Saved State", fs::copy_options::overwrite_existing);
    const session s = run_session(d, "--frames 3", "t\ng\n");
    ASSERT_EQ(s.status, 0);
    ASSERT_EQ(s.visits.size(), 3u) << "the step came back to the prompt";
    EXPECT_NE(s.visits[1].find("D0: 00000005 "), std::string::npos) << s.visits[1];
    EXPECT_NE(s.visits[1].find("D6: 0000000a "), std::string::npos) << s.visits[1];
    EXPECT_NE(s.visits[1].find("\n00fc0032: 6104"), std::string::npos) << s.visits[1];
}

TEST_F(DebuggerSession, LookingAtUnansweredAddressesLeavesTheMachineAlone) {
    // Reads of 0x800000 (past the RAM) raise bus errors; the dump and the disassembly show the
    // words and the processor stays where it stopped, its stack untouched.
    const session s = run_session(d, "--frames 3", "m 800000 1\nd 800000 1\nr\ng\n");
    ASSERT_EQ(s.status, 0);
    ASSERT_GE(s.visits.size(), 4u);
    EXPECT_NE(s.visits[3].find("A7: 0000f000 "), std::string::npos) << s.visits[3];
    EXPECT_NE(s.visits[3].find("next PC: 00fc0002\n"), std::string::npos) << s.visits[3];
}

} // namespace
