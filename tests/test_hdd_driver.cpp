// The built-in hard-disk driver run on the processor: its cartridge init installs the BIOS
// vectors and drive bits from the port's words, and its Getbpb, Rwabs and Mediach entries serve
// drives C and D through the port and pass every other drive on to the vectors they replaced.
// The driver's code is position-independent, so it runs from RAM at 0x100000 here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hdd_driver_image.h"

#include "chips/fdc.h"
#include "chips/floppy.h"
#include "chips/hdd.h"
#include "core/linea.h"
#include "core/memory.h"
#include "core/tos.h"
#include "host/paths.h"
#include "host/prefs.h"
#include "tests/rig.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t DRIVER = 0x100000, RET = 0x7000, OLD = 0x7100, LINEA = 0x7200, BUF = 0x20000;

struct HddDriver : ::testing::Test {
    fs::path dir;

    void SetUp() override {
        if (!rig::have_assembler()) GTEST_SKIP() << "needs m68k-linux-gnu-as";
        rig::reset();
        for (uint32_t p = 0xFF; p < 0x10000; p += 0x100) mem_banks[p] = &hardmem_bank; // the port
        // The image as the cartridge loader leaves it: the 40 bytes after the header moved to 0.
        rig::load(DRIVER, std::vector<uint8_t>(std::begin(hdd_driver_image), std::end(hdd_driver_image)));
        for (uint32_t i = 0; i < 40; ++i) rig::poke_byte(DRIVER + i, hdd_driver_image[28 + i]);
        // The vectors the driver replaces: D0 = 0x77 and return. Line-A init: base 0x4000.
        rig::load_words(OLD, {0x7077, 0x4E75});
        for (uint32_t v : {0x472u, 0x476u, 0x47Eu}) rig::poke_long(v, OLD);
        rig::load_words(LINEA, {0x203C, 0x0000, 0x4000, 0x2040, 0x54AF, 0x0002, 0x4E73});
        rig::poke_long(0x28, LINEA);
        rig::poke_word(RET, 0x4E71);
        char tmpl[] = "/tmp/vintarium-driver-XXXXXX";
        dir = mkdtemp(tmpl);
        set_app_dir(dir);
        tos = 26, emutos = 0, EnableHD = 1, drive_bits = 0, abase = 0;
    }
    void TearDown() override {
        close_hdd();
        abase = 0, tos = 0;
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    // An image whose bytes tell their place, with the new image's boot sector in sector 0.
    static uint8_t at(size_t i) { return uint8_t(i / 512 + i % 7); }
    void image(const char* name, uint32_t sectors) {
        std::vector<char> v(size_t(sectors) * 512);
        for (size_t i = 0; i < v.size(); ++i) v[i] = char(at(i));
        proto();
        std::copy(bufferdma, bufferdma + 512, v.begin());
        std::ofstream(dir / name, std::ios::binary).write(v.data(), std::streamsize(v.size()));
    }
    // Calls the routine at `addr` with the words and longs of `frame` pushed as the BIOS does
    // (the first argument at A7 + 4), and returns D0. The frame must be left as it was.
    static uint32_t call(uint32_t addr, const std::vector<uint16_t>& frame) {
        const uint32_t sp = rig::ssp - 64;
        for (size_t i = 0; i < frame.size(); ++i) rig::poke_word(sp + 4 + 2 * uint32_t(i), frame[i]);
        rig::poke_long(sp, RET);
        regs.registers[15] = sp;
        regs.registers[0] = 0xDEADBEEF;
        rig::set_pc(addr);
        rig::run_until(RET, 10000);
        EXPECT_EQ(rig::pc(), RET) << "the routine returned";
        EXPECT_EQ(regs.registers[15], sp + 4) << "the stack is balanced";
        for (size_t i = 0; i < frame.size(); ++i)
            EXPECT_EQ(rig::peek_word(sp + 4 + 2 * uint32_t(i)), frame[i]) << "frame word " << i;
        return regs.registers[0];
    }
    static void init() {
        const uint32_t entry = DRIVER + (rig::peek_long(DRIVER + 8) & 0xFFFF);
        EXPECT_EQ(rig::peek_long(DRIVER), 0xABCDEF42u);
        EXPECT_EQ(rig::peek_byte(DRIVER + 8), 0x08u) << "runs before the disk boot";
        const uint32_t keep = regs.registers[3] = 0x33333333;
        call(entry, {});
        EXPECT_EQ(regs.registers[3], keep);
    }
    static std::vector<uint16_t> rwabs(uint16_t flag, uint16_t count, uint16_t sector, uint16_t dev,
                                       uint32_t lsector = 0) {
        return {flag, uint16_t(BUF >> 16),     uint16_t(BUF),    count, sector,
                dev,  uint16_t(lsector >> 16), uint16_t(lsector)};
    }
};

TEST_F(HddDriver, WithoutAFloppyItInstallsCAndBootsFromIt) {
    image("HDD-C.dmg", 200);
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_hdd(), 1);
    testing::internal::GetCapturedStdout();
    rig::poke_long(0x4C2, 3);
    init();
    EXPECT_EQ(abase, 0x4000u) << "request 1 reported the line-A base";
    EXPECT_EQ(rig::peek_long(0x4C2), 7u);
    EXPECT_EQ(rig::peek_word(0x446), 2u);
    const uint32_t bpb = rig::peek_long(0x472), rw = rig::peek_long(0x476), mediach = rig::peek_long(0x47E);
    for (uint32_t v : {bpb, rw, mediach}) EXPECT_EQ(v >> 16, DRIVER >> 16);

