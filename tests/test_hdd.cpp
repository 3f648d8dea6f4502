// Hard-disk call port and images: the port's words and writes, Rwabs and Getbpb against image
// files in a temporary application folder, parameter blocks from boot sectors, the new empty
// image, and the line-A hook's patches and reserved screen.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "chips/fdc.h"
#include "chips/floppy.h"
#include "chips/hdd.h"
#include "chips/shifter.h"
#include "core/linea.h"
#include "host/status.h"
#include "host/platform/headless/headless.h"
#include "host/platform/platform.h"
#include "spine_rig.h"
#include "video_fixture.h"

using namespace spine_test;

namespace {

// Drives the hard-disk port handlers directly, without running a processor: a test writes image
// files into the temporary application folder, opens them with open_hdd, puts a BIOS-style
// argument frame at A7 and writes a request to the port. The answer comes back in D0, in emulated
// RAM, in the image file and in the captured console text. Images must exist before open_hdd or
// reopen_hdd looks for them. The settings, registers, drive flags and open images are globals
// shared by the tests, so the fixtures set them up and clear them around each one. The later tests
// build on this for boot-sector parsing, new images and the line-A hook.
constexpr uint32_t SP = 0x8000, BUF = 0x20000;

struct HddTest : machine {
    // The open images and the settings are globals that outlive a test, so whatever an earlier
    // test left open is closed before the settings are made. The values are a combination that is
    // served: with tos 14, the disk enabled and no floppy drive set, the port offers an image that
    // is present.
    void SetUp() override {
        build();
        close_hdd();
        EnableHD = 1;
        tos = 14;
        emutos = 0;
        drive_bits = 0;
    }
    void TearDown() override {
        close_hdd();
        tos = 0;
        // With fixvdi left on, request 2 in a later test would patch the screen tables, while the
        // exact-requests test expects fixscreen to stay 0.
        fixvdi = 0;
    }
    // An image whose every byte tells its offset: byte i is (i ^ i >> 9) & 0xFF.
    static std::vector<uint8_t> pattern(size_t size) {
        // The low byte of i alone repeats every 256 bytes; mixing in the sector number i >> 9
        // tells neighbouring sectors apart. Byte 0 of sector 100 is 0 ^ 100 = 100, and sectors 256
        // apart look the same. Sector 0 holds plain offsets, so its bytes-per-sector field at 0x0B
        // reads 0x0C0B, not 512, and the image counts as having no file system.
        std::vector<uint8_t> v(size);
        for (size_t i = 0; i < size; ++i) v[i] = uint8_t(i ^ (i >> 9));
        return v;
    }
    // The BIOS frame of Rwabs at A7 (return address, flag, buffer, count, sector, device).
    static void rwabs(uint16_t flag, uint32_t buf, uint16_t count, uint16_t sector, uint16_t dev) {
        // Register 15 is A7. The return address at SP + 0 is left unset, since the arguments start
        // at SP + 4. D0 gets a junk value first, so a request that forgets to answer cannot pass
        // for success or for an error. The request itself must be a byte write; the caller reads
        // the result from D0.
        regs.registers[15] = SP;
        put_word(SP + 4, flag);
        put_long(SP + 6, buf);
        put_word(SP + 10, count);
        put_word(SP + 12, sector);
        put_word(SP + 14, dev);
        regs.registers[0] = 0x12345678;
        hdd_PutB(0xFFF700, 0x45);
    }
    // Same frame idea as rwabs, with the device as the one argument, but this request is a word
    // write. The result is the address of the parameter block, or 0 when the drive is not served.
    static uint32_t getbpb(uint16_t dev) {
        regs.registers[15] = SP;
        put_word(SP + 4, dev);
        regs.registers[0] = 0x12345678;
        hdd_PutW(0xFFF700, 0x46);
        return regs.registers[0];
    }
};

TEST_F(HddTest, PortWordsFollowTheImagesTosAndSetting) {
    write_file(dir.path / "HDD-C.dmg", pattern(0x10000));
    write_file(dir.path / "HDD-D.dmg", pattern(0x10000));
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_hdd(), 1);
    // Patterns hold no file system: loaded all the same, with the line that says so.
    const std::string no_fs = " holds no FAT12 or FAT16 file system of 512-byte sectors: TOS cannot read it\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "loaded HDD-C.dmg\nloaded HDD-D.dmg\nHDD-C.dmg" + no_fs + "HDD-D.dmg" + no_fs);
    // The boot word follows drive_bits alone: it is 2 when no floppy drive is set, even with tos
    // 10 or the disk disabled, and 0 when drive_bits is 1 or 3. The C and D words need the enable
    // setting and a suitable TOS: 12 is refused by itself but accepted with emutos set.
    struct read_case {
        int32_t tos, emutos, enable, drives;
        uint32_t boot, c, d;
    };
    static constexpr std::array cases = {
        read_case{14, 0, 1, 0, 2, 1, 1}, read_case{26, 0, 1, 1, 0, 1, 1}, read_case{12, 1, 1, 0, 2, 1, 1},
        read_case{10, 0, 1, 0, 2, 0, 0}, read_case{12, 0, 1, 3, 0, 0, 0}, read_case{26, 0, 0, 0, 2, 0, 0},
    };
    for (const auto& c : cases) {
        tos = c.tos, emutos = c.emutos, EnableHD = c.enable, drive_bits = c.drives;
        EXPECT_EQ(hdd_GetW(0xFFF702), c.boot) << c.tos;
        EXPECT_EQ(hdd_GetW(0xFFF704), c.c) << c.tos;
        EXPECT_EQ(hdd_GetW(0xFFF706), c.d) << c.tos;
        // A port address with no word of its own reads as the low 16 bits of that address.
        EXPECT_EQ(hdd_GetW(0xFFF7FE), 0xF7FEu);
    }
    // Only C: decides: without it nothing is served and the words read 0.
    close_hdd();
    std::filesystem::remove(dir.path / "HDD-C.dmg");
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_hdd(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hdddpresent, 1);
    // The last case above left EnableHD at 0. It is switched on again so that the zeros below come
    // from the missing C image and not from the setting, although D is open and hdddpresent is 1.
    tos = 26, EnableHD = 1;
    EXPECT_EQ(hdd_GetW(0xFFF704), 0u);
    EXPECT_EQ(getbpb(3), 0u);
    rwabs(0, BUF, 1, 0, 3);
    EXPECT_EQ(regs.registers[0], 0xFFFFFFFFu);
}

