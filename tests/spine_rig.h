// A small machine for the core's tests: RAM, a TOS image of our own in the ROM bank, the
// cartridge area, and a temporary application folder.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/ext.h"
#include "core/events.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/tos.h"
#include "host/paths.h"
#include "host/prefs.h"

namespace spine_test {

namespace fs = std::filesystem;

// A TOS image: version bytes at offsets 2 and 3, "BRA.S *" at the start, `size` bytes in all.
inline std::vector<uint8_t> make_rom(uint8_t major, uint8_t minor, size_t size = 0x30000, bool emu = false) {
    std::vector<uint8_t> rom(size, 0);
    if (size >= 4) {
        rom[0] = 0x60;
        rom[1] = 0xFE;
        rom[2] = major;
        rom[3] = minor;
    }
    if (emu && size > 44) rom[44] = 'E';
    return rom;
}

inline void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `command` in the shell; returns what it printed on either stream and sets `status` to its
// exit status (-1 when it did not exit).
inline std::string run_command(const std::string& command, int& status) {
    std::string out;
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// A fresh temporary folder, removed with the object.
struct temp_dir {
    fs::path path;
    temp_dir() {
        std::string t = (fs::temp_directory_path() / "vintarium-test-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~temp_dir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Builds the map for `ram` bytes of RAM and a TOS of the given version, in supervisor mode with
// the stack at 0x8000 and every opcode that the test installs in cpufunctbl.
struct machine : ::testing::Test {
    temp_dir dir;

    void build(uint32_t ram = 0x100000, uint8_t major = 1, uint8_t minor = 4) {
        set_app_dir(dir.path);
        betterbus = 1;
        maxspeed = 1;
        map_all_io();
        ASSERT_TRUE(map_ram(ram));
        ASSERT_TRUE(map_cartridge());
        const auto rom = dir.path / "tos.img";
        write_file(rom, make_rom(major, minor, (10 * major + minor) > 14 ? 0x40000 : 0x30000));
        ASSERT_EQ(load_tosstart(rom.string()), 1);
        regs = cpu_state{};
        regflags = flag_state{};
        regs.supervisor = 1;
        regs.intmask = 7;
        regs.registers[15] = 0x8000;
        m68k_setpc(0x1000);
        cycles = 0;
        raster = 1;
        nextraster = 512;
        next();
    }
};

} // namespace spine_test