    // Rwabs of C:, with a 16-bit sector and with the long sector (sector word -1).
    struct rw_case {
        uint16_t sector;
        uint32_t lsector, expect_sector;
    };
    for (const auto& c : {rw_case{5, 0, 5}, rw_case{0xFFFF, 150, 150}, rw_case{0xFFFF, 199, 199}}) {
        EXPECT_EQ(call(rw, rwabs(0, 1, c.sector, 2, c.lsector)), 0u) << c.expect_sector;
        EXPECT_EQ(rig::peek_byte(BUF + 3), at(c.expect_sector * 512 + 3)) << c.expect_sector;
    }
    EXPECT_EQ(call(rw, rwabs(0, 1, 0xFFFF, 2, 0x10000)), 0xFFFFFFFFu) << "past what the port addresses";
    EXPECT_EQ(call(rw, rwabs(0, 1, 0, 0)), 0x77u) << "drive A: the old vector";
    EXPECT_EQ(call(rw, rwabs(0, 1, 0, 3)), 0x77u) << "no D: image";
    EXPECT_EQ(call(bpb, {2}), HDD_BPB_ADDR);
    EXPECT_EQ(call(bpb, {1}), 0x77u);
    EXPECT_EQ(call(mediach, {2}), 0u);
    EXPECT_EQ(call(mediach, {0}), 0x77u);
}

TEST_F(HddDriver, WithAFloppyTheDrivesAppearAtTheFirstDiskCall) {
    image("HDD-C.dmg", 200);
    image("HDD-D.dmg", 100);
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_hdd(), 1);
    testing::internal::GetCapturedStdout();
    drive_bits = 1;
    rig::poke_long(0x4C2, 3);
    rig::poke_word(0x446, 0);
    init();
    EXPECT_EQ(rig::peek_long(0x4C2), 3u);
    EXPECT_EQ(rig::peek_word(0x446), 0u) << "boots from A:";
    EXPECT_EQ(call(rig::peek_long(0x47E), {0}), 0x77u);
    EXPECT_EQ(rig::peek_long(0x4C2), 15u) << "C: and D:";
    EXPECT_EQ(call(rig::peek_long(0x476), rwabs(0, 1, 99, 3)), 0u);
    EXPECT_EQ(rig::peek_byte(BUF + 3), at(99 * 512 + 3));
}

TEST_F(HddDriver, WithoutAnImageOnlyTheLineABaseIsReported) {
    rig::poke_long(0x4C2, 3);
    init();
    EXPECT_EQ(abase, 0x4000u);
    EXPECT_EQ(rig::peek_long(0x4C2), 3u);
    for (uint32_t v : {0x472u, 0x476u, 0x47Eu}) EXPECT_EQ(rig::peek_long(v), OLD);
}

} // namespace
