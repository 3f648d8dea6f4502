// The console debugger on the real machine: the headless program started with --debugger on a
// small test ROM, its commands given through standard input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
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

// Assembles `source` into the TOS image of the application folder.
void install_rom(const fs::path& dir, const char* source) {
    std::vector<uint8_t> rom;
    std::string error;
    ASSERT_TRUE(rig::assemble(source, rom, &error)) << error;
    rom.resize(0x30000, 0);
    write_file(dir / "tos.img", rom);
}

struct DebuggerSession : ::testing::Test {
    temp_dir d;
    void SetUp() override {
        if (!rig::have_assembler()) GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
        install_rom(d.path, rom_source);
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

// Programs for the interrupt signal and the frozen states, all printing on the printer port
// (0xFF8802 with register 15 selected). At 0xFC0000 a branch that never returns to a loop that
// prints a dot per pass. At 0xFC0040 a dot, then a STOP that nothing ends; an "X" would follow.
// At 0xFC0080 a STOP loop woken by the vertical blank, whose handler prints "V" when the stacked
// PC is the instruction after the STOP (else "v") and returns to an "R". At 0xFC00C0 a loop that
// waits for the vertical blank's count at 0x800 without STOP and prints "R" at each new one.
constexpr const char* signal_rom = R"(
    bra.s   spin_start          | fc0000
    .short  0x0104
    .long   0
spin_start:
    lea     0xff8800,%a0
    move.b  #15,(%a0)
spin:
    move.b  #0x2e,2(%a0)
    move.w  #2000,%d1
delay:
    dbra    %d1,delay
    bra.s   spin

    .org    0x40
    lea     0xff8800,%a0        | fc0040
    move.b  #15,(%a0)
    move.b  #0x2e,2(%a0)
    stop    #0x2700
    move.b  #0x58,2(%a0)        | fc0054
    bra.s   .

    .org    0x80
    lea     0xff8800,%a0        | fc0080
    move.b  #15,(%a0)
    lea     checked_vbl(%pc),%a1
    move.l  %a1,0x70
waiting:
    stop    #0x2300
resumed:
    move.b  #0x52,2(%a0)
    bra.s   waiting
checked_vbl:
    lea     resumed(%pc),%a2
    cmpa.l  2(%sp),%a2
    bne.s   elsewhere
    move.b  #0x56,2(%a0)
    rte
elsewhere:
    move.b  #0x76,2(%a0)
    rte

    .org    0xc0
    lea     0xff8800,%a0        | fc00c0
    move.b  #15,(%a0)
    lea     counting_vbl(%pc),%a1
    move.l  %a1,0x70
    move.w  #0x2300,%sr
polling:
    move.l  0x800,%d1
same:
    cmp.l   0x800,%d1
    beq.s   same
    move.b  #0x52,2(%a0)
    bra.s   polling
counting_vbl:
    addq.l  #1,0x800
    move.b  #0x56,2(%a0)
    rte
)";

// The program with standard input and output on pipes, for commands and signals given while it
// runs. Every wait gives up after a minute; the program is killed if it is still there then.
struct live_session {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string text; // standard output so far
    static constexpr auto patience = std::chrono::seconds(60);

