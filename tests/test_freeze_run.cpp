// Frozen states on the running machine, saved in one process and resumed in another: EmuTOS at
// its desktop (also with a floppy inserted), a 68000 program in the middle of a long computation,
// and the quit sequence's autosave. Each half runs as a child of this test binary (the
// FreezeChild tests, which skip unless started so). The EmuTOS tests skip without
// ../shared/roms.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "chips/floppy.h"
#include "chips_program.h"
#include "core/freeze.h"
#include "core/startup.h"
#include "host/dialogs.h"
#include "host/events.h"
#include "host/platform/headless/headless.h"
#include "host/platform/platform.h"
#include "host/screen.h"

namespace {

using spine_test::read_file;
using spine_test::temp_dir;
using spine_test::write_file;
namespace fs = std::filesystem;

const fs::path rom_path = fs::path(VINTARIUM_SHARED_DIR) / "roms" / "etos256us.img";
constexpr int BOOT_FRAMES = 1200; // EmuTOS shows its desktop well before this
constexpr int RUN_FRAMES = 150;

uint64_t fnv(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// RAM, picture and processor of the running machine, one "name value" line each.
std::string digest() {
    std::ostringstream out;
    out << std::hex << "ram " << fnv(chipmemory, chipmem_size) << "\n";
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (plat::window_read_back(px, w, h))
        out << "picture " << w << "x" << h << " " << fnv(reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4)
            << "\n";
    out << "pc " << m68k_getpc() << "\nd0 " << regs.registers[0] << "\nsr " << (MakeSR(), regs.sr) << "\n";
    return out.str();
}

std::map<std::string, std::string> read_digest(const fs::path& p) {
    std::map<std::string, std::string> m;
    std::ifstream in(p);
    for (std::string k, v; in >> k && std::getline(in, v);) m[k] = v;
    return m;
}

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A host clock that advances one frame per call, so that the host event pump runs at the same
// frames in every process.
uint64_t fake_now = 0;
uint32_t fake_ticks = 0;
host_clock fake_clock = {[] { return fake_now += 20000; }, [](uint32_t) {}, [] { return fake_ticks += 2; }};

// Runs one child: this binary with the child test selected and its role in the environment.
int run_child(const std::string& test, const std::map<std::string, std::string>& vars, const fs::path& log) {
    std::string cmd;
    for (const auto& [k, v] : vars) cmd += k + "='" + v + "' ";
    cmd += "VINTARIUM_FREEZE_CHILD=1 '" VINTARIUM_BINARY_DIR "/tests/vintarium_tests' --gtest_filter=" + test +
           " > '" + log.string() + "' 2>&1 < /dev/null";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string text_of(const fs::path& p) {
    const auto b = read_file(p);
    return std::string(b.begin(), b.end());
}

// ---- EmuTOS ----

// An application folder with EmuTOS and preferences for maximum speed and autosave.
struct emutos_folder {
    temp_dir d;
    fs::path cfg = d.path / "cfg";
    emutos_folder() {
        fs::copy_file(rom_path, d.path / "tos.img");
        setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
        defpref();
        maxspeed = 1;
        autosave = 1;
        dopref();
        SavePrefs(thePrefs);
        defpref();
        unsetenv("XDG_CONFIG_HOME");
    }
    fs::path state() const { return d.path / AUTOSAVE_FILE_NAME; }
    int run(const std::string& role, const fs::path& out, const std::map<std::string, std::string>& more = {}) {
        auto vars = more;
        vars["XDG_CONFIG_HOME"] = cfg.string();
        vars["VINTARIUM_FREEZE_ROLE"] = role;
        vars["VINTARIUM_FREEZE_DIR"] = d.path.string();
        vars["VINTARIUM_FREEZE_OUT"] = out.string();
        return run_child("FreezeChild.Emutos", vars, out.string() + ".log");
    }
};

int child_frames = 0;

void emutos_frame() {
    ++child_frames;
    const std::string role = env("VINTARIUM_FREEZE_ROLE");
    const std::string out = env("VINTARIUM_FREEZE_OUT");
    if (role == "boot" && child_frames == BOOT_FRAMES) {
        save_autosave_state();
        restore = 1; // this run goes on from where it is
    }
    if (role == "quit" && child_frames == BOOT_FRAMES) {
        std::ofstream(out) << digest();
        if (*env("VINTARIUM_FREEZE_FSIZE")) {
            std::signal(SIGXFSZ, SIG_IGN); // a full disk: writes past 1 MB fail
            const rlimit lim{1 << 20, 1 << 20};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        plat::set_confirm_answer(1);
        askzoomquit();
        return;
    }
    const int end = role == "resume" ? RUN_FRAMES : BOOT_FRAMES + RUN_FRAMES;
    if (child_frames == end) {
        std::ofstream(out) << digest();
        bQuitProgram = 1;
    }
    if (child_frames > BOOT_FRAMES + RUN_FRAMES) bQuitProgram = 1;
}

TEST(FreezeChild, Emutos) {
    if (!*env("VINTARIUM_FREEZE_CHILD")) GTEST_SKIP() << "runs inside the FreezeRun tests";
    const fs::path dir = env("VINTARIUM_FREEZE_DIR");
    ASSERT_TRUE(plat::init(false, 0, nullptr));
    set_app_dir(dir);
    ReadInPrefs();
    WriteOutPrefs();
    custom_init();
    if (*env("VINTARIUM_FREEZE_FLOPPY")) {
        ASSERT_EQ(add_drive('A', env("VINTARIUM_FREEZE_FLOPPY")), 1);
    }
    pacing_clock = fake_clock;
    newtick = 2; // the pump runs in the first frame as in every later one
    bQuitProgram = 0;
    frame_end_hook = emutos_frame;
    m68k_go(1);
    frame_end_hook = nullptr;
    std::printf("frames run: %d, restored: %d\n", child_frames, int(restore));
    std::fflush(stdout);
}

struct FreezeRun : ::testing::Test {
    void SetUp() override {
        if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path;
    }
};

void expect_same_run(const fs::path& a, const fs::path& b) {
    const auto x = read_digest(a), y = read_digest(b);
    ASSERT_FALSE(x.empty()) << text_of(a.string() + ".log");
    ASSERT_FALSE(y.empty()) << text_of(b.string() + ".log");
    for (const char* k : {"ram", "picture", "pc", "d0", "sr"}) EXPECT_EQ(x.at(k), y.at(k)) << k;
}

TEST_F(FreezeRun, DesktopResumesInAnotherProcess) {
    emutos_folder f;
    const fs::path on = f.d.path / "went-on", resumed = f.d.path / "resumed";
    ASSERT_EQ(f.run("boot", on), 0) << text_of(on.string() + ".log");
    ASSERT_EQ(fs::file_size(f.state()), 4359837u);
    ASSERT_EQ(f.run("resume", resumed), 0) << text_of(resumed.string() + ".log");
    EXPECT_NE(text_of(resumed.string() + ".log").find("restored: 1"), std::string::npos);
    expect_same_run(on, resumed);
}

TEST_F(FreezeRun, DesktopWithAFloppyResumesWithIt) {
    emutos_folder f;
    temp_dir disks;
    const fs::path img = disks.path / "work.st";
    const std::string make = "mformat -C -i '" + img.string() + "' -f 720 :: > /dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "mformat (mtools) is not installed";
    const fs::path on = f.d.path / "went-on", resumed = f.d.path / "resumed";
    ASSERT_EQ(f.run("boot", on, {{"VINTARIUM_FREEZE_FLOPPY", img.string()}}), 0) << text_of(on.string() + ".log");
    // The next start finds a disk1.st in the application folder: the resumed desktop still gets
    // its own disk, and disk1.st is not touched.
    const std::vector<uint8_t> other(737280, 0x11);
    write_file(f.d.path / "disk1.st", other);
    ASSERT_EQ(f.run("resume", resumed), 0);
    const std::string log = text_of(resumed.string() + ".log");
    EXPECT_NE(log.find("Restored drive A\nDrive A holds " + img.string() + "\n"), std::string::npos) << log;
    expect_same_run(on, resumed);
    EXPECT_EQ(read_file(f.d.path / "disk1.st"), other);
}

TEST_F(FreezeRun, QuitSavesTheMachineAndTheNextStartResumes) {
    emutos_folder f;
    write_file(f.state(), std::vector<uint8_t>(1000, 0x77)); // an older file, replaced
    const fs::path quit = f.d.path / "at-quit", resumed = f.d.path / "resumed";
    ASSERT_EQ(f.run("quit", quit), 0) << text_of(quit.string() + ".log");
    const std::string log = text_of(quit.string() + ".log");
    EXPECT_NE(log.find("frames run: " + std::to_string(BOOT_FRAMES) + ","), std::string::npos)
        << "the quit ends the run: " << log;
    ASSERT_EQ(fs::file_size(f.state()), 4359837u);
    // The file holds the RAM as it was at the quit.
    const auto state = read_file(f.state());
    std::ostringstream ram;
    ram << std::hex << ' ' << fnv(state.data() + 34365 + 12, 0x400000);
    EXPECT_EQ(read_digest(quit).at("ram"), ram.str());
    // The next start resumes at the desktop: after a few frames the picture is the one at quit.
    ASSERT_EQ(f.run("resume", resumed), 0);
    EXPECT_NE(text_of(resumed.string() + ".log").find("restored: 1"), std::string::npos);
    EXPECT_EQ(read_digest(quit).at("picture"), read_digest(resumed).at("picture"));
}

TEST_F(FreezeRun, FailingAutosaveKeepsThePreviousFile) {
    emutos_folder f;
    const std::vector<uint8_t> previous(3000, 0x42);
    write_file(f.state(), previous);
    const fs::path quit = f.d.path / "at-quit";
    ASSERT_EQ(f.run("quit", quit, {{"VINTARIUM_FREEZE_FSIZE", "1"}}), 0);
    const std::string log = text_of(quit.string() + ".log");
    EXPECT_NE(log.find("could not save the state: " + f.state().string() + ": File too large"), std::string::npos)
        << log;
    EXPECT_NE(log.find("frames run: " + std::to_string(BOOT_FRAMES) + ","), std::string::npos) << "it still quits";
    EXPECT_EQ(read_file(f.state()), previous);
}

// ---- 68000 programs in the middle of their work ----

// Rotates a word through X and adds it with X, 40 x 65536 times: every step depends on the
// condition codes of the one before.
constexpr const char* LONG_COMPUTATION = R"(
        moveq   #0,%d0
        move.l  #0x12345678,%d3
        move.w  #39,%d1
outer:  move.w  #0xFFFF,%d2
inner:  roxl.l  #1,%d3
        addx.l  %d3,%d0
        dbra    %d2,inner
        dbra    %d1,outer
        move.l  %d0,0x800
        .short  0x4AFB
)";

uint32_t long_computation_result() {
    uint32_t d0 = 0, d3 = 0x12345678, x = 0;
    for (int i = 0; i < 40 * 65536; ++i) {
        const uint32_t out = d3 >> 31;
        d3 = (d3 << 1) | x;
        x = out;
        const uint64_t sum = uint64_t(d0) + d3 + x;
        d0 = uint32_t(sum);
        x = uint32_t(sum >> 32);
    }
    return d0;
}

// Waits in STOP for each vertical blank; the handler folds the count of wake-ups into a hash.
// The wake-up count moves only after the interrupt, so an instruction run before it shows.
constexpr const char* STOPPED_LOOP = R"(
        lea     handler(%pc),%a0
        move.l  %a0,0x70
        moveq   #0,%d5
        moveq   #0,%d6
        moveq   #0,%d7
        move.w  #0x2300,%sr
loop:   stop    #0x2300
        addq.l  #1,%d5
        bra.s   loop
handler:
        mulu.w  #31,%d7
        add.l   %d5,%d7
        addq.l  #1,%d6
        cmp.l   #300,%d6
        bne.s   1f
        move.l  %d7,0x800
        .short  0x4AFB
1:      rte
)";

uint32_t stopped_loop_result() {
    uint32_t d7 = 0;
    for (uint32_t d5 = 0; d5 < 300; ++d5) d7 = (d7 & 0xFFFF) * 31 + d5;
    return d7;
}

constexpr int SAVE_FRAME = 120;

struct program_case {
    const char* name;
    const char* source;
    uint32_t (*result)();
    bool (*save_now)(); // the kind of moment the state is saved at, from SAVE_FRAME on
};
const program_case program_cases[] = {
    {"computation", LONG_COMPUTATION, long_computation_result, [] { return regflags.extend != 0; }},
    {"stopped", STOPPED_LOOP, stopped_loop_result,
     [] { return (regs.special_flags & SPCFLAG_STOP) && (regs.special_flags & SPCFLAG_INT); }},
};

const program_case& program_of_child() {
    for (const program_case& c : program_cases)
        if (std::string(env("VINTARIUM_FREEZE_PROGRAM")) == c.name) return c;
    return program_cases[0];
}

struct FreezeChildProgram : chips_test::program_machine {
    void SetUp() override {
        if (!*env("VINTARIUM_FREEZE_CHILD")) GTEST_SKIP() << "runs inside FreezeRunProgram.FinishesAfterTheRestore";
        program_machine::SetUp();
    }
};

TEST_F(FreezeChildProgram, Run) {
    const std::string role = env("VINTARIUM_FREEZE_ROLE");
    const fs::path state = env("VINTARIUM_FREEZE_STATE");
    ASSERT_TRUE(load(program_of_child().source));
    if (role == "resume") {
        fs::copy_file(state, app_file(AUTOSAVE_FILE_NAME));
        autosave = 1;
    }
    pacing_clock = fake_clock;
    newtick = 2;
    static bool saved;
    saved = false;
    chips_test::program_machine::on_frame_end = [](int frame) {
        if (std::string(env("VINTARIUM_FREEZE_ROLE")) == "boot" && frame >= SAVE_FRAME && !saved &&
            program_of_child().save_now()) {
            saved = true;
            ASSERT_TRUE(freeze(env("VINTARIUM_FREEZE_STATE")));
            std::printf("saved at frame %d, pc %x\n", frame, unsigned(m68k_getpc()));
        }
    };
    const bool finished = run(2000);
    std::printf("finished: %d, frames: %d, restored: %d, result: %x\n", int(finished),
                chips_test::program_machine::frames_run, int(restore), unsigned(get_long(0x800)));
    std::fflush(stdout);
    autosave = 0;
}

TEST(FreezeRunProgram, FinishesAfterTheRestore) {
    if (!rig::have_assembler()) GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
    for (const program_case& c : program_cases) {
        SCOPED_TRACE(c.name);
        temp_dir d;
        const fs::path state = d.path / "state";
        char expected[64];
        std::snprintf(expected, sizeof expected, "result: %x\n", unsigned(c.result()));
        auto run_as = [&](const char* role, const fs::path& log) {
            EXPECT_EQ(run_child("FreezeChildProgram.Run",
                                {{"VINTARIUM_FREEZE_ROLE", role},
                                 {"VINTARIUM_FREEZE_STATE", state.string()},
                                 {"VINTARIUM_FREEZE_PROGRAM", c.name}},
                                log),
                      0);
            return text_of(log);
        };
        const std::string a = run_as("boot", d.path / "first.log");
        ASSERT_NE(a.find("saved at frame"), std::string::npos) << a;
        EXPECT_NE(a.find("finished: 1"), std::string::npos) << a;
        EXPECT_NE(a.find(expected), std::string::npos) << a;
        const std::string b = run_as("resume", d.path / "second.log");
        EXPECT_NE(b.find("restored: 1"), std::string::npos) << b;
        EXPECT_NE(b.find("finished: 1"), std::string::npos) << b;
        EXPECT_NE(b.find(expected), std::string::npos) << "the program ends with the right result: " << b;
        // It went on from the saved point: fewer frames than from the start.
        const auto number_after = [](const std::string& s, const char* key) {
            return std::atoi(s.c_str() + s.find(key) + std::strlen(key));
        };
        EXPECT_EQ(number_after(b, "frames: ") + number_after(a, "saved at frame "), number_after(a, "frames: "));
    }
}

// ---- A program with a floppy, resumed where another disk1.st waits ----

// Reads sector 3 of track 5 on drive A, waits until the host sets the word at 0x900, then reads
// the sector again and writes sector 4 of the same track without a seek: the resumed program
// trusts the head to stand where it left it.
constexpr const char* FLOPPY_PROGRAM = R"(
        move.w  #0x2700,%sr
        move.b  #14,0xffff8800.w
        move.b  #0x05,0xffff8802.w   | drive A, side 0
        move.w  #0x86,0xffff8606.w   | data register: track 5
        move.w  #5,0xffff8604.w
        move.w  #0x80,0xffff8606.w
        move.w  #0x10,0xffff8604.w   | seek
        bsr.s   done
        move.l  #0x20000,%d0
        moveq   #3,%d1
        move.w  #0x80,%d2            | read sector
        bsr.s   sector
wait:   tst.w   0x900.w
        beq.s   wait
        move.l  #0x30000,%d0
        moveq   #3,%d1
        move.w  #0x80,%d2
        bsr.s   sector
        move.l  #0x40000,%d0
        moveq   #4,%d1
        move.w  #0xa0,%d2            | write sector
        bsr.s   sector
        move.w  0xffff8604.w,%d6     | the write's status
        .short  0x4afb
| one sector: DMA address d0, sector d1, command d2
sector: move.b  %d0,0xffff860d.w
        lsr.l   #8,%d0
        move.b  %d0,0xffff860b.w
        lsr.l   #8,%d0
        move.b  %d0,0xffff8609.w
        move.w  #0x90,0xffff8606.w   | sector count 1
        move.w  #1,0xffff8604.w
        move.w  #0x84,0xffff8606.w
        move.w  %d1,0xffff8604.w
        move.w  #0x80,0xffff8606.w
        move.w  %d2,0xffff8604.w
done:   btst    #5,0xfffffa01.w      | the controller's line goes low at completion
        bne.s   done
        rts
)";

constexpr uint32_t TRACK5_SECTOR3 = 5 * 2 * 9 + 2; // the numbered image's sector there

uint32_t floppy_test_sector(uint32_t addr) { return uint32_t(get_byte(addr)) << 8 | get_byte(addr + 1); }

struct FreezeChildDisk : chips_test::program_machine {
    void SetUp() override {
        if (!*env("VINTARIUM_FREEZE_CHILD"))
            GTEST_SKIP() << "runs inside FreezeRunDisk.ResumedProgramWritesItsOwnDisk";
        program_machine::SetUp();
    }
    void TearDown() override {
        rem_drive('A');
        program_machine::TearDown();
    }
};

TEST_F(FreezeChildDisk, Run) {
    const std::string role = env("VINTARIUM_FREEZE_ROLE");
    const fs::path state = env("VINTARIUM_FREEZE_STATE"), folder = env("VINTARIUM_FREEZE_DIR");
    ASSERT_TRUE(load(FLOPPY_PROGRAM));
    set_app_dir(folder);
    WPD = 0;
    slowfdc = 1;
    if (role == "boot") {
        ASSERT_EQ(add_drive('A', env("VINTARIUM_FREEZE_FLOPPY")), 1);
    }
    if (role == "resume") {
        fs::copy_file(state, app_file(AUTOSAVE_FILE_NAME));
        autosave = 1;
        insert_default_disks(); // as the start-up does, before the restore
    }
    for (uint32_t i = 0; i < 512; ++i) put_byte(0x40000 + i, 0xC0 + (i & 15));
    pacing_clock = fake_clock;
    newtick = 2;
    chips_test::program_machine::on_frame_end = [](int frame) {
        const std::string r = env("VINTARIUM_FREEZE_ROLE");
        if (r == "boot" && frame == 20) {
            std::printf("read before the save: %u\n", floppy_test_sector(0x20000));
            ASSERT_TRUE(freeze(env("VINTARIUM_FREEZE_STATE")));
            bQuitProgram = 1;
        }
        if (r == "resume" && frame == 5) put_word(0x900, 1);
    };
    const bool finished = run(100);
    std::printf("finished: %d, restored: %d, read after the restore: %u, write status: %x\n", int(finished),
                int(restore), floppy_test_sector(0x30000), unsigned(regs.registers[6] & 0xFF));
    std::fflush(stdout);
    autosave = 0;
}

TEST(FreezeRunDisk, ResumedProgramWritesItsOwnDisk) {
    if (!rig::have_assembler()) GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
    temp_dir d, disks;
    const fs::path state = d.path / "state", disk3 = disks.path / "disk3.st";
    std::vector<uint8_t> numbered(737280);
    for (size_t i = 0; i < numbered.size(); i += 512) {
        numbered[i] = uint8_t(i / 512 >> 8);
        numbered[i + 1] = uint8_t(i / 512);
    }
    write_file(disk3, numbered);
    const auto run_as = [&](const char* role, const fs::path& log) {
        EXPECT_EQ(run_child("FreezeChildDisk.Run",
                            {{"VINTARIUM_FREEZE_ROLE", role},
                             {"VINTARIUM_FREEZE_STATE", state.string()},
                             {"VINTARIUM_FREEZE_DIR", d.path.string()},
                             {"VINTARIUM_FREEZE_FLOPPY", disk3.string()}},
                            log),
                  0);
        return text_of(log);
    };
    const std::string a = run_as("boot", d.path / "first.log");
    ASSERT_NE(a.find("read before the save: " + std::to_string(TRACK5_SECTOR3) + "\n"), std::string::npos) << a;
    // The next start has another disk in the application folder.
    const std::vector<uint8_t> disk1(737280, 0x11);
    write_file(d.path / "disk1.st", disk1);
    const std::string b = run_as("resume", d.path / "second.log");
    EXPECT_NE(b.find("Drive A holds " + disk3.string() + "\n"), std::string::npos) << b;
    EXPECT_NE(b.find("finished: 1, restored: 1, read after the restore: " + std::to_string(TRACK5_SECTOR3) +
                     ", write status: 0\n"),
              std::string::npos)
        << b;
    EXPECT_EQ(read_file(d.path / "disk1.st"), disk1) << "disk1.st is never written";
    const std::vector<uint8_t> after = read_file(disk3);
    ASSERT_EQ(after.size(), numbered.size());
    const size_t at = size_t(TRACK5_SECTOR3 + 1) * 512; // sector 4 of track 5, side 0
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(after[at + i], 0xC0 + (i & 15)) << "byte " << i;
    std::vector<uint8_t> expected = numbered;
    std::copy(after.begin() + long(at), after.begin() + long(at) + 512, expected.begin() + long(at));
    EXPECT_TRUE(after == expected) << "nothing else of disk3.st changed";
}

} // namespace
