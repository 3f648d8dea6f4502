// Frozen-state files on the small test machine: the file's layout, a round trip of the whole
// machine, hostile files that must change nothing, the atomic save, floppies named in a state,
// the 640x400 mode and the freeze menu.
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fcntl.h>
#include <csignal>
#include <cstring>

#include "chips/fdc.h"
#include "chips/floppy.h"
#include "chips/ikbd.h"
#include "chips/mfp.h"
#include "chips/shifter.h"
#include "core/freeze.h"
#include "core/linea.h"
#include "host/events.h"
#include "host/menus.h"
#include "host/platform/headless/headless.h"
#include "host/platform/platform.h"
#include "host/screen.h"
#include "spine_rig.h"
#include "video_fixture.h"

using namespace spine_test;

namespace {

// One megabyte of RAM keeps the state files small. The figure is also part of the file's layout,
// because the memory block holds all of RAM and pushes the screen block back by that much.
constexpr uint32_t RAM = 0x100000;
// The exact length of a complete state file of this machine. A file one byte shorter must be
// refused, and a successful save must produce this size even when it replaces a longer file.
constexpr uint32_t COMPLETE = FROZEN_BASE_SIZE + RAM;

// Offsets of the blocks in a file of this machine.
constexpr uint32_t SHIFTER = 16, ACIA = 124, BLITTER = 16685, EVENT = 16801, MFP = 16817, FDC = 16898, MIDI = 17465,
                   NEWMFP = 33860, PSG = 33868, MMU = 33874, NEWCPU = 33881, MEMORY = 34365, SCREEN = 165449 + RAM;

// Puts the value together byte by byte, lowest first, since block offsets such as 16685 are not
// aligned for a direct 32-bit read. The bytes 68 41 31 00 give 0x00314168. There is no bounds
// check: the caller makes sure that at + 3 lies inside the file.
uint32_t le32(const std::vector<uint8_t>& b, uint32_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Overwrites four bytes in place and never grows the vector, so a patched file keeps its length
// and a refusal comes from the value, not from the size. A field narrower than 32 bits has its
// neighbours overwritten too.
void put_le32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + uint32_t(i)] = uint8_t(v >> (8 * i));
}

// What a refused file must leave exactly as it was.
struct machine_view {
    // Full copies, not pointers into the machine, so a view stays valid while the machine is
    // reset, scrambled or restored afterwards.
    std::vector<uint8_t> ram, cart;
    std::array<uint32_t, 16> r{};
    uint32_t usp = 0, isp = 0, pc = 0, special = 0, video = 0, abase_ = 0;
    int32_t intmask = 0, supervisor = 0, flags = 0, cyc = 0, last = 0, next_ev = 0, line = 0, track = 0, drives = 0,
            mode = 0, fix = 0, timer_a = 0, ikbd_mode = 0, timer_a_frames = 0;
    uint8_t mfp_iera = 0, sync = 0;

    // Reads the globals without changing them, so it can be called before and after an operation
    // and the two views compared. A new piece of machine state needs a line here and one in
    // expect_same, or a change to it goes unnoticed.
    static machine_view take() {
        machine_view v;
        v.ram.assign(chipmemory, chipmemory + chipmem_size);
        v.cart.assign(cartmemory, cartmemory + CART_SIZE);
        std::copy(std::begin(regs.registers), std::end(regs.registers), v.r.begin());
        v.usp = regs.usp;
        v.isp = regs.isp;
        v.pc = m68k_getpc();
        v.special = regs.special_flags;
        v.intmask = regs.intmask;
        v.supervisor = regs.supervisor;
        // Packs the five condition codes into one number, so one comparison covers them. The bit
        // order is this view's own, not that of the status register: with carry, negative and
        // extend set it gives 1 + 4 + 16 = 21, where the status register would hold 0x19.
        v.flags = int32_t(regflags.carry | regflags.zero << 1 | regflags.negative << 2 | regflags.overflow << 3 |
                          regflags.extend << 4);
        v.cyc = cycles;
        v.last = lastcycles;
        v.next_ev = nextevent;
        v.line = raster;
        v.video = video_base;
        v.abase_ = abase;
        v.track = fdc_track;
        v.drives = drive_bits;
        v.mode = vmode;
        v.fix = fixscreen;
        v.timer_a = ta_event;
        v.ikbd_mode = ikbd.mouse_mode;
        v.timer_a_frames = mfp_frames_left[0];
        v.mfp_iera = mfp.iera;
        v.sync = shifter.sync_mode;
        return v;
    }
    // Uses EXPECT rather than ASSERT, so one run lists all the fields that differ. RAM and
    // cartridge are compared inside EXPECT_TRUE because EXPECT_EQ would try to print the contents
    // of both vectors on a mismatch.
    void expect_same(const machine_view& o) const {
        EXPECT_TRUE(ram == o.ram) << "RAM changed";
        EXPECT_TRUE(cart == o.cart) << "cartridge area changed";
        EXPECT_EQ(r, o.r);
        EXPECT_EQ(usp, o.usp);
        EXPECT_EQ(isp, o.isp);
        EXPECT_EQ(pc, o.pc);
        EXPECT_EQ(special, o.special);
        EXPECT_EQ(intmask, o.intmask);
        EXPECT_EQ(supervisor, o.supervisor);
        EXPECT_EQ(flags, o.flags);
        EXPECT_EQ(cyc, o.cyc);
        EXPECT_EQ(last, o.last);
        EXPECT_EQ(next_ev, o.next_ev);
        EXPECT_EQ(line, o.line);
        EXPECT_EQ(video, o.video);
        EXPECT_EQ(abase_, o.abase_);
        EXPECT_EQ(track, o.track);
        EXPECT_EQ(drives, o.drives);
        EXPECT_EQ(mode, o.mode);
        EXPECT_EQ(fix, o.fix);
        EXPECT_EQ(timer_a, o.timer_a);
        EXPECT_EQ(ikbd_mode, o.ikbd_mode);
        EXPECT_EQ(timer_a_frames, o.timer_a_frames);
        EXPECT_EQ(mfp_iera, o.mfp_iera);
        EXPECT_EQ(sync, o.sync);
    }
};