    live_session(const fs::path& dir, const std::vector<std::string>& more) {
        std::vector<std::string> args = {VINTARIUM_BINARY_DIR "/vintarium", "--headless", "--debugger", "--app-dir",
                                         dir.string()};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "cfg").string()};
        for (char** e = environ; *e; ++e)
            if (!std::string(*e).starts_with("XDG_CONFIG_HOME=")) env.push_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int to_child[2], from_child[2];
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in = to_child[1];
        out = from_child[0];
    }
    ~live_session() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (in >= 0) close(in);
        if (out >= 0) close(out);
    }
    size_t prompts() const { return size_t(std::count(text.begin(), text.end(), '>')); }
    // Reads standard output for up to `ms`; false at its end.
    bool read_some(int ms) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return true;
        char buf[4096];
        const ssize_t n = read(out, buf, sizeof buf);
        if (n <= 0) return false;
        text.append(buf, size_t(n));
        return true;
    }
    bool wait_prompts(size_t count) {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (prompts() < count && std::chrono::steady_clock::now() < end)
            if (!read_some(100)) break;
        return prompts() >= count;
    }
    void send(const std::string& line) { EXPECT_EQ(write(in, line.data(), line.size()), ssize_t(line.size())); }
    // Closes standard input (unless told not to), reads to the end and returns the exit status
    // (-1 when killed).
    int finish(bool close_input = true) {
        if (close_input && in >= 0) {
            close(in);
            in = -1;
        }
        const auto end = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < end && read_some(100)) {
        }
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) != pid) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
        }
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // The text of visit n: what was printed after prompt n (0 before the first).
    std::string visit(size_t n) const {
        size_t from = 0;
        for (size_t i = 0; i < n; i++) {
            from = text.find('>', from);
            if (from == std::string::npos) return "";
            ++from;
        }
        return text.substr(from, text.find('>', from) - from);
    }
};

