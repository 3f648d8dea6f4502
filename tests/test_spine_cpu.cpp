// Processor state: status register, stack swap, exception frames, set-PC checks, reset, indexed EA.
#include <array>
#include <vector>

#include "core/dispatch.h"
#include "spine_rig.h"

using namespace spine_test;

namespace {

uint32_t& A7() { return regs.registers[15]; }

struct CpuTest : machine {
    void SetUp() override { build(); }
    // Every vector n points at 0x4000 + 4n, so the vector taken can be read from the PC.
    void vectors_at_4000() {
        for (uint32_t n = 0; n < 256; ++n) chipmem_lput2(4 * n, 0x4000 + 4 * n);
    }
};

TEST_F(CpuTest, StatusRegisterRoundTripDropsUnusedBits) {
    struct sr_case {
        uint16_t in, out;
    };
    static constexpr std::array cases = {
        sr_case{0xFFFF, 0xF71F}, sr_case{0x2700, 0x2700}, sr_case{0x271F, 0x271F},
        sr_case{0x08E0, 0x0000}, sr_case{0xA315, 0xA315}, sr_case{0x5000, 0x5000},
    };
    for (const auto& c : cases) {
        regs.supervisor = 1;
        regs.sr = c.in;
        MakeFromSR();
        MakeSR();
        EXPECT_EQ(regs.sr, c.out) << std::hex << c.in;
        EXPECT_EQ(regs.intmask, (c.out >> 8) & 7);
    }
}

TEST_F(CpuTest, SupervisorChangesSwapTheStackPointers) {
    A7() = 0x8000;
    regs.usp = 0x4000;
    regs.sr = 0x0000; // to user mode
    MakeFromSR();
    EXPECT_EQ(A7(), 0x4000u);
    EXPECT_EQ(regs.isp, 0x8000u);
    regs.sr = 0x0000; // user to user: nothing moves
    MakeFromSR();
    EXPECT_EQ(A7(), 0x4000u);
    vectors_at_4000();
    Exception(32, 0); // TRAP #0 from user mode enters supervisor mode on the ISP
    EXPECT_EQ(regs.usp, 0x4000u);
    EXPECT_EQ(A7(), 0x8000u - 6);
    EXPECT_EQ(regs.supervisor, 1);
    const uint32_t sp = A7();
    Exception(33, 0); // from supervisor mode: no swap
    EXPECT_EQ(A7(), sp - 6);
    EXPECT_EQ(regs.usp, 0x4000u);
}

TEST_F(CpuTest, TraceBitsArmAndCancelTheFlagHandling) {
    regs.special_flags = SPCFLAG_TRACE;
    regs.sr = 0xA700;
    MakeFromSR();
    EXPECT_TRUE(regs.special_flags & SPCFLAG_DOTRACE);
    regs.sr = 0x2700;
    MakeFromSR();
    EXPECT_EQ(regs.special_flags & (SPCFLAG_DOTRACE | SPCFLAG_TRACE), 0u);
    EXPECT_EQ(needtocheckint, 1);
}

// The 14-byte group-0 frame, read byte by byte from the new stack pointer.
TEST_F(CpuTest, BusErrorFrameByteByByte) {
    vectors_at_4000();
    put_word(0x1000, 0x4E71);
    regs.insn_ptr += 2; // the handler has stepped past its opcode: the stacked PC is 0x1002
    put_word(0x1002, 0xABCD);
    regflags.zero = 1;
    regs.intmask = 3;
    Exception(2, 0x00123457);
    static constexpr std::array<uint8_t, 14> frame = {0x23, 0x04, 0x00, 0x12, 0x34, 0x57, 0xAB,
                                                      0xCD, 0x23, 0x04, 0x00, 0x00, 0x10, 0x02};
    ASSERT_EQ(A7(), 0x8000u - 14);
    for (uint32_t i = 0; i < frame.size(); ++i) EXPECT_EQ(get_byte(A7() + i), frame[i]) << i;
    EXPECT_EQ(m68k_getpc(), 0x4008u);
    EXPECT_TRUE(regs.special_flags & SPCFLAG_BUSERR);
    EXPECT_EQ(busAddressErrPC, 0x4008u);
}

TEST_F(CpuTest, AddressErrorFrameUsesTheStoredValues) {
    vectors_at_4000();
    last_fault_for_exception_3 = 0x00001235;
    last_op_for_exception_3 = 0x6001;
    last_addr_for_exception_3 = 0x00001234;
    Exception(3, 0);
    static constexpr std::array<uint8_t, 14> frame = {0x27, 0x00, 0x00, 0x00, 0x12, 0x35, 0x60,
                                                      0x01, 0x27, 0x00, 0x00, 0x00, 0x12, 0x34};
    for (uint32_t i = 0; i < frame.size(); ++i) EXPECT_EQ(get_byte(A7() + i), frame[i]) << i;
    EXPECT_EQ(busAddressErrPC, 0x400Cu);
}

TEST_F(CpuTest, VectorTopByteKeptUpTo23CutAbove) {
    chipmem_lput2(4 * 4, 0xAB001000);
    chipmem_lput2(4 * 32, 0xAB001000);
    Exception(4, 0);
    EXPECT_EQ(regs.pc, 0xAB001000u);
    Exception(32, 0);
    EXPECT_EQ(regs.pc, 0x001000u);
}

struct setpc_case {
    uint32_t target;
    const char* line; // console output, "" for none
    uint32_t pc; // the PC afterwards
};

TEST_F(CpuTest, SetPcChecksWithTos14) {
    static constexpr std::array cases = {
        setpc_case{0x000801, "", 0x000800},
        setpc_case{0x01FA0010, "", 0x01FA0010},
        setpc_case{0xFC0100, "", 0xFC0100},
        setpc_case{0x100000, "SetPC with null pointer, reseting \n", 0xFC0000},
        setpc_case{0xFF8000, "SetPC with null pointer, reseting \n", 0xFC0000},
    };
    for (const auto& c : cases) {
        regs.registers[0] = 0x55;
        put_byte(0x800, 0x77);
        testing::internal::CaptureStdout();
        m68k_setpc(c.target);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << std::hex << c.target;
        EXPECT_EQ(regs.pc, c.pc) << std::hex << c.target;
        const bool reset = *c.line != 0;
        EXPECT_EQ(get_byte(0x800), reset ? 0u : 0x77u) << "RAM cleared on a reset";
        EXPECT_EQ(regs.registers[0], 0x55u) << "a reset keeps D0";
        if (reset) {
            EXPECT_EQ(A7(), 0xF000u);
        }
    }
}

// A ROM that jumps nowhere right after each reset stops the program with one message instead of
// resetting on forever; resets with real work between them go on.
TEST_F(CpuTest, ResetStormStopsWithOneMessage) {
    struct storm_case {
        const char* what;
        std::vector<uint8_t> code;
        bool stops;
    };
    const std::array cases = {
        storm_case{"jump nowhere at once", {0x4E, 0xF9, 0x00, 0x10, 0x00, 0x00}, true},
        // move.w #300,d0; dbra d0,*; then the same jump: some 3000 cycles between resets
        storm_case{"jump nowhere after a while",
                   {0x30, 0x3C, 0x01, 0x2C, 0x51, 0xC8, 0xFF, 0xFE, 0x4E, 0xF9, 0x00, 0x10, 0x00, 0x00},
                   false},
    };
    install_handler_list(4);
    for (const auto& c : cases) {
        std::copy(c.code.begin(), c.code.end(), tosmemory + 4); // after the version bytes
        tosmemory[0] = 0x60; // bra.s to offset 4
        tosmemory[1] = 0x02;
        static int frames_seen;
        frames_seen = 0;
        frame_end_hook = [] {
            if (++frames_seen >= 3) bQuitProgram = 1;
        };
        bQuitProgram = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        m68k_go(1);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        frame_end_hook = nullptr;
        bQuitProgram = 0;
        const std::string stop = "The TOS image does not start: the machine resets again at once. Stopped.\n";
        size_t resets = 0;
        for (size_t at = out.find("SetPC with null pointer"); at != std::string::npos;
             at = out.find("SetPC with null pointer", at + 1))
            ++resets;
        if (c.stops) {
            EXPECT_EQ(frames_seen, 0) << c.what << ": stopped within the first frame";
            EXPECT_EQ(out.find(stop), out.rfind(stop)) << c.what << ": one message";
            EXPECT_NE(out.find(stop), std::string::npos) << c.what;
            EXPECT_LE(resets, 100u) << c.what;
            EXPECT_NE(err.find("The TOS image does not start"), std::string::npos) << c.what << ": " << err;
        } else {
            EXPECT_EQ(frames_seen, 3) << c.what;
            EXPECT_EQ(out.find(stop), std::string::npos) << c.what;
            EXPECT_GT(resets, 100u) << c.what;
        }
    }
}

TEST_F(CpuTest, SetPcRangeChecksOnPagesWithHostMemory) {
    // 4 MB of host RAM with only 1 MB announced: page 0x20 has host memory but lies in the void.
    ASSERT_TRUE(map_ram(0x400000));
    chipmem_size = 0x100000;
    testing::internal::CaptureStdout();
    m68k_setpc(0x200000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SetPC invalid PC in void area, reseting \n");
    EXPECT_EQ(regs.pc, 0xFC0000u);

    ASSERT_EQ(load_tosstart((dir.path / "tos.img").string()), 1);
    write_file(dir.path / "tos206.img", make_rom(2, 6, 0x40000));
    ASSERT_EQ(load_tosstart((dir.path / "tos206.img").string()), 1);
    testing::internal::CaptureStdout();
    m68k_setpc(0x200000); // above 1.4 the same reset is silent
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(regs.pc, 0xE00000u);
}

TEST_F(CpuTest, ResetKeepsDataRegistersAndSetsTheStack) {
    for (int i = 0; i < 15; ++i) regs.registers[i] = 0x100u + uint32_t(i);
    regs.special_flags = SPCFLAG_STOP | SPCFLAG_TRACE;
    regs.vbr = 0x400;
    chipmem_lput2(0, 0x12345678);
    m68k_reset();
    for (int i = 0; i < 15; ++i) EXPECT_EQ(regs.registers[i], 0x100u + uint32_t(i));
    EXPECT_EQ(A7(), 0xF000u);
    EXPECT_EQ(m68k_getpc(), 0xFC0000u);
    EXPECT_EQ(regs.sr, 0x2700);
    EXPECT_EQ(regs.vbr, 0u);
    EXPECT_EQ(regs.special_flags, 0u);
    EXPECT_EQ(regs.prefetch[0], 0x60);
    EXPECT_EQ(regs.prefetch[1], 0xFE);
}

TEST_F(CpuTest, DoubleFaultWhileStackingResetsOnce) {
    A7() = 0xFC0100; // supervisor stack in ROM: the first frame write is a bus error
    const uint32_t before = exception_double_faults();
    testing::internal::CaptureStdout();
    Exception(4, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(exception_double_faults(), before + 1);
    EXPECT_EQ(out, "Bus error @ Long Put Tos = fc00fc\n"
                   "Double bus fault while stacking an exception, reseting \n");
    EXPECT_EQ(m68k_getpc(), 0xFC0000u);
    EXPECT_EQ(A7(), 0xF000u);
}

TEST_F(CpuTest, IndexedEffectiveAddress) {
    struct ea_case {
        uint32_t base, ext, expect;
    };
    regs.registers[0] = 0x00018000; // D0
    regs.registers[9] = 0x00000010; // A1
    static constexpr std::array cases = {
        ea_case{0x1000, 0x00FE, 0x1000u - 2 - 0x8000}, // D0.W, sign-extended word index
        ea_case{0x1000, 0x08FE, 0x1000u - 2 + 0x18000}, // D0.L
        ea_case{0x1000, 0x9006, 0x1016}, // A1.W + 6
        ea_case{0xFFFFFFF0, 0x9820, 0x20}, // A1.L + 0x20 wraps in 32 bits
        ea_case{0x1000, 0x0E02, 0x1000u + 2 + 0x18000}, // scale bits ignored at this level
    };
    for (const auto& c : cases) EXPECT_EQ(get_disp_ea_000(c.base, c.ext), c.expect) << std::hex << c.ext;
}

} // namespace
