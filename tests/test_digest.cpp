// Whole-machine digests at chosen frame ends: EmuTOS booting to its desktop and the CRC program
// on the real main loop. Each digest covers RAM, the registers, the status register, the program
// counter, the special flags, `cycles`, and the frame and cycle position of every RTE, so any
// change in what the machine does or when it does it changes the digests. Speed work must keep
// them equal; they are re-recorded only when the machine is meant to behave differently.
#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/memory.h"
#include "tests/whole_machine.h"

namespace {

namespace host_crc32 {
#include "tests/m68k/c/crc32.c"
}

namespace fs = std::filesystem;

struct Mark {
    int frame;
    uint64_t digest;
};

uint64_t mix(uint64_t h, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}
uint64_t mix32(uint64_t h, uint32_t v) { return mix(h, &v, sizeof v); }

constexpr uint64_t FNV_START = 0xCBF29CE484222325ull;
uint64_t rte_trace = FNV_START;
opcode_handler real_rte = nullptr;

uint32_t traced_rte(uint32_t opcode) {
    rte_trace = mix32(mix32(rte_trace, uint32_t(frames)), uint32_t(cycles));
    return real_rte(opcode);
}

void trace_rte() {
    rte_trace = FNV_START;
    real_rte = cpufunctbl[0x4E73];
    cpufunctbl[0x4E73] = traced_rte;
}

uint64_t machine_digest() {
    uint64_t h = mix(FNV_START, chipmemory, chipmem_size);
    for (uint32_t r : regs.registers) h = mix32(h, r);
    const uint32_t sr = (uint32_t(regs.trace1) << 15) | (uint32_t(regs.supervisor) << 13) |
                        (uint32_t(regs.intmask & 7) << 8) | (regflags.extend << 4) | (regflags.negative << 3) |
                        (regflags.zero << 2) | (regflags.overflow << 1) | regflags.carry;
    for (uint32_t v : {regs.usp, regs.isp, sr, m68k_getpc(), regs.special_flags, uint32_t(regs.stop_state),
                       uint32_t(cycles), uint32_t(frames)})
        h = mix32(h, v);
    return mix(h, &rte_trace, sizeof rte_trace);
}

// Frame ends at which the digests are taken; the last one ends the run.
const std::vector<int>* wanted = nullptr;
std::vector<Mark> taken;
int frames_run = 0;

void take_marks() {
    ++frames_run;
    for (int f : *wanted)
        if (f == frames_run) taken.push_back({f, machine_digest()});
    if (frames_run >= wanted->back()) bQuitProgram = 1;
}

std::vector<Mark> run_marks(const std::vector<uint8_t>& tos, int video_mode, const std::vector<int>& at) {
    wanted = &at;
    taken.clear();
    frames_run = 0;
    whole_machine::folder f(tos);
    whole_machine::run(f, video_mode, take_marks, trace_rte);
    cpufunctbl[0x4E73] = real_rte;
    return taken;
}

void expect_marks(const std::vector<Mark>& got, const std::vector<Mark>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "{%d, 0x%016" PRIx64 "ull}", got[i].frame, got[i].digest);
        EXPECT_EQ(got[i].digest, want[i].digest) << "frame " << want[i].frame << ": now " << line;
    }
}

TEST(Digest, EmuTosBootOf1500Frames) {
    const fs::path rom = fs::path(VINTARIUM_SHARED_DIR) / "roms" / "etos256us.img";
    if (!fs::exists(rom)) GTEST_SKIP() << "EmuTOS image not found at " << rom;
    static const std::vector<Mark> want = {
        {50, 0x24198e979a6dd225ull},   {200, 0xd101d107d1a33840ull},  {500, 0xf4b97946a4599acfull},
        {1000, 0x3fbf98b801836bb1ull}, {1500, 0xf2906aae2711f09full},
    };
    std::vector<int> at;
    for (const Mark& m : want) at.push_back(m.frame);
    expect_marks(run_marks(whole_machine::read_bytes(rom), 0, at), want);
}

TEST(Digest, CrcProgramOnTheMainLoop) {
    const std::vector<uint8_t> tos = whole_machine::program_rom(false);
    if (tos.empty()) GTEST_SKIP() << "68000 programs not built (m68k-linux-gnu-gcc missing)";
    static const std::vector<Mark> want = {
        {1, 0x3a4ff5b28c92bcfaull},
        {20, 0x9889fc09d40ef137ull},
        {100, 0xf1253dd53132b2acull},
        {300, 0x4704f213b83bafa0ull},
    };
    std::vector<int> at;
    for (const Mark& m : want) at.push_back(m.frame);
    expect_marks(run_marks(tos, 0, at), want);
    EXPECT_EQ(do_get_mem_long(chipmemory + 0x604), 0x600DF00Du) << "the program never finished";
    EXPECT_EQ(do_get_mem_long(chipmemory + 0x600), host_crc32::program_main()) << "wrong CRC";
    EXPECT_GE(do_get_mem_long(chipmemory + 0x700), 299u) << "vertical-blank interrupts not taken";
}

} // namespace