TEST_F(HddTest, OnlyTheExactRequestsAreServedEveryOtherWriteRestarts) {
    // Address, value and access width must all match. The word 0x0145 has the right low byte for
    // Rwabs and still restarts, and the value 1 at 0xFFF706 is a request as a word but a restart
    // as a byte.
    struct write_case {
        int size; // 1 byte, 2 word
        uint32_t addr, value;
        bool restarts;
    };
    static constexpr std::array cases = {
        write_case{1, 0xFFF700, 0x45, false},  write_case{2, 0xFFF700, 0x46, false},
        write_case{2, 0xFFF706, 1, false},     write_case{2, 0xFFF706, 2, false},
        write_case{1, 0xFFF700, 0x47, true},   write_case{1, 0xFFF701, 0x45, true},
        write_case{2, 0xFFF700, 0x0145, true}, write_case{1, 0xFFF706, 1, true},
        write_case{2, 0xFFF706, 3, true},      write_case{2, 0xFFF7FE, 0x45, true},
    };
    for (const auto& c : cases) {
        abase = 0x1000; // a second report leaves it
        // A restart shows in two marks it clears, this long in RAM and abase. Both are set again
        // for each case because the previous one may have wiped them.
        put_long(0x10000, 0xCAFEF00D);
        regs.registers[15] = SP;
        (c.size == 1 ? hdd_PutB : hdd_PutW)(c.addr, c.value);
        EXPECT_EQ(get_long(0x10000), c.restarts ? 0u : 0xCAFEF00Du) << std::hex << c.addr << " " << c.value;
        EXPECT_EQ(fixscreen, 0) << "fixvdi is off";
        EXPECT_EQ(abase, c.restarts ? 0u : 0x1000u);
    }
    // Long writes are bus errors.
    abase = 0;
    put_long(0x10000, 0xCAFEF00D);
    regs.registers[15] = SP;
    regs.special_flags = 0;
    testing::internal::CaptureStdout();
    hdd_PutL(0xFFF700, 0x45);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bus error @hdd_PutL = fff700\n");
    EXPECT_NE(regs.special_flags & 0x04, 0u);
    // The 68000 pushes 14 bytes for a bus error, with the fault address 2 bytes in: A7 goes from
    // 0x8000 to 0x7FF2 and the address lies at 0x7FF4. The mark at 0x10000 must survive, since
    // this is an exception and not a restart.
    EXPECT_EQ(regs.registers[15], SP - 14);
    EXPECT_EQ(get_long(SP - 14 + 2), 0xFFF700u) << "the frame's fault address";
    EXPECT_EQ(get_long(0x10000), 0xCAFEF00Du);
}