// Gives each test a freshly built and reset machine with both drives empty, and a state file
// inside the test's own folder. The emulator's state is global, so TearDown has to undo what a
// test inserted or opened.
struct Freeze : machine {
    void SetUp() override {
        build(RAM);
        fresh_video_state();
        rem_drive('A');
        rem_drive('B');
        m68k_reset();
        // Confirmation questions get this answer at once, as there is no user to click a button
        // during a test.
        plat::set_confirm_answer(1);
    }
    void TearDown() override {
        rem_drive('A');
        rem_drive('B');
        leave_video_state();
    }

    fs::path state() const { return dir.path / "state"; }

    // A machine in the middle of its work: registers, flags, RAM and chip registers set.
    void busy_machine() {
        // Each register gets its own value, so a shifted or swapped register shows up. D1 becomes
        // 0x11111111 + 0x100 = 0x11111211, the value looked for in the file; for register 15 the
        // sum wraps round to 0xFF.
        for (int i = 0; i < 16; ++i) regs.registers[i] = 0x11111111u * uint32_t(i) + 0x100;
        regs.usp = 0x7000;
        // In supervisor state A7 is the interrupt stack pointer, so the saved copy is made to
        // agree with the register.
        regs.isp = regs.registers[15];
        regs.intmask = 3;
        // This number is far outside the range of a float, so it survives only if the registers
        // are stored in double precision.
        regs.fp_regs[2] = -1.5e300;
        regs.fpcr = 0x30;
        regflags = {1, 0, 1, 0, 1};
        m68k_setpc(0x2000);
        // The multiplier is odd, so no two addresses give the same long: RAM stored at the wrong
        // offset or in the wrong order cannot compare equal by chance.
        for (uint32_t a = 0; a < RAM; a += 4) chipmem_lput2(a, a * 2654435761u);
        cycles = 90000;
        lastcycles = 89990;
        raster = 176;
        nextraster = 176 * 512;
        next();
        video_base = load_base = 0x78000;
        abase = 0x4000;
        mfp.iera = 0x21;
        shifter.sync_mode = 2;
        fdc_track = 17;
    }

    // Output of a call, stdout and stderr (alerts) together.
    template <typename F> std::string output_of(F&& call) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        call();
        std::fflush(stdout);
        // The two streams are joined with stdout first, so the result does not show the order in
        // which lines of different streams were written. Tests may rely on the order of lines
        // within one stream only.
        return ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    }

    // Saves to the fixture's state file and drops the messages. Tests that look at what a save
    // prints call freeze through output_of themselves.
    bool save() {
        bool ok = false;
        output_of([&] { ok = freeze(state().string()); });
        return ok;
    }
};

