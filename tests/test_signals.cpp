// The program ended from outside: a ROM of ours prints a line and writes a sector to an MSA image
// in drive A, then idles. SIGINT, SIGHUP and SIGTERM take the quit sequence (the image and the
// printer capture are written, exit status 0); after SIGKILL what was written before is on disk
// already, and the next start reports the working copy that was left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "chips/floppy_formats.h"
#include "tests/host_fixtures.h"
#include "tests/rig.h"
#include "tests/spine_rig.h"

using namespace spine_test;

namespace {

constexpr const char* WRITER_ROM = R"(
    bra.s   start
    .byte   1, 4                | TOS 1.4
start:
    lea     0xff8800, %a0
    move.b  #15, (%a0)          | port B: the printer
    lea     text(%pc), %a1
print:
    move.b  (%a1)+, %d0
    beq.s   printed
    move.b  %d0, 2(%a0)
    bra.s   print
printed:
    move.b  #14, (%a0)
    move.b  #5, 2(%a0)          | port A: drive A, side 0
    lea     0x10000, %a2
    move.w  #511, %d1
fill:
    move.b  #0x5a, (%a2)+
    dbra    %d1, fill
    move.b  #0x01, 0xff8609     | DMA address 0x010000
    move.b  #0x00, 0xff860b
    move.b  #0x00, 0xff860d
    lea     0xff8604, %a3
    move.w  #0x190, 2(%a3)      | one sector
    move.w  #1, (%a3)
    move.w  #0x184, 2(%a3)      | sector 2 of track 0, side 0
    move.w  #2, (%a3)
    move.w  #0x180, 2(%a3)
    move.w  #0xa0, (%a3)        | write sector
idle:
    bra.s   idle
text:
    .asciz  "PRINTED\n"
    .even
)";

// Starts the longest Blitter transfer, 65535 lines of 65535 words, again and again, after a line
// on the printer.
constexpr const char* BLITTER_ROM = R"(
    bra.s   start
    .byte   1, 4                | TOS 1.4
start:
    lea     0xff8800, %a0
    move.b  #15, (%a0)
    move.b  #0x42, 2(%a0)       | "B" to the printer
    lea     0xff8a00, %a1
    move.w  #0, 0x2e(%a1)       | every word onto one RAM word
    move.w  #0, 0x30(%a1)
    move.l  #0x10000, 0x32(%a1)
    move.w  #0xffff, 0x28(%a1)
again:
    move.w  #0xffff, 0x36(%a1)
    move.w  #0xffff, 0x38(%a1)
    move.w  #0x000f, 0x3a(%a1)  | HOP 0, OP 15
    move.b  #0x80, 0x3c(%a1)
    bra.s   again
)";

// A double-sided 720 KB image as MSA with raw track records, sector 2 filled with `fill`.
std::vector<uint8_t> msa_image(uint8_t fill) {
    std::vector<uint8_t> plain(737280, 0);
    std::fill(plain.begin() + 512, plain.begin() + 1024, fill);
    std::vector<uint8_t> out;
    msa_encode(plain, msa_header{9, 2, 0, 79}, out);
    return out;
}

// Sector 2 of the MSA image's first track record.
std::vector<uint8_t> sector2(const std::vector<uint8_t>& msa) {
    if (msa.size() < 12) return {};
    const size_t len = size_t(msa[10]) << 8 | msa[11];
    std::vector<uint8_t> side(9 * 512);
    if (msa.size() < 12 + len) return {};
    if (len == side.size()) std::copy(msa.begin() + 12, msa.begin() + 12 + long(len), side.begin());
    else if (!msa_unpack_track(msa.data() + 12, len, side.data(), side.size())) return {};
    return {side.begin() + 512, side.begin() + 1024};
}

struct run {
    pid_t pid = -1;
    fs::path out;
};