TEST_F(HddTest, RwabsMovesWholeSectorsWithinTheImage) {
    const auto c_img = dir.path / "HDD-C.dmg";
    const auto original = pattern(200 * 512);
    write_file(c_img, original);
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_hdd(), 1);
    testing::internal::GetCapturedStdout();

    // Two sectors from sector 100: image bytes 51200-52223 at the buffer. The flag's other bits
    // (no media change, physical unit) leave it a read.
    for (uint16_t flag : {0, 2, 8}) {
        // The filler makes a read that moves too little visible, and it is put back for each flag
        // so that the data of the previous round cannot pass the check. The byte at BUF + 1024 is
        // not filled, so it still has to be 0 if the read stopped after two sectors.
        for (uint32_t i = 0; i < 1024; ++i) put_byte(BUF + i, 0xEE);
        rwabs(flag, BUF, 2, 100, 2);
        EXPECT_EQ(regs.registers[0], 0u);
        for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(get_byte(BUF + i), original[51200 + i]) << flag << " " << i;
        EXPECT_EQ(get_byte(BUF + 1024), 0u);
    }
    // A write (bit 0) of sector 199, the last one; it lights the hard-disk light.
    for (uint32_t i = 0; i < 512; ++i) put_byte(0x30000 + i, uint8_t(i * 3));
    erlight = 0;
    rwabs(3, 0x30000, 1, 199, 2);
    EXPECT_EQ(regs.registers[0], 0u);
    EXPECT_EQ(erlight, 1);
    // The file is read back while the image is still open, so the write must have reached the host
    // file by the time the request returns. The checks below cover both the new sector and the 199
    // sectors before it, which must be unchanged.
    auto now = read_file(c_img);
    ASSERT_EQ(now.size(), original.size());
    for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(now[199 * 512 + i], uint8_t(i * 3)) << i;
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 199 * 512, now.begin()));

    // Errors transfer nothing and never grow the file: past the end, a drive without an image,
    // an unknown device.
    struct bad_case {
        uint16_t flag, count, sector, dev;
    };
    // The image has sectors 0 to 199. The first case asks for 199 and 200: its first sector would
    // fit, but the request is refused as a whole. Devices 2 and 3 are C and D, so device 3 here is
    // a drive without an image and device 4 is no hard disk at all.
    static constexpr std::array bad = {bad_case{1, 2, 199, 2}, bad_case{0, 1, 200, 2}, bad_case{0, 0xFFFF, 0, 2},
                                       bad_case{0, 1, 0, 3},   bad_case{1, 1, 0, 3},   bad_case{0, 1, 0, 4}};
    for (const auto& b : bad) {
        for (uint32_t i = 0; i < 512; ++i) put_byte(BUF + i, 0xEE);
        erlight = 0;
        rwabs(b.flag, BUF, b.count, b.sector, b.dev);
        EXPECT_EQ(regs.registers[0], 0xFFFFFFFFu) << b.sector << " dev " << b.dev;
        EXPECT_EQ(get_byte(BUF), 0xEEu);
        EXPECT_EQ(erlight, 0);
    }
    // Compared with the contents after the good write, so neither refused write may have changed a
    // byte or the length.
    EXPECT_EQ(read_file(c_img), now);
    // A count of zero moves nothing and succeeds.
    rwabs(0, BUF, 0, 0, 2);
    EXPECT_EQ(regs.registers[0], 0u);
}

// A buffer that does not lie wholly in RAM is refused before anything moves: no bus error on
// the machine, RAM and the image as they were.
TEST_F(HddTest, RwabsRefusesABufferOutsideRam) {
    const auto c_img = dir.path / "HDD-C.dmg";
    // 400 sectors, so that even the case of 300 sectors lies inside the image and the buffer is
    // the sole reason to refuse it.
    write_file(c_img, pattern(400 * 512));
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_hdd(), 1);
    testing::internal::GetCapturedStdout();
    constexpr uint32_t RAM_END = 0x100000;
    struct buffer_case {
        uint16_t flag;
        uint32_t buf;
        uint16_t count;
    };
    // The cases cover buffers wholly above RAM and buffers that start inside it and run out. At
    // RAM_END - 512 a count of 2 needs 1024 bytes, so the first sector would fit and the second
    // would not; the range has to be checked over the full length before the first byte moves.
    static constexpr std::array cases = {
        buffer_case{0, 0xFC0000, 1},         buffer_case{1, 0xFC0000, 1},      buffer_case{0, 0xFC0000, 200},
        buffer_case{0, RAM_END - 512, 2},    buffer_case{1, RAM_END - 512, 2}, buffer_case{0, RAM_END, 1},
        buffer_case{0, RAM_END - 1024, 300}, buffer_case{0, 0xFA0000, 1},
    };
    // The last 64 KB of RAM are kept for comparison, because that is where a transfer that stopped
    // halfway would leave its bytes.
    const std::vector<uint8_t> ram_tail(chipmemory + RAM_END - 0x10000, chipmemory + RAM_END);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " buffer " << std::hex << c.buf << " count "
                                        << std::dec << c.count);
        regs.special_flags = 0;
        erlight = 0;
        testing::internal::CaptureStdout();
        rwabs(c.flag, c.buf, c.count, 0, 2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no bus error said";
        // -5 is distinct from the -1 that a sector outside the image or an unserved device gives,
        // so the caller can tell a bad buffer from a bad sector.
        EXPECT_EQ(regs.registers[0], uint32_t(-5)) << "bad request";
        EXPECT_EQ(regs.special_flags & 0x04, 0u) << "no exception";
        EXPECT_EQ(regs.registers[15], SP);
        EXPECT_EQ(erlight, 0);
        EXPECT_TRUE(std::equal(ram_tail.begin(), ram_tail.end(), chipmemory + RAM_END - 0x10000));
    }
    EXPECT_EQ(read_file(c_img), pattern(400 * 512));
    // A buffer that ends with the last byte of RAM is served.
    rwabs(0, RAM_END - 1024, 2, 1, 2);
    EXPECT_EQ(regs.registers[0], 0u);
    // Sectors 1 and 2 fill the last 1024 bytes of RAM, so the final byte is image offset 3 * 512 -
    // 1 = 1535, which the pattern makes 0xFF ^ 2 = 0xFD.
    EXPECT_EQ(get_byte(RAM_END - 1), pattern(400 * 512)[3 * 512 - 1]);
}