struct DebuggerSignals : ::testing::Test {
    temp_dir d;
    void SetUp() override {
        if (!rig::have_assembler()) GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
        install_rom(d.path, signal_rom);
    }
    std::string printed() const {
        const auto b = read_file(d.path / "Printer Output");
        return {b.begin(), b.end()};
    }
    // Waits until the program has printed at least `count` characters.
    bool printed_at_least(size_t count) const {
        for (int i = 0; i < 1200; i++) {
            if (printed().size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

TEST_F(DebuggerSignals, InterruptStopsTheRunningMachineAtThePrompt) {
    // z over the branch that never returns, f to an address never reached, g, and g into a STOP
    // that nothing ends: the interrupt gives the prompt back with the dump, r dumps again, q quits.
    struct run_case {
        const char* command;
        const char* stop; // the stopped instruction's address, as the dump shows it
    };
    static constexpr std::array cases = {
        run_case{"z", "00fc00(12|18|1c|20)"},
        run_case{"f FC0100", "00fc00(12|18|1c|20)"},
        run_case{"g", "00fc00(12|18|1c|20)"},
        run_case{"g FC0040", "00fc0054"},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.command);
        fs::remove(d.path / "Printer Output");
        live_session s(d.path, {});
        ASSERT_TRUE(s.wait_prompts(1)) << s.text;
        s.send(std::string(c.command) + "\n");
        ASSERT_TRUE(printed_at_least(1)) << "the machine runs";
        kill(s.pid, SIGINT);
        ASSERT_TRUE(s.wait_prompts(2)) << s.text;
        std::string pattern = c.stop;
        pattern += ": [^\n]*\nnext PC: [0-9a-f]{8}\n";
        const std::regex stopped(pattern);
        EXPECT_TRUE(std::regex_search(s.visit(1), stopped)) << s.visit(1);
        s.send("r\n");
        ASSERT_TRUE(s.wait_prompts(3)) << s.text;
        EXPECT_TRUE(std::regex_search(s.visit(2), stopped)) << s.visit(2);
        s.send("q\n");
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(printed().find('X'), std::string::npos) << "the STOP was never left";
    }
}

TEST_F(DebuggerSignals, InterruptQuitsWhereNoPromptCanServeIt) {
    // At the prompt, and while the machine runs once standard input has ended: the quit sequence.
    for (const bool input_ended : {false, true}) {
        SCOPED_TRACE(input_ended ? "input ended" : "at the prompt");
        fs::remove(d.path / "Printer Output");
        live_session s(d.path, {});
        ASSERT_TRUE(s.wait_prompts(1)) << s.text;
        if (input_ended) {
            s.send("g\n");
            close(s.in);
            s.in = -1;
            ASSERT_TRUE(printed_at_least(1)) << "the machine runs";
        }
        kill(s.pid, SIGINT);
        EXPECT_EQ(s.finish(false), 0) << s.text;
        EXPECT_EQ(s.prompts(), input_ended ? 2u : 1u) << "the stop, whose prompt reads nothing" << s.text;
        EXPECT_TRUE(fs::remove(d.path / "Auto Saved State")) << "through the quit sequence";
    }
}

TEST_F(DebuggerSignals, RestoredStateGoesOnAsSaved) {
    // A state saved at a quit, in the STOP loop and in the loop that polls without STOP, is put
    // back with U: the next event is ahead, the vertical blank comes first, the STOP loop's
    // interrupt stacks the address after the STOP, and 100 frames see as many vertical blanks as
    // 100 frames from the start.
    for (const char* entry : {"FC0080", "FC00C0"}) {
        SCOPED_TRACE(entry);
        const std::string go = std::string("g ") + entry + "\n";
        {
            live_session saving(d.path, {});
            ASSERT_TRUE(saving.wait_prompts(1)) << saving.text;
            saving.send(go);
            ASSERT_TRUE(printed_at_least(6));
            kill(saving.pid, SIGTERM);
            ASSERT_EQ(saving.finish(), 0);
        }
        fs::rename(d.path / "Auto Saved State", d.path / "frozen");
        std::string shown;
        const auto run_100 = [&](const std::string& commands) {
            live_session s(d.path, {"--frames", "100"});
            s.send(commands);
            EXPECT_EQ(s.finish(), 0) << "the frames ended";
            shown = s.text;
            return printed();
        };
        const std::string restored = run_100("U\np\ng\n");
        // The next event lies ahead of the restored position (the saved one was the event served).
        std::smatch m;
        ASSERT_TRUE(std::regex_search(shown, m, std::regex("Cycles & nextevent (-?[0-9]+) ([0-9]+)\n"))) << shown;
        EXPECT_LT(std::stol(m[1]), std::stol(m[2])) << m[0];
        const std::string fresh = run_100(go);
        EXPECT_TRUE(std::regex_match(restored, std::regex("(VR)+V?"))) << restored;
        EXPECT_TRUE(std::regex_match(fresh, std::regex("(VR)+V?"))) << fresh;
        const auto blanks = [](const std::string& t) { return std::count(t.begin(), t.end(), 'V'); };
        EXPECT_LE(std::abs(blanks(restored) - blanks(fresh)), 1) << restored << " / " << fresh;
        fs::remove(d.path / "frozen");
    }
}

TEST_F(DebuggerSession, AnAutomaticStateMadeAfterTheStartIsLeftAlone) {
    // A state one pass into the loop at 0xFC0030 (D1 = 1) appears once the program has started:
    // neither the step nor the run to an address that follow restore it.
    const session first = run_session(d, "--frames 3", "f FC0036\nt\nf FC0034\nF\ng\n");
    ASSERT_EQ(first.status, 0);
    ASSERT_GE(first.visits.size(), 4u);
    ASSERT_NE(first.visits[3].find("D1: 00000001 "), std::string::npos) << first.visits[3];
    live_session s(d.path, {});
    ASSERT_TRUE(s.wait_prompts(1)) << s.text;
    fs::copy_file(d.path / "frozen", d.path / "Auto Saved State");
    s.send("t\n");
    ASSERT_TRUE(s.wait_prompts(2)) << s.text;
    EXPECT_NE(s.visit(1).find("\n00fc0008: 7e09"), std::string::npos) << s.visit(1);
    s.send("f FC0034\n");
    ASSERT_TRUE(s.wait_prompts(3)) << s.text;
    EXPECT_NE(s.visit(2).find("D1: 00000000 "), std::string::npos) << s.visit(2);
    EXPECT_NE(s.visit(2).find("\n00fc0034: 5281"), std::string::npos) << s.visit(2);
    s.send("q\n");
    EXPECT_EQ(s.finish(), 0);
}

} // namespace