run start(const temp_dir& d, const std::string& extra = "") {
    run r;
    r.out = d.path / ("out-" + std::to_string(std::rand()) + ".txt");
    const std::string cmd = "exec env XDG_CONFIG_HOME='" + (d.path / "cfg").string() + "' TMPDIR='" +
                            (d.path / "tmp").string() +
                            "' '" VINTARIUM_BINARY_DIR "/vintarium' --headless --app-dir '" + d.path.string() + "' " +
                            extra + " >'" + r.out.string() + "' 2>&1";
    r.pid = fork();
    if (r.pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return r;
}

// Waits for `ready` up to ten seconds.
template <typename F> bool wait_for(F ready) {
    for (int i = 0; i < 200; i++) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int wait_exit(pid_t pid, bool& signalled) {
    int st = 0;
    bool done = wait_for([&] { return waitpid(pid, &st, WNOHANG) == pid; });
    if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
    signalled = WIFSIGNALED(st);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct Signals : ::testing::Test {
    temp_dir d;
    void SetUp() override {
        if (!rig::have_assembler()) GTEST_SKIP() << "no 68000 assembler";
        use_rom(WRITER_ROM);
        fs::create_directory(d.path / "tmp");
    }
    void use_rom(const char* source) {
        std::vector<uint8_t> code;
        std::string err;
        ASSERT_TRUE(rig::assemble(source, code, &err)) << err;
        std::vector<uint8_t> rom(0x30000, 0);
        std::copy(code.begin(), code.end(), rom.begin());
        write_file(d.path / "tos.img", rom);
    }
    std::string printed() const {
        const auto b = read_file(d.path / "Printer Output");
        return {b.begin(), b.end()};
    }
};

TEST_F(Signals, QuitSignalsTakeTheQuitSequence) {
    for (int sig : {SIGINT, SIGHUP, SIGTERM}) {
        write_file(d.path / "disk1.st", msa_image(0));
        fs::remove(d.path / "Printer Output");
        const run r = start(d);
        ASSERT_GT(r.pid, 0);
        ASSERT_TRUE(wait_for([&] { return printed() == "PRINTED\n"; })) << "signal " << sig;
        kill(r.pid, sig);
        bool signalled = false;
        EXPECT_EQ(wait_exit(r.pid, signalled), 0) << "signal " << sig;
        EXPECT_FALSE(signalled) << "signal " << sig;
        EXPECT_EQ(sector2(read_file(d.path / "disk1.st")), std::vector<uint8_t>(512, 0x5A)) << "signal " << sig;
        EXPECT_EQ(printed(), "PRINTED\n") << "signal " << sig;
        EXPECT_TRUE(fs::is_empty(d.path / "tmp")) << "signal " << sig << ": the working copy is removed";
        // The quit sequence saved the automatic state; the next run must start afresh.
        EXPECT_TRUE(fs::remove(d.path / "Auto Saved State")) << "signal " << sig;
    }
}

TEST_F(Signals, KilledRunKeepsWhatWasWrittenAndIsReportedNextTime) {
    write_file(d.path / "disk1.st", msa_image(0));
    const run r = start(d);
    ASSERT_GT(r.pid, 0);
    // The image is written back once the drive has been idle a while, without any eject or exit.
    const bool written = wait_for(
        [&] { return sector2(read_file(d.path / "disk1.st")) == std::vector<uint8_t>(512, 0x5A); });
    kill(r.pid, SIGKILL);
    bool signalled = false;
    wait_exit(r.pid, signalled);
    EXPECT_TRUE(written) << "the changes reached the image before the kill";
    EXPECT_TRUE(signalled);
    EXPECT_EQ(printed(), "PRINTED\n");

    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(d.path / "tmp")) left.push_back(e.path() / "temp1.st");
    ASSERT_EQ(left.size(), 1u);
    const run next = start(d, "--frames 1");
    bool sig2 = false;
    EXPECT_EQ(wait_exit(next.pid, sig2), 0);
    const auto out = read_file(next.out);
    const std::string text(out.begin(), out.end());
    EXPECT_NE(text.find("A floppy working copy left by an earlier run is kept in " + left[0].string()),
              std::string::npos)
        << text;
}

} // namespace

namespace {

// A Blitter transfer runs inside one instruction; the longest one takes many seconds. A quit signal
// that comes during one still takes the quit sequence at once.
TEST_F(Signals, QuitSignalEndsTheLongestBlitterTransfers) {
    use_rom(BLITTER_ROM);
    std::vector<uint8_t> prefs(3372, 0); // all zero (the defaults) but the Blitter and the printer
    prefs[28] = 1;
    prefs[104] = 1;
    fs::create_directories(d.path / "cfg" / "vintarium");
    write_file(d.path / "cfg" / "vintarium" / "Vintarium 1.5 Prefs", prefs);
    const run r = start(d);
    ASSERT_GT(r.pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(r.pid, SIGTERM);
    bool signalled = false;
    EXPECT_EQ(wait_exit(r.pid, signalled), 0);
    EXPECT_FALSE(signalled);
    EXPECT_EQ(printed(), "B") << "the program ran";
}

// Output into a pipe whose reader has gone (as with "| head -c 1"): the console writes fail, the
// program runs on and a quit signal takes the whole quit sequence.
TEST_F(Signals, ClosedConsoleLeavesTheShutDownWhole) {
    write_file(d.path / "disk1.st", msa_image(0));
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const std::string cfg = "XDG_CONFIG_HOME=" + (d.path / "cfg").string();
    const std::string tmp = "TMPDIR=" + (d.path / "tmp").string();
    const std::string binary = VINTARIUM_BINARY_DIR "/vintarium";
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        dup2(p[1], 1);
        close(p[1]);
        execl("/usr/bin/env", "env", cfg.c_str(), tmp.c_str(), binary.c_str(), "--headless", "--app-dir",
              d.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[0]);
    close(p[1]);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for([&] { return printed() == "PRINTED\n"; }));
    kill(pid, SIGTERM);
    bool signalled = false;
    EXPECT_EQ(wait_exit(pid, signalled), 0);
    EXPECT_FALSE(signalled);
    EXPECT_EQ(sector2(read_file(d.path / "disk1.st")), std::vector<uint8_t>(512, 0x5A)) << "written back";
    EXPECT_TRUE(fs::exists(d.path / "Auto Saved State"));
}

} // namespace
