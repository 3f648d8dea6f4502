// Floppy test fixtures made on the spot: plain images whose sectors hold their own number, boot
// sectors of a chosen geometry, MSA images (and ways to spoil them), gzip files, and a machine
// with RAM and empty drives.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chips/fdc.h"
#include "chips/floppy.h"
#include "chips/floppy_formats.h"
#include "chips/mfp.h"
#include "chips/psg.h"
#include "core/cpu.h"
#include "core/events.h"
#include "core/memory.h"
#include "host/platform/headless/headless.h"
#include "host/platform/platform.h"
#include "host/prefs.h"

namespace floppy_test {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// Sector k of an image (counted from 0 through the file): a big-endian word k, then k's low byte.
inline void fill_sector(uint8_t* p, uint32_t k) {
    p[0] = uint8_t(k >> 8);
    p[1] = uint8_t(k);
    for (int i = 2; i < 512; i++) p[i] = uint8_t(k);
}
inline uint32_t sector_number(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

inline bytes numbered_image(uint32_t size) {
    bytes img(size, 0);
    for (uint32_t k = 0; k * 512 + 512 <= size; k++) fill_sector(img.data() + k * 512, k);
    return img;
}

// A boot sector's geometry fields (little-endian words).
struct boot_geometry {
    uint16_t bps, nsect;
    uint8_t spc, spt, sides;
};
inline void put_boot(bytes& img, const boot_geometry& g) {
    auto w16 = [&](int off, uint16_t v) {
        img[off] = uint8_t(v);
        img[off + 1] = uint8_t(v >> 8);
    };
    std::fill(img.begin(), img.begin() + 512, 0);
    w16(0x0B, g.bps);
    img[0x0D] = g.spc;
    w16(0x0E, 1);
    img[0x10] = 2;
    w16(0x11, 112);
    w16(0x13, g.nsect);
    w16(0x16, 3);
    w16(0x18, g.spt);
    w16(0x1A, g.sides);
}

// An 80-track, 9-sector, 2-sided image whose boot sector says so, with a blank track 10.
inline bytes dd_image() {
    bytes img = numbered_image(737280);
    put_boot(img, {512, 1440, 2, 9, 2});
    std::fill(img.begin() + 10 * 9216, img.begin() + 11 * 9216, 0);
    return img;
}

inline void write_file(const fs::path& p, const bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
inline bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_gz(const fs::path& p, const bytes& b) {
    gzFile z = gzopen(p.c_str(), "wb");
    ASSERT_NE(z, nullptr);
    if (!b.empty()) {
        ASSERT_EQ(gzwrite(z, b.data(), unsigned(b.size())), int(b.size()));
    }
    ASSERT_EQ(gzclose(z), Z_OK);
}
inline bytes gunzip(const fs::path& p) {
    bytes out;
    EXPECT_TRUE(gz_unpack_file(p.string(), out));
    return out;
}

// MSA file of a plain image: tracks first..last, each side packed when that is shorter.
inline bytes make_msa(const bytes& plain, uint32_t spt, uint32_t sides, uint32_t first = 0) {
    msa_header h{spt, sides, first, 0};
    bytes out;
    EXPECT_TRUE(msa_encode(plain, h, out));
    return out;
}

// RAM, the I/O bank elsewhere, empty drives, registers at rest, drive A on side 0 selected.
struct floppy_machine : ::testing::Test {
    struct dir_guard {
        fs::path path;
        dir_guard() {
            std::string t = (fs::temp_directory_path() / "vintarium-fdtest-XXXXXX").string();
            path = mkdtemp(t.data());
        }
        ~dir_guard() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } tmp;

    static constexpr uint32_t RAM = 0x80000;

    void SetUp() override {
        map_all_io();
        ASSERT_TRUE(map_ram(RAM));
        rem_drive('A');
        rem_drive('B');
        fdc_reset();
        disk[0] = disk[1] = {};
        snd_porta = 0x04 | 0x01; // drive A, side 0
        mfp = {};
        mfp.gpip = 0xFF;
        slowfdc = 1;
        WPD = 0;
        betterbus = 0;
        cycles = 0;
        pending_event = EVENT_NEVER;
        plat::set_confirm_answer(1);
    }
    void TearDown() override {
        rem_drive('A');
        rem_drive('B');
        plat::set_confirm_answer(1);
    }

    fs::path put(const std::string& name, const bytes& b) {
        const fs::path p = tmp.path / name;
        write_file(p, b);
        return p;
    }
    // Inserts and reports whether alert 7 was shown.
    int insert(char letter, const fs::path& p, bool* alerted = nullptr) {
        ::testing::internal::CaptureStderr();
        const int r = add_drive(letter, p.string());
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (alerted) *alerted = err.find("This floppy image cannot be inserted.") != std::string::npos;
        return r;
    }

    // Drives the controller through its registers, as a program does.
    void set_address(uint32_t a) {
        DMA_PutB(0xFF8609, a >> 16);
        DMA_PutB(0xFF860B, a >> 8);
        DMA_PutB(0xFF860D, a);
    }
    void put_reg(uint32_t mode, uint32_t v) {
        DMA_PutW(0xFF8606, mode);
        DMA_PutW(0xFF8604, v);
    }
    uint32_t status() {
        DMA_PutW(0xFF8606, 0x80);
        return DMA_GetW(0xFF8604);
    }
    // A sector command: count, sector, then the command (mode 0x90 count, 0x84 sector, 0x80 command;
    // 0x100 is the write direction bit of the real chip, which has no effect here).
    void sector_command(uint32_t cmd, uint32_t sector, uint32_t count, uint32_t addr) {
        set_address(addr);
        put_reg(0x90, count);
        put_reg(0x84, sector);
        put_reg(0x80, cmd);
    }
};

} // namespace floppy_test