TEST_F(Freeze, FileHoldsTheBlocksAtTheirOffsets) {
    busy_machine();
    // The 640x400 setting is off, as the expected frame size of 32000 belongs to the smaller
    // picture; with the setting on it is 128000.
    fixscreen = 0;
    ASSERT_TRUE(save());
    const auto b = read_file(state());
    ASSERT_EQ(b.size(), COMPLETE);
    EXPECT_EQ(le32(b, FROZEN_INTERFACE_OFFSET), 0u) << "the interface block is an int32 0";
    struct field {
        const char* what;
        uint32_t offset, value;
    };
    // An offset is the start of a block plus the place inside it. In the newcpu block the
    // registers begin at 64, so D1 is at 64 + 4 and the user stack pointer follows the sixteen
    // longs at 64 + 64. A field that moves here makes state files saved earlier unreadable.
    const std::array cases = {
        field{"magic", 0, 0x00314168},
        field{"RAM size", 4, RAM},
        field{"shifter vmode", SHIFTER + 4, uint32_t(vmode)},
        field{"blitter: not running", BLITTER, 0},
        field{"event: frame position", EVENT, 90000},
        field{"fdc: track", FDC + 20, 17},
        field{"newmfp: pending", NEWMFP, uint32_t(pending)},
        field{"newcpu: abase", NEWCPU, 0x4000},
        field{"newcpu: D1", NEWCPU + 64 + 4, 0x11111211},
        field{"newcpu: usp", NEWCPU + 64 + 64, 0x7000},
        field{"newcpu: intmask", NEWCPU + 64 + 84, 3},
        field{"newcpu: fpcr", NEWCPU + 64 + 176, 0x30},
        field{"newcpu: program counter", NEWCPU + 480, 0x2000},
        field{"memory: TOS", MEMORY, uint32_t(tos)},
        field{"screen: video base", SCREEN + 4 + 64, 0x78000},
        field{"screen: raster line", SCREEN + 4 + 64 + 8, 176},
        field{"screen: frame size", SCREEN + 4 + 64 + 12, 32000},
    };
    for (const field& c : cases) EXPECT_EQ(le32(b, c.offset), c.value) << c.what;
    // RAM in 68000 order; the status word carries the condition codes X N Z V C = 1 1 0 0 1.
    const uint32_t long8 = 8 * 2654435761u;
    // RAM starts 12 bytes into the memory block. The long at address 8 is 8 * 2654435761 modulo
    // 2^32 = 0xF1BBCD88, so F1 must come first and 88 last, the reverse of the little-endian
    // fields around it.
    EXPECT_EQ(b[MEMORY + 12 + 8], uint8_t(long8 >> 24));
    EXPECT_EQ(b[MEMORY + 12 + 11], uint8_t(long8));
    EXPECT_EQ(b[NEWCPU + 64 + 76] & 0x1F, 0x19);
    double fp2;
    uint8_t raw[8];
    // Floating-point registers take 8 bytes each from offset 112 of the register area, so register
    // 2 begins 16 bytes further on. The bytes go through an array and memcpy because their place
    // in the file is not aligned for a double.
    std::copy(b.begin() + NEWCPU + 64 + 112 + 16, b.begin() + NEWCPU + 64 + 112 + 24, raw);
    std::memcpy(&fp2, raw, 8);
    EXPECT_EQ(fp2, -1.5e300);
}

TEST_F(Freeze, RoundTripRestoresTheMachine) {
    busy_machine();
    fdc_track = -1; // a step out from track 0: a value the controller itself produces
    // Taken before the save, so the final comparison covers the whole trip: a save that disturbed
    // the machine would be noticed as well as a faulty restore.
    const machine_view saved = machine_view::take();
    ASSERT_TRUE(save());
    // Scramble what the state holds, then restore it.
    for (uint32_t a = 0; a < RAM; a += 4) chipmem_lput2(a, 0xDEADBEEF);
    // The reset and the odd values below move the machine away from the saved state. Without them
    // a restore that left a field alone could still pass.
    m68k_reset();
    regflags = {};
    cycles = 5;
    fdc_track = 3;
    std::string out;
    bool ok = false;
    out = output_of([&] { ok = unfreeze(state().string()); });
    ASSERT_TRUE(ok) << out;
    saved.expect_same(machine_view::take());
    EXPECT_EQ(regs.fp_regs[2], -1.5e300);
    EXPECT_EQ(regs.fpcr, 0x30u);
    EXPECT_NE(regs.insn_ptr, nullptr);
    // The instruction pointer is a host address, which means nothing in another run. It has to be
    // worked out again from the saved program counter 0x2000 and the current place of RAM.
    EXPECT_EQ(regs.insn_ptr, chipmemory + 0x2000) << "execution continues at the same instruction";
}