// A small tmpfs mounted over a folder for as long as the object lives; `mounted` is false where
// this process may not mount.
struct small_fs {
    fs::path path;
    bool mounted = false;
    // Mounting usually needs privileges, so a failure is kept in `mounted` for the test to skip
    // on, and the shell's complaint is dropped. The folder is created either way.
    small_fs(const fs::path& p, const char* size) : path(p) {
        fs::create_directory(path);
        const std::string cmd = "mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + path.string() +
                                "' 2>/dev/null";
        mounted = std::system(cmd.c_str()) == 0;
    }
    // Runs when the test body ends, before the fixture's TearDown, so the mount is gone by the
    // time that clears up.
    ~small_fs() {
        close_hdd(); // an image open there would keep it busy
        if (mounted && std::system(("umount '" + path.string() + "'").c_str()) != 0)
            ADD_FAILURE() << "could not unmount " << path;
    }
};

// Writes that the host cannot take answer the write fault and are said once per opened image,
// on the console and in an alert that names the file and the reason.
TEST_F(HddTest, AFullHostFileSystemFailsTheWriteAndIsSaidOnce) {
    // 64 KB is less than the 200 sectors, 102400 bytes, that each write below asks for, so the
    // host must run out of space partway through.
    small_fs full(dir.path / "full", "64k");
    if (!full.mounted) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    set_app_dir(full.path);
    const auto c_img = full.path / "HDD-C.dmg";
    write_file(c_img, {});
    fs::resize_file(c_img, 1024 * 512); // holes the full file system cannot fill
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_hdd(), 1);
    testing::internal::GetCapturedStdout();
    const std::string line = "Cannot write the hard-disk image " + c_img.string() + ": No space left on device\n";
    // The inner loop fails the same write twice and expects words for the first failure alone; the
    // outer loop does it again after the image was reopened, to show that opening clears the
    // said-once mark. The guest gets -10 every time, whether or not anything is said.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2; ++i) {
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            rwabs(1, BUF, 200, 0, 2);
            EXPECT_EQ(regs.registers[0], uint32_t(-10)) << "write fault";
            const bool first = i == 0;
            EXPECT_EQ(testing::internal::GetCapturedStdout(), first ? line : "") << round;
            const std::string alert = testing::internal::GetCapturedStderr();
            const bool alerted = alert.find(c_img.string() + " could not be written: No space left on device") !=
                                 std::string::npos;
            EXPECT_EQ(alerted, first) << alert;
        }
        // Opened again, the image says its next failure again.
        testing::internal::CaptureStdout();
        ASSERT_EQ(open_hdd(), 1);
        testing::internal::GetCapturedStdout();
    }
}

// An image shorter than the volume its boot sector gives is said and still offered; requests
// past the file's end fail.
TEST_F(HddTest, AShortImageIsSaidAndServesWhatItHolds) {
    struct short_case {
        const char* what;
        uint32_t bytes;
        bool total32; // the volume's size in the 32-bit field
        const char* line;
    };
    // The file's length is counted in whole sectors, so one byte short of HDD_SIZE gives 40959,
    // the same as a full sector short. An empty file has no boot sector to state a volume size and
    // gets a different line. The whole image has no line, which means nothing is said beyond
    // loading.
    static constexpr std::array cases = {
        short_case{"empty", 0, false, "HDD-C.dmg holds no boot sector, only 0 bytes: TOS cannot read it"},
        short_case{"boot sector only", 512, false,
                   "HDD-C.dmg is shorter than its volume: the volume needs 40960 sectors of 512 bytes, the file "
                   "holds 1"},
        short_case{"1 MB of 20 MB", 1 << 20, false,
                   "HDD-C.dmg is shorter than its volume: the volume needs 40960 sectors of 512 bytes, the file "
                   "holds 2048"},
        short_case{"one sector short", HDD_SIZE - 512, true,
                   "HDD-C.dmg is shorter than its volume: the volume needs 40960 sectors of 512 bytes, the file "
                   "holds 40959"},
        short_case{"a byte short", HDD_SIZE - 1, false,
                   "HDD-C.dmg is shorter than its volume: the volume needs 40960 sectors of 512 bytes, the file "
                   "holds 40959"},
        short_case{"whole", HDD_SIZE, true, nullptr},
    };
    const auto c_img = dir.path / "HDD-C.dmg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // proto puts the new image's boot sector into bufferdma. It is called for each case
        // because the 32-bit variant below edits those bytes.
        proto();
        if (c.total32) {
            // The 16-bit total must be 0 for the 32-bit one to be used. 40960 is 0xA000, stored
            // low byte first as 0x00, 0xA0.
            bufferdma[0x13] = bufferdma[0x14] = 0;
            bufferdma[0x20] = 0x00, bufferdma[0x21] = 0xA0; // 40960
        }
        // At most one sector is really written; the resize then sets the exact length and reads
        // back as zeros. That keeps the 20 MB cases cheap and lets the empty case hold not even a
        // boot sector.
        write_file(c_img, std::vector<uint8_t>(bufferdma, bufferdma + std::min<uint32_t>(c.bytes, 512)));
        fs::resize_file(c_img, c.bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_EQ(open_hdd(), 1) << "still offered";
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "loaded HDD-C.dmg\n" + (c.line ? std::string(c.line) + "\n" : std::string()));
        const std::string alert = testing::internal::GetCapturedStderr();
        if (c.line) {
            EXPECT_NE(alert.find(c.line), std::string::npos) << alert;
        }
        EXPECT_EQ(hdd_GetW(0xFFF704), 1u);
        const uint16_t held = uint16_t(c.bytes / 512);
        // With no whole sector there is no last one, and held - 1 would wrap to sector 0xFFFF.
        if (held > 0) {
            rwabs(0, BUF, 1, held - 1, 2);
            EXPECT_EQ(regs.registers[0], 0u) << "the last sector the file holds";
        }
        // Sector `held` is the first one not fully in the file. For the image a byte short, it is
        // sector 40959 with 511 of its bytes present, and it is still refused.
        rwabs(0, BUF, 1, held, 2);
        EXPECT_EQ(regs.registers[0], 0xFFFFFFFFu) << "past the file's end";
        EXPECT_EQ(fs::file_size(c_img), c.bytes) << "never grown";
    }
}

