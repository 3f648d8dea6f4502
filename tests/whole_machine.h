// The whole machine as the program runs it (start-up, the real main loop, its scheduler and the
// headless host), in a private application folder with fixed settings and fixed host clocks, so
// that two runs of the same image do exactly the same. Used by the digest test and benchmarks.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chips/rtc.h"
#include "chips/shifter.h"
#include "core/cpu.h"
#include "core/events.h"
#include "core/ext.h"
#include "core/startup.h"
#include "host/paths.h"
#include "host/platform/platform.h"
#include "host/prefs.h"

namespace whole_machine {

namespace fs = std::filesystem;

inline std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ROM of tests/m68k/machine/crc_rom.s carrying `program` (a binary linked at 0x1000), or idling
// in STOP when `idle` is set. The program's final "BRA.S *" becomes a branch back to its start, so
// it runs again and again. Empty when the 68000 programs are not built.
inline std::vector<uint8_t> program_rom(bool idle) {
    std::vector<uint8_t> rom = read_bytes(fs::path(M68K_BIN_DIR) / "crc_rom.bin");
    std::vector<uint8_t> prog = read_bytes(fs::path(M68K_BIN_DIR) / "crc32.bin");
    if (rom.size() != 0x100 || prog.size() < 2) return {};
    if (prog.size() & 1) prog.push_back(0);
    for (size_t i = 0; i + 1 < prog.size(); i += 2)
        if (prog[i] == 0x60 && prog[i + 1] == 0xFE) {
            prog[i + 1] = uint8_t(-int(i + 2));
            break;
        }
    const size_t words = prog.size() / 2 - 1;
    rom[0xFD] = idle ? 1 : 0;
    rom[0xFE] = uint8_t(words >> 8);
    rom[0xFF] = uint8_t(words);
    rom.insert(rom.end(), prog.begin(), prog.end());
    rom.resize(0x30000, 0);
    return rom;
}

inline uint64_t fake_us_now = 0;
inline uint32_t fake_ticks_now = 0;
inline uint64_t fake_us() { return fake_us_now += 20000; }
inline void fake_sleep(uint32_t) {}
inline uint32_t fake_ticks() { return ++fake_ticks_now; }
inline host_date fixed_date() { return {2026, 6, 1, 12, 0, 0, 0}; }

// A scratch application folder holding only "tos.img", and a configuration folder of its own.
struct folder {
    fs::path dir;
    explicit folder(const std::vector<uint8_t>& tos) {
        char tmpl[] = "/tmp/vintarium-machine-XXXXXX";
        dir = mkdtemp(tmpl);
        std::ofstream(dir / "tos.img", std::ios::binary)
            .write(reinterpret_cast<const char*>(tos.data()), std::streamsize(tos.size()));
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    ~folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Starts the machine on the TOS image in `f` with the given video mode and runs it until
// `on_frame_end` sets bQuitProgram; `before_go`, when given, runs between start-up and the loop. Sound, hard disk,
// Blitter and autosave are off, the 4 MB machine runs at maximum speed, the pacing clock and the clock chips read
// fixed times.
inline void run(const folder& f, int video_mode, void (*on_frame_end)(), void (*before_go)() = nullptr) {
    plat::init(false, 0, nullptr);
    set_app_dir(f.dir);
    defpref();
    vmode = video_mode;
    nsound = sound = 0;
    maxspeed = 1;
    EnableHD = 0;
    Blitter = 0;
    autosave = 0;
    mem14mb = 0;
    slowfdc = 1;
    betterbus = 1;
    cycles_per_instruction = 8;
    fake_us_now = 0;
    fake_ticks_now = 0;
    newtick = ev = deltatick = 0;
    newfps = oldfps = 0;
    // A machine reset keeps the registers and the screen base as they were: start from what a
    // fresh program has, so that runs in one process do the same.
    regs = cpu_state{};
    regflags = flag_state{};
    shifter.base_high = shifter.base_mid = 0;
    load_base = video_base = 0;
    pacing_clock = {fake_us, fake_sleep, fake_ticks};
    set_host_clock(fixed_date);
    custom_init();
    if (before_go) before_go();
    bQuitProgram = 0;
    frame_end_hook = on_frame_end;
    m68k_go(1);
    frame_end_hook = nullptr;
    set_host_clock(nullptr);
    use_host_clock();
    plat::shutdown();
}

} // namespace whole_machine