TEST_F(Freeze, SavedCounterWhereNoCodeRunsResetsAfterTheRestore) {
    busy_machine();
    ASSERT_TRUE(save());
    auto b = read_file(state());
    // Replaces only the saved program counter with an address outside RAM and ROM. The file itself
    // is still accepted, so unfreeze must return true; the reset then leaves execution at the
    // start of TOS.
    put_le32(b, NEWCPU + 480, 0xFF8800);
    write_file(state(), b);
    bool ok = false;
    const std::string out = output_of([&] { ok = unfreeze(state().string()); });
    EXPECT_TRUE(ok);
    EXPECT_NE(out.find("SetPC with null pointer, reseting \n"), std::string::npos) << out;
    EXPECT_EQ(m68k_getpc(), tosmem_start);
}

// Files that must be refused with one message, the machine left exactly as it was.
TEST_F(Freeze, HostileFilesChangeNothing) {
    busy_machine();
    ASSERT_TRUE(save());
    const auto good = read_file(state());
    const fs::path img = dir.path / "disk.st";
    // 737280 bytes are 1440 sectors of 512 bytes, a size the drive accepts. The check on the next
    // line makes sure of that, since a rejected image would leave the state without a floppy name
    // and the later checks empty.
    write_file(img, std::vector<uint8_t>(737280));
    ASSERT_EQ(output_of([&] { add_drive('A', img.string()); }).find("Alert"), std::string::npos);
    // Holds the machine with the floppy in drive A. It is compared at the very end, when the
    // unharmed file is finally restored.
    const machine_view before_insert = machine_view::take();
    ASSERT_TRUE(save()); // names the floppy: a refused file must not insert it
    const auto with_floppy = read_file(state());
    rem_drive('A');
    // Sets the machine up again without the floppy, then gives the track another value than the 17
    // set there, so that an fdc block applied before the refusal can be seen.
    busy_machine();
    fdc_track = 5;
    mfp_frames_left[0] = 3; // a timer period longer than a frame, not in any block

    struct hostile {
        const char* what;
        uint32_t length; // bytes of the good file kept (0: all)
        uint32_t offset; // where `value` is put, when `patch`
        uint32_t value;
        bool patch;
        const char* message;
    };
    const char* incomplete = "the file is incomplete";
    // The cuts come first, in file order, then the patches. A file cut inside the 16-byte info
    // block is called invalid; from exactly 16 bytes on it is recognised as a state and called
    // incomplete. Patched files keep their full length, so their messages come from the checks of
    // the values.
    const std::array cases = {
        hostile{"empty", 1, 0, 0, false, "Cant restore Saved State, Invalid file"},
        hostile{"inside the info block", 10, 0, 0, false, "Cant restore Saved State, Invalid file"},
        hostile{"after the info block", SHIFTER, 0, 0, false, incomplete},
        hostile{"after the shifter block", ACIA, 0, 0, false, incomplete},
        hostile{"inside the acia block", ACIA + 5000, 0, 0, false, incomplete},
        hostile{"after the acia block", BLITTER, 0, 0, false, incomplete},
        hostile{"after the fdc block", FROZEN_INTERFACE_OFFSET, 0, 0, false, incomplete},
        hostile{"after the newcpu block", MEMORY, 0, 0, false, incomplete},
        hostile{"inside the RAM", MEMORY + 12 + 4096, 0, 0, false, incomplete},
        hostile{"after the memory block", SCREEN, 0, 0, false, incomplete},
        hostile{"one byte short", COMPLETE - 1, 0, 0, false, incomplete},
        hostile{"wrong magic", 0, 0, 0x00314169, true, "Cant restore Saved State, Invalid file"},
        hostile{"RAM size", 0, 4, 0x400000, true, "Memory configuration is different"},
        hostile{"TOS", 0, 8, 12, true, "Saved State needs TOS 1.2"},
        hostile{"cartridge", 0, 12, 2, true, "Cartridge Port configuration is different"},
        hostile{"shifter mode", 0, SHIFTER + 4, 7, true, "the shifter block is damaged"},
        hostile{"acia mouse mode", 0, ACIA + 4, 9, true, "the acia block is damaged"},
        hostile{"blitter running", 0, BLITTER, 1, true, "the blitter block is damaged"},
        hostile{"event frame position", 0, EVENT, 0x7FFFFFFF, true, "the event block is damaged"},
        hostile{"mfp timer A period", 0, MFP, 0x7FFFFFFF, true, "the mfp block is damaged"},
        hostile{"fdc force-interrupt flag", 0, FDC + 32, 5, true, "the fdc block is damaged"},
        hostile{"midi queue count", 0, MIDI + 4 + 16383, 0x7FFFFFFF, true, "the midi block is damaged"},
        hostile{"psg register number", 0, PSG + 2, 99, true, "the psg block is damaged"},
        hostile{"newcpu interrupt mask", 0, NEWCPU + 64 + 84, 9, true, "the newcpu block is damaged"},
        hostile{"newcpu supervisor byte", 0, NEWCPU + 64 + 80, 2, true, "the newcpu block is damaged"},
        hostile{"newcpu 640x400 setting", 0, NEWCPU + 472, 3, true, "the newcpu block is damaged"},
        hostile{"memory TOS", 0, MEMORY, 99, true, "the memory block is damaged"},
        hostile{"screen raster line", 0, SCREEN + 4 + 64 + 8, 999, true, "the screen block is damaged"},
        hostile{"screen frame size", 0, SCREEN + 4 + 64 + 12, 5, true, "the screen block is damaged"},
    };
    // One view serves all the files below. Each refusal is compared with it, so a small change
    // made by one file cannot become the starting point for the next.
    const machine_view before = machine_view::take();
    for (const hostile& c : cases) {
        SCOPED_TRACE(c.what);
        // The floppy-naming file: a late refusal must not have inserted the floppy either.
        auto b = with_floppy;
        // A length of 0 already means that nothing is cut, so 1 stands for the empty file.
        if (c.length) b.resize(c.length == 1 ? 0 : c.length);
        if (c.patch) put_le32(b, c.offset, c.value);
        write_file(state(), b);
        // Starts as the opposite of the expected result, so the check fails if the call never sets
        // it.
        bool ok = true;
        const std::string out = output_of([&] { ok = unfreeze(state().string()); });
        EXPECT_FALSE(ok);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("Restored drive"), std::string::npos) << out;
        before.expect_same(machine_view::take());
    }

    // A longer file of garbage after a good info block, a folder, an unreadable file.
    std::vector<uint8_t> garbage(COMPLETE + 5000);
    // A fixed formula rather than random bytes, so a failure can be repeated exactly.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7919 >> 3);
    // The genuine 16-byte info block and the more than sufficient length get this file past the
    // first checks, so the refusal has to come from a block. Which block is named depends on the
    // garbage, so the expected message leaves it open.
    std::copy(good.begin(), good.begin() + 16, garbage.begin());
    write_file(dir.path / "garbage", garbage);
    fs::create_directory(dir.path / "folder");
    // Root reads any file whatever its mode; the kernel's own memory file fails every read.
    const fs::path unreadable = geteuid() == 0 ? fs::path("/proc/self/mem") : dir.path / "locked";
    if (geteuid() != 0) {
        write_file(unreadable, good);
        chmod(unreadable.c_str(), 0);
    }
    struct named {
        fs::path file;
        const char* message;
    };
    for (const named& c :
         {named{dir.path / "garbage", "block is damaged"}, named{dir.path / "folder", "it is a folder"},
          named{unreadable, geteuid() == 0 ? "Input/output error" : "Permission denied"},
          named{dir.path / "missing", "No such file or directory"}}) {
        SCOPED_TRACE(c.file.string());
        bool ok = true;
        const std::string out = output_of([&] { ok = unfreeze(c.file.string()); });
        EXPECT_FALSE(ok);
        EXPECT_NE(out.find("could not restore the state: " + c.file.string() + ": "), std::string::npos) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        before.expect_same(machine_view::take());
    }

    // The good floppy-naming file is then taken whole, the floppy with it.
    write_file(state(), with_floppy);
    bool ok = false;
    const std::string out = output_of([&] { ok = unfreeze(state().string()); });
    EXPECT_TRUE(ok) << out;
    EXPECT_NE(out.find("Restored drive A\n"), std::string::npos) << out;
    // Shows that the long row of refusals left nothing behind that hinders a later restore.
    before_insert.expect_same(machine_view::take());
}