// D: alone is opened and waits: the line says what it needs. A reset opens only what is not open
// yet: once C: is there it serves both and checks D: then; open images keep their locks.
TEST_F(HddTest, DriveDWaitsForDriveCAndAResetOpensWhatIsNew) {
    proto();
    write_file(dir.path / "HDD-D.dmg", std::vector<uint8_t>(bufferdma, bufferdma + 512));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The result tells whether C is there, not how many images were opened: it is 1 with C and D
    // together and 0 here, although hdddpresent shows that D is open.
    EXPECT_EQ(open_hdd(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "loaded HDD-D.dmg\nHDD-D.dmg is not served: drive D needs drive C\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a line, no alert";
    EXPECT_EQ(hdddpresent, 1);
    // Nothing new at the next reset: nothing is said again.
    testing::internal::CaptureStdout();
    EXPECT_EQ(reopen_hdd(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(create_hd(), 1);
    fs::rename(dir.path / "HDD (Empty).dmg", dir.path / "HDD-C.dmg");
    testing::internal::CaptureStdout();
    // The D file holds just its boot sector, so it is too short for its volume. That check waits
    // until D is served, which is why its line comes now and not when D was first loaded.
    EXPECT_EQ(reopen_hdd(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "loaded HDD-C.dmg\nHDD-D.dmg is shorter than its volume: the volume needs 40960 sectors of 512 "
              "bytes, the file holds 1\n");
    EXPECT_EQ(getbpb(2), HDD_BPB_ADDR);
    EXPECT_EQ(getbpb(3), HDD_BPB_ADDR);
    testing::internal::CaptureStdout();
    EXPECT_EQ(reopen_hdd(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "already open: not opened twice";
    // flock belongs to the open file, not to the process, so a second open in this same test
    // conflicts just as another running copy would. A refusal here shows that the resets did not
    // drop the lock.
    const int other = ::open((dir.path / "HDD-C.dmg").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "still locked by this copy";
    ::close(other);
}

TEST_F(HddTest, GetbpbLeavesTheBlockInTheCartridgeArea) {
    ASSERT_EQ(create_hd(), 1);
    std::filesystem::rename(dir.path / "HDD (Empty).dmg", dir.path / "HDD-C.dmg");
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_hdd(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(getbpb(2), HDD_BPB_ADDR);
    // Nine words in order. The directory takes 512 * 32 / 512 = 32 sectors; the second FAT starts
    // at 1 + 40 = 41; data starts at 1 + 2 * 40 + 32 = 113; (40960 - 113) / 4 gives 10211 whole
    // clusters; the final 1 marks 16-bit FAT entries.
    static constexpr std::array<uint16_t, 9> expected = {512, 4, 2048, 32, 40, 41, 113, 10211, 1};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(get_word(HDD_BPB_ADDR + 2 * i), expected[i]) << i;
    // A mark in the block's first word shows that a refused device returns 0 without touching what
    // an earlier call left there.
    put_word(HDD_BPB_ADDR, 0xFFFF);
    for (uint16_t dev : {0, 3, 4}) EXPECT_EQ(getbpb(dev), 0u) << dev;
    EXPECT_EQ(get_word(HDD_BPB_ADDR), 0xFFFFu);
}

// A boot sector with the given fields (little-endian) and everything else zero.
struct boot_fields {
    uint16_t bps;
    uint8_t spc;
    uint16_t res;
    uint8_t nfat;
    uint16_t ndir, total16, fsiz;
    uint32_t total32;
};

TEST(HddBootSector, ParameterBlocks) {
    struct bpb_case {
        const char* what;
        boot_fields f;
        // The expected block. An empty one, all nine words 0, means that the boot sector is
        // refused.
        hdd_bpb b;
    };
    // Two limits change the cluster count. Sector numbers have 16 bits, so 100000 sectors give
    // (65536 - 233) / 4 = 16325 clusters and not 24941. A FAT of one sector has room for 256
    // entries, two of them reserved, so 254 clusters remain. The entry width follows the uncut
    // volume: 200000 sectors make 6247 clusters, hence FAT16, although the 2045 left after the cut
    // would suggest FAT12. Among the refused, 128 sectors per cluster make 65536 bytes, too many
    // for a 16-bit word, and data from sector 153 cannot lie on a volume of 100.
    static constexpr std::array cases = {
        bpb_case{"the new image", {512, 4, 1, 2, 512, 40960, 40, 0}, {512, 4, 2048, 32, 40, 41, 113, 10211, 1}},
        bpb_case{"FAT16, 4 reserved", {512, 4, 4, 2, 512, 40960, 40, 0}, {512, 4, 2048, 32, 40, 44, 116, 10211, 1}},
        bpb_case{"FAT12 floppy", {512, 2, 1, 2, 112, 1440, 3, 0}, {512, 2, 1024, 7, 3, 4, 14, 713, 0}},
        bpb_case{"FAT12, 224 entries", {512, 1, 1, 2, 224, 2880, 9, 0}, {512, 1, 512, 14, 9, 10, 33, 2847, 0}},
        bpb_case{"32-bit total, cut to 16-bit sectors",
                 {512, 4, 1, 2, 512, 0, 100, 100000},
                 {512, 4, 2048, 32, 100, 101, 233, 16325, 1}},
        bpb_case{"FAT16 beyond 16-bit sectors keeps 16-bit entries",
                 {512, 32, 1, 2, 512, 0, 25, 200000},
                 {512, 32, 16384, 32, 25, 26, 83, 2045, 1}},
        bpb_case{
            "FAT too small for the disk", {512, 4, 1, 2, 512, 40960, 1, 0}, {512, 4, 2048, 32, 1, 2, 35, 254, 1}},
        bpb_case{"no sectors per cluster", {512, 0, 1, 2, 512, 40960, 40, 0}, {}},
        bpb_case{"65536-byte clusters", {512, 128, 1, 2, 512, 40960, 40, 0}, {}},
        bpb_case{"no total", {512, 4, 1, 2, 512, 0, 40, 0}, {}},
        bpb_case{"1024-byte sectors", {1024, 2, 1, 2, 512, 20480, 20, 0}, {}},
        bpb_case{"one FAT", {512, 4, 1, 1, 512, 40960, 40, 0}, {}},
        bpb_case{"no FAT", {512, 4, 1, 2, 512, 40960, 0, 0}, {}},
        bpb_case{"data past the end", {512, 4, 1, 2, 512, 100, 60, 0}, {}},
        bpb_case{"all zero", {0, 0, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        uint8_t bs[512] = {};
        // Stores the low byte first whatever the host's byte order, as a boot sector needs. The
        // 32-bit total goes in as two such halves, low half first.
        const auto w16 = [&](int at, uint32_t v) { bs[at] = uint8_t(v), bs[at + 1] = uint8_t(v >> 8); };
        w16(0x0B, c.f.bps);
        bs[0x0D] = c.f.spc;
        w16(0x0E, c.f.res);
        bs[0x10] = c.f.nfat;
        w16(0x11, c.f.ndir);
        w16(0x13, c.f.total16);
        w16(0x16, c.f.fsiz);
        w16(0x20, c.f.total32 & 0xFFFF);
        w16(0x22, c.f.total32 >> 16);
        const hdd_bpb got = bpb_from_bootsector(bs);
        EXPECT_EQ(std::memcmp(&got, &c.b, sizeof got), 0)
            << c.what << ": " << got.recsiz << " " << got.clsiz << " " << got.clsizb << " " << got.rdlen << " "
            << got.fsiz << " " << got.fatrec << " " << got.datrec << " " << got.numcl << " " << got.bflags;
    }
}

TEST_F(HddTest, NewImageAndTheExistingFileConfirmation) {
    const auto img = dir.path / "HDD (Empty).dmg";
    ASSERT_EQ(create_hd(), 1);
    auto bytes = read_file(img);
    ASSERT_EQ(bytes.size(), HDD_SIZE);
    proto();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 512, bufferdma));
    static constexpr std::array<uint8_t, 0x3E> head = {
        0xEB, 0x34, 0x90, 'H',  'D',  'D',  0,    '2', '.', '0',  ' ',  0x00, 0x02, 4,   1,   0,
        2,    0x00, 0x02, 0x00, 0xA0, 0xF8, 40,   0,   32,  0,    64,   0,    0,    0,   0,   0,
        0,    0,    0,    0,    0x80, 0,    0x29, 0,   0,   0x65, 0x24, 'H',  'D',  'D', ' ', ' ',
        ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  'F',  'A', 'T', '1',  '6',  ' ',  ' ',  ' '};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    EXPECT_EQ(bytes[0x1FE], 0x55);
    EXPECT_EQ(bytes[0x1FF], 0xAA);
    static constexpr uint8_t fat[4] = {0xF8, 0xFF, 0xFF, 0xFF};
    // The two FAT copies start at sector 1 (byte 512) and sector 41 (byte 20992), and both must
    // begin alike.
    for (size_t at : {size_t(512), size_t(20992)}) EXPECT_TRUE(std::equal(fat, fat + 4, bytes.begin() + long(at)));
    static constexpr uint8_t label[12] = {'H', 'D', 'D', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x08};
    // The root directory follows the boot sector and both FATs, at sector 1 + 2 * 40 = 81.
    EXPECT_TRUE(std::equal(label, label + 12, bytes.begin() + 81 * 512)) << "the label in the root directory";
    // Two FAT starts of 4 bytes and a label entry of 12, none of them zero, make 20. A larger
    // count means stray data in an area that has to be empty.
    size_t nonzero = 0;
    for (size_t i = 512; i < bytes.size(); ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 8u + 12u) << "only the FAT starts and the label outside the boot sector";

    // An existing file: Cancel keeps it whole; OK makes the image in its place, cut to size.
    write_file(img, std::vector<uint8_t>(HDD_SIZE + 4096, 0xAA));
    // create_hd has three results: 1 for an image made, -1 for a refusal by the user and 0 for a
    // failure. The file in the way is 4096 bytes too long, so the comparison after OK also proves
    // that the old tail was cut off.
    plat::set_confirm_answer(0);
    EXPECT_EQ(create_hd(), -1);
    EXPECT_EQ(read_file(img), std::vector<uint8_t>(HDD_SIZE + 4096, 0xAA));
    plat::set_confirm_answer(1);
    EXPECT_EQ(create_hd(), 1);
    EXPECT_EQ(read_file(img), bytes);
    // A folder that cannot be written: a failure, reported as one.
    set_app_dir(dir.path / "missing");
    EXPECT_EQ(create_hd(), 0);
}

TEST_F(HddTest, NewImagePassesFsckAndTakesFiles) {
    if (std::system("command -v fsck.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "needs dosfstools and mtools";
    ASSERT_EQ(create_hd(), 1);
    const std::string img = (dir.path / "HDD (Empty).dmg").string();
    const std::string d = dir.path.string();
    // The -n option keeps the check from altering the image. Its report goes to a file that the
    // lambda reads when the check fails, since the message is built just in that case.
    EXPECT_EQ(std::system(("fsck.fat -n '" + img + "' > '" + d + "/fsck.txt' 2>&1").c_str()), 0) << [&] {
        const auto t = read_file(dir.path / "fsck.txt");
        return std::string(t.begin(), t.end());
    }();
    // 100000 bytes need 49 clusters of 2048 bytes, so the copy has to build and follow a real
    // chain in the FAT. The second file-system check then looks at the image with those changes in
    // it.
    write_file(dir.path / "in.bin", pattern(100000));
    const std::string mt = "MTOOLS_SKIP_CHECK=1 mcopy -i '" + img + "' ";
    ASSERT_EQ(std::system((mt + "'" + d + "/in.bin' ::IN.BIN").c_str()), 0);
    ASSERT_EQ(std::system((mt + "::IN.BIN '" + d + "/out.bin'").c_str()), 0);
    EXPECT_EQ(read_file(dir.path / "out.bin"), pattern(100000));
    EXPECT_EQ(std::system(("fsck.fat -n '" + img + "' > /dev/null 2>&1").c_str()), 0);
}

TEST_F(HddTest, ImagesAreLockedAgainstASecondCopy) {
    const auto img = dir.path / "HDD-C.dmg";
    write_file(img, pattern(0x10000));
    // Another copy holds the image: it is not loaded, and says why.
    const int other = ::open(img.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_hdd(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "HDD-C.dmg is in use by another copy of Vintarium: not loaded\n");
    ::close(other);
    // Once loaded, the image holds the lock until it is closed.
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_hdd(), 1);
    testing::internal::GetCapturedStdout();
    const int second = ::open(img.c_str(), O_RDWR);
    ASSERT_GE(second, 0);
    EXPECT_NE(::flock(second, LOCK_EX | LOCK_NB), 0);
    close_hdd();
    // The same descriptor that was refused above now gets the lock, so the refusal came from the
    // loaded image and close_hdd released it.
    EXPECT_EQ(::flock(second, LOCK_EX | LOCK_NB), 0);
    ::close(second);
}

// An image that is there but cannot be opened is not loaded and says why, on the console and in
// an alert; a missing one says nothing.
TEST_F(HddTest, AnImageThatCannotBeOpenedIsSaid) {
    fs::create_directory(dir.path / "HDD-C.dmg");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_hdd(), 0);
    const std::string line = "HDD-C.dmg could not be opened: Is a directory: not loaded";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + "\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find(line), std::string::npos);
    fs::remove(dir.path / "HDD-C.dmg");
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_hdd(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A FIFO of that name is refused at once, not waited on.
    ASSERT_EQ(::mkfifo((dir.path / "HDD-C.dmg").c_str(), 0600), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_hdd(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "HDD-C.dmg could not be opened: it is not a regular file: not loaded\n");
    // The capture has to be ended before another can begin; its text is dropped because the
    // alert's wording was checked for the directory case.
    testing::internal::GetCapturedStderr();
    fs::remove(dir.path / "HDD-C.dmg");
}

// An image with a file system loads without a word more; one without says so in an alert too.
TEST_F(HddTest, AnImageWithoutAFileSystemIsSaid) {
    proto();
    std::vector<uint8_t> img(512 * 200);
    std::copy(bufferdma, bufferdma + 512, img.begin());
    write_file(dir.path / "HDD-C.dmg", img);
    fs::resize_file(dir.path / "HDD-C.dmg", HDD_SIZE); // the whole volume its boot sector gives
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_hdd(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "loaded HDD-C.dmg\n");
    // Now sector 0 is all zeros. It states no volume size, so the image cannot be called too
    // short, and the missing file system is the one thing said.
    write_file(dir.path / "HDD-C.dmg", std::vector<uint8_t>(512 * 200));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(open_hdd(), 1);
    const std::string line = "HDD-C.dmg holds no FAT12 or FAT16 file system of 512-byte sectors: TOS cannot read it";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "loaded HDD-C.dmg\n" + line + "\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find(line), std::string::npos);
}

// Adds the video state that the line-A hook changes. It is set up after the base fixture and taken
// down before it, and fixscreen and abase are cleared so that a patched screen or a reported base
// does not leak into the next test.
struct LineaTest : HddTest {
    void SetUp() override {
        HddTest::SetUp();
        fresh_video_state();
    }
    void TearDown() override {
        fixscreen = 0;
        leave_video_state();
        abase = 0;
        HddTest::TearDown();
    }
};

TEST_F(LineaTest, ReportsTheBaseOnceAndPatchesTheTables) {
    // Request 1 takes the line-A base from D0. While abase is nonzero a further report is ignored,
    // so the 0x5000 below has no effect.
    regs.registers[0] = 0x4000;
    hdd_PutW(0xFFF706, 1);
    EXPECT_EQ(abase, 0x4000u);
    EXPECT_EQ(flagmouse, 1);
    regs.registers[0] = 0x5000;
    hdd_PutW(0xFFF706, 1);
    EXPECT_EQ(abase, 0x4000u) << "only the first report after a reset counts";

    put_long(0x4000 + 16, 0x6000); // the VDI's output array
    fixvdi = 1;
    hdd_PutW(0xFFF706, 2);
    EXPECT_EQ(fixscreen, 1);
    EXPECT_EQ(wcol, 640);
    struct word_case {
        uint32_t addr;
        uint16_t value;
    };
    // The values describe 640 by 400 pixels in 4 planes: a line is 640 * 4 / 8 = 320 bytes, and 4
    // planes give 16 colours. Characters 8 lines high make a text row of 8 * 320 = 2560 bytes,
    // with the last column 79 and the last row 400 / 8 - 1 = 49. Words near 0x4000 lie around the
    // reported base, before and after it; those near 0x6000 lie in the output array.
    static constexpr std::array words = {
        word_case{0x4000, 4},        word_case{0x4000 + 60, 640},  word_case{0x4000 + 62, 400},
        word_case{0x4000 - 2, 320},  word_case{0x4000 + 2, 320},   word_case{0x4000 - 4, 399},
        word_case{0x4000 - 12, 639}, word_case{0x4000 - 46, 8},    word_case{0x4000 - 44, 79},
        word_case{0x4000 - 42, 49},  word_case{0x4000 - 40, 2560}, word_case{0x6000, 639},
        word_case{0x6002, 399},      word_case{0x6000 + 26, 16},   word_case{0x6000 + 70, 1},
        word_case{0x6000 + 78, 512}, word_case{0x4000 - 690, 399}, word_case{0x4000 - 692, 639},
        word_case{0x4000 - 664, 16},
    };
    for (const auto& w : words) EXPECT_EQ(get_word(w.addr), w.value) << std::hex << w.addr;
}

TEST_F(LineaTest, RequestTwoWithoutABaseIsRefused) {
    fixvdi = 1;
    // 0x436 is one of the system variables that the reserved screen rewrites, so a mark left
    // intact shows that the refused request changed nothing there.
    put_long(0x436, 0x12345678);
    hdd_PutW(0xFFF706, 2);
    EXPECT_EQ(fixscreen, 0);
    EXPECT_EQ(get_long(0x436), 0x12345678u);
}

TEST_F(LineaTest, ReservedScreenAtTheTopOfRam) {
    struct mem_case {
        uint32_t ram, base;
        uint8_t high;
    };
    // The screen takes 320 * 400 = 128000 bytes, 0x1F400, off the top of RAM: 0x400000 - 0x1F400 =
    // 0x3E0C00, and 0x80000 - 0x1F400 = 0x60C00.
    static constexpr std::array cases = {mem_case{0x400000, 0x3E0C00, 0x3E}, mem_case{0x80000, 0x60C00, 0x06}};
    for (const auto& c : cases) {
        build(c.ram);
        chipmem_size = c.ram;
        // A nonzero start value shows that init_mem really writes this register. It becomes 0 and
        // not the 0x0C of the address; the full base is kept in load_base.
        shifter.base_mid = 0x77;
        init_mem();
        EXPECT_EQ(linea_screen_base(), c.base);
        // The top of free memory, the physical top of RAM and the screen address all get the same
        // value, so TOS sees its memory end where the reserved screen begins.
        for (uint32_t a : {0x436u, 0x42Eu, 0x44Eu}) EXPECT_EQ(get_long(a), c.base) << std::hex << a;
        EXPECT_EQ(shifter.base_high, c.high);
        EXPECT_EQ(shifter.base_mid, 0);
        EXPECT_EQ(load_base, c.base);
    }
}

} // namespace