TEST_F(Freeze, LongerFileWithGoodBlocksIsTaken) {
    busy_machine();
    const machine_view saved = machine_view::take();
    ASSERT_TRUE(save());
    auto b = read_file(state());
    b.resize(b.size() + 3000, 0xA5); // the tail an in-place writer left of a longer file
    write_file(state(), b);
    m68k_reset();
    bool ok = false;
    output_of([&] { ok = unfreeze(state().string()); });
    EXPECT_TRUE(ok);
    saved.expect_same(machine_view::take());
    // Saving again replaces the file with one of exactly the complete length.
    ASSERT_TRUE(save());
    // The 3000 extra bytes are gone, which shows that the save replaced the file and did not write
    // over its beginning.
    EXPECT_EQ(fs::file_size(state()), COMPLETE);
}

TEST_F(Freeze, FloppiesAreReinsertedOnlyWhenTheyPassTheChecks) {
    const fs::path img = dir.path / "a.st", other = dir.path / "b.st";
    write_file(img, std::vector<uint8_t>(737280));
    write_file(other, std::vector<uint8_t>(737280));
    output_of([&] {
        add_drive('A', img.string());
        add_drive('B', other.string());
    });
    // Bit 0 stands for drive A and bit 1 for drive B, so 3 means both are occupied and the 2
    // expected below means B alone.
    ASSERT_EQ(drive_bits, 3);
    ASSERT_TRUE(save());
    struct replaced {
        const char* what;
        void (*make)(const fs::path&);
    };
    const std::array cases = {
        replaced{"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        replaced{"too small for a disk", [](const fs::path& p) { write_file(p, std::vector<uint8_t>(1000)); }},
        replaced{"missing", [](const fs::path&) {}},
    };
    for (const replaced& c : cases) {
        SCOPED_TRACE(c.what);
        // Both drives are emptied for each case, otherwise disks left from the previous restore
        // would hide whether this one inserted anything.
        rem_drive('A');
        rem_drive('B');
        // Removes whatever the previous case put there; remove_all also copes with the folder and
        // with a missing path.
        fs::remove_all(img);
        c.make(img);
        bool ok = false;
        const std::string out = output_of([&] { ok = unfreeze(state().string()); });
        // A floppy that cannot be inserted does not make the restore fail: the machine is
        // restored, the drive is reported and the other drive is still served.
        EXPECT_TRUE(ok);
        EXPECT_EQ(drive_bits, 2) << "drive A stays empty, drive B is inserted";
        EXPECT_NE(out.find("Could not restore drive A: " + img.string()), std::string::npos) << out;
        EXPECT_NE(out.find("Restored drive B\n"), std::string::npos) << out;
    }
}

// A restore through the menu while both drives hold other disks: each drive ends with what the
// state names, the other disks untouched.
TEST_F(Freeze, RestoreOverOccupiedDrivesGivesTheStatesDisks) {
    const fs::path img = dir.path / "a.st", x = dir.path / "x.st", y = dir.path / "y.st";
    write_file(img, std::vector<uint8_t>(737280, 0xAA));
    output_of([&] { add_drive('A', img.string()); });
    fdc_track = 3;
    ASSERT_TRUE(save()); // drive A: a.st, drive B empty
    rem_drive('A');
    // Different fill bytes and sizes keep the three images apart, so a write to the wrong one
    // shows in the comparison at the end.
    const std::vector<uint8_t> xs(737280, 0x58), ys(819200, 0x59);
    write_file(x, xs);
    write_file(y, ys);
    output_of([&] {
        add_drive('A', x.string());
        add_drive('B', y.string());
    });
    ASSERT_EQ(drive_bits, 3);
    bool ok = false;
    const std::string out = output_of([&] { ok = unfreeze(state().string()); });
    EXPECT_TRUE(ok) << out;
    // The text is matched as one piece because the order matters too: first the insertion, then
    // what each drive holds, including drive B, whose disk the state does not name.
    EXPECT_NE(out.find("Restored drive A\nDrive A holds " + img.string() + "\nDrive B is empty\n"), std::string::npos)
        << out;
    EXPECT_EQ(drive_bits, 1);
    EXPECT_EQ(fdc_track, 3);
    // The head of drive A must stand on the restored track as well. Inserting the disk during the
    // restore must not leave it elsewhere, or controller and drive would disagree.
    EXPECT_EQ(disk[0].cylinder, 3);
    EXPECT_EQ(read_file(x), xs);
    EXPECT_EQ(read_file(y), ys);
}

// A state file is a regular file of its own: a link of that name is replaced, not followed, and
// the new file's mode is that of the regular file it replaces or 0644 less the umask.
TEST_F(Freeze, SavedFileIsRegularWithItsOwnMode) {
    // The umask belongs to the whole process and decides the mode of new files, so it is fixed
    // here and put back at the end. With 022 the mode 0644 stays 0644.
    const mode_t mask = umask(022);
    struct mode_case {
        const char* what;
        void (*make)(const fs::path&);
        mode_t mode;
    };
    const mode_case cases[] = {
        {"a new file", [](const fs::path&) {}, 0644},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 0644},
        {"a private file",
         [](const fs::path& p) {
             write_file(p, {1});
             chmod(p.c_str(), 0600);
         },
         0600},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a link itself and not its target, so the device behind it is not touched between
        // cases.
        fs::remove(state());
        c.make(state());
        ASSERT_TRUE(save());
        struct stat st {};
        // lstat looks at the name itself. With stat a link that had been kept would be followed
        // and the device examined instead.
        ASSERT_EQ(lstat(state().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_size, off_t(COMPLETE));
    }
    umask(mask);
}

// At start an automatic state that is there but is no file is said, not passed over in silence;
// temporary files of saves killed before their end are removed, those of a save under way kept.
TEST_F(Freeze, AutosaveNamesThatAreNoFileAreSaidAndLeftoversRemoved) {
    const fs::path p = dir.path / AUTOSAVE_STATE_NAME;
    struct found_case {
        const char* what;
        void (*make)(const fs::path&);
        bool found;
        const char* line;
    };
    // Silence is right in the first two cases, so their expected output is empty and compared
    // exactly. A link counts by what it leads to, and a FIFO must be recognised without waiting
    // for a writer to open it.
    const found_case cases[] = {
        {"missing", [](const fs::path&) {}, false, ""},
        {"a file", [](const fs::path& q) { write_file(q, {1}); }, true, ""},
        {"a dangling link", [](const fs::path& q) { fs::create_symlink("gone", q); }, false,
         "Auto Saved State is a link to a missing file: not restored\n"},
        {"a FIFO", [](const fs::path& q) { mkfifo(q.c_str(), 0600); }, false,
         "Auto Saved State is not a regular file: not restored\n"},
        {"a link to a device", [](const fs::path& q) { fs::create_symlink("/dev/null", q); }, false,
         "Auto Saved State is not a regular file: not restored\n"},
    };
    for (const found_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(p);
        c.make(p);
        bool found = !c.found;
        EXPECT_EQ(output_of([&] { found = autosave_state_found(p); }), c.line);
        EXPECT_EQ(found, c.found);
    }

    // The first three names end in six characters, the length mkstemp fills in. The last ends in
    // seven, so it is not such a temporary file and has to stay.
    const fs::path killed = dir.path / ".Auto Saved State.a1B2c3", debug = dir.path / ".frozen.zz9Q0x",
                   running = dir.path / ".Auto Saved State.Run123", other = dir.path / ".Auto Saved State.notours";
    for (const fs::path& q : {killed, debug, running, other}) write_file(q, std::vector<uint8_t>(100));
    // An flock lock belongs to the opened file, not to the process, so a second open in this same
    // process meets the lock as another program would. The descriptor stays open until the
    // clean-up has run, since closing it gives the lock up.
    const int held = open(running.c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string out = output_of([] { remove_abandoned_state_files(); });
    close(held);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(debug));
    EXPECT_TRUE(fs::exists(running)) << "a save under way holds its file";
    EXPECT_TRUE(fs::exists(other));
    EXPECT_NE(out.find("Removed " + killed.string() + ", left by a save that did not finish\n"), std::string::npos)
        << out;
}

// Makes `dir` read-only for this process: root ignores folder modes, so for root a read-only
// bind mount in a mount namespace of its own. False when neither can be had.
bool make_read_only(const fs::path& dir) {
    if (geteuid() != 0) return chmod(dir.c_str(), 0555) == 0;
    // The order of the steps matters. The new namespace is made private first, so that nothing
    // spreads to the rest of the system; the folder is then bound onto itself to become a mount,
    // and a second call makes that mount read-only, as a plain bind ignores the flag. Nothing
    // undoes this, so call it in a child process.
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

TEST_F(Freeze, FailedSaveKeepsThePreviousFile) {
    // The old content need not be a valid state; the test only compares its bytes after each
    // failure.
    const std::vector<uint8_t> previous(5000, 0x5A);
    write_file(state(), previous);
    chmod(state().c_str(), 0640);
    enum class trouble { none, full_disk, read_only_folder };
    struct failing {
        const char* what;
        std::string path;
        trouble made; // in a child process: writes beyond 100000 bytes fail, or the folder is read-only
        const char* reason;
    };
    fs::create_directory(dir.path / "taken");
    const char* read_only = geteuid() == 0 ? "Read-only file system" : "Permission denied";
    const std::array cases = {
        failing{"no such folder", (dir.path / "none" / "state").string(), trouble::none, "No such file or directory"},
        failing{"a folder of that name", (dir.path / "taken").string(), trouble::none, "Is a directory"},
        failing{"disk full", state().string(), trouble::full_disk, "File too large"},
        failing{"read-only folder", state().string(), trouble::read_only_folder, read_only},
    };
    for (const failing& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path log = dir.path / "log";
        // Each case runs in a child because a lowered hard limit and a new mount namespace cannot
        // simply be taken back. The exit code carries the result: 0 saved, 1 refused, 2 the
        // trouble could not be set up.
        const pid_t child = fork();
        if (child == 0) {
            // The log is opened before the folder becomes read-only, as it lies in that folder.
            // Mode w also empties the log of the previous case.
            std::freopen(log.c_str(), "w", stdout);
            std::freopen(log.c_str(), "a", stderr);
            if (c.made == trouble::full_disk) {
                // Going over the file size limit raises SIGXFSZ, which would end the process. When
                // it is ignored the write fails with an error instead, as on a full disk. A state
                // holds over a megabyte, so it breaks off at 100000 bytes.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit lim{100000, 100000};
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            if (c.made == trouble::read_only_folder && !make_read_only(dir.path)) _exit(2);
            const bool ok = freeze(c.path);
            std::fflush(nullptr);
            // _exit keeps the child from running the test program's own exit code, but it does not
            // flush the streams, which is why that is done just before.
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Folder permissions outlive the child, so they are restored here before the next case and
        // the final save write to the folder.
        chmod(dir.path.c_str(), 0700);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
            std::printf("(no read-only folder could be made here: case left out)\n");
            continue;
        }
        // A child ended by a signal fails this check too, so a crash does not count as a reported
        // failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the save reports its failure";
        const auto text = read_file(log);
        const std::string out(text.begin(), text.end());
        EXPECT_NE(out.find("could not save the state: " + c.path + ": " + c.reason), std::string::npos) << out;
        EXPECT_EQ(read_file(state()), previous) << "the previous file is left as it was";
        size_t leftovers = 0;
        for (const auto& e : fs::directory_iterator(dir.path))
            if (e.path().filename().string().rfind(".state", 0) == 0) ++leftovers;
        // Temporary files carry the name of the target behind a dot. One that stays would show
        // that a failed save did not clean up.
        EXPECT_EQ(leftovers, 0u) << "no temporary file is left behind";
    }
    // A save that succeeds replaces the file and keeps its permissions.
    ASSERT_TRUE(save());
    EXPECT_EQ(fs::file_size(state()), COMPLETE);
    struct stat st;
    ASSERT_EQ(stat(state().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Freeze, StateOf640x400ModeReopensTheWindowInIt) {
    // open_screen reads the setting, so it has to be set first; the same order is kept when the
    // mode is switched off below.
    fixscreen = 1;
    open_screen();
    ASSERT_EQ(wcol, 640);
    ASSERT_EQ(wline, 400);
    Screen_Draw(); // the frame renderer sets the mode's frame size
    ASSERT_TRUE(save());
    fixscreen = 0;
    open_screen();
    // Confirms that the window really has left the mode, so the later 640 can come only from the
    // restore.
    ASSERT_EQ(wcol, 384);
    bool ok = false;
    output_of([&] { ok = unfreeze(state().string()); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(fixscreen, 1);
    // 640 * 400 pixels at half a byte each are 128000 bytes.
    EXPECT_EQ(videosize, 128000);
    EXPECT_EQ(wcol, 640);
    EXPECT_EQ(wline, 400);
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // Reads the size from the window itself, as the variables above could be right while the
    // window kept its old size. The height is 400 lines of picture plus 12 for the status line.
    ASSERT_TRUE(plat::window_read_back(px, w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 412) << "the picture and the status line";
}

TEST_F(Freeze, MenuCommandsSaveAndRestoreThroughTheChoosers) {
    busy_machine();
    const machine_view saved = machine_view::take();
    plat::set_file_answers({state().string()});
    // The upper half of the number selects the menu and the lower half the item: item 1 saves and
    // item 2 restores.
    std::string out = output_of([] { HandleMenu(138u << 16 | 1); });
    EXPECT_NE(out.find("(Frozen State)"), std::string::npos) << "the proposed name: " << out;
    ASSERT_EQ(fs::file_size(state()), COMPLETE);
    m68k_reset();
    // The chooser of the second command needs an answer of its own, set before the menu is
    // handled.
    plat::set_file_answers({state().string()});
    output_of([] { HandleMenu(138u << 16 | 2); });
    saved.expect_same(machine_view::take());
    // A cancelled chooser does nothing.
    m68k_reset();
    // The state file from above still exists, so a restore that went ahead despite the cancel
    // would change the machine and be noticed against this view.
    const machine_view reset = machine_view::take();
    plat::set_file_answers({""});
    output_of([] { HandleMenu(138u << 16 | 2); });
    reset.expect_same(machine_view::take());
}

} // namespace
