// The disassembler (a golden table whose bytes the cross assembler makes), the register dump byte
// for byte, readhex, and debugger visits with commands from standard input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "chips/mfp.h"
#include "chips/shifter.h"
#include "core/debugger.h"
#include "core/events.h"
#include "core/table68k.h"
#include "core/freeze.h"
#include "host/prefs.h"
#include "rig.h"

namespace {

// Takes a plain function pointer, so debug and dump can be passed directly, but a lambda only if
// it captures nothing.
std::string captured(void (*f)()) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// m68k_disasm stores here the address after the instruction it printed; the golden table compares
// it with each row's next.
uint32_t disasm_next = 0;
std::string disasm_1000() {
    testing::internal::CaptureStdout();
    m68k_disasm(0x1000, &disasm_next, 1);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Registers the effective addresses below are computed from.
void known_registers() {
    // registers[0] to [7] are D0 to D7 and [8] to [15] are A0 to A7.
    regs.registers[8] = 0x2000; // A0
    regs.registers[9] = 0x3000; // A1
    // The word and long readings differ, so a wrong index size changes the address: 4(A0,D1.W) is
    // 0x2000 - 16 + 4 = 0x1ff4, while D1.L*4 + 256 on A0 is 0x2000 + 0x7ffc0 + 0x100 = 0x820c0.
    regs.registers[1] = 0x0001FFF0; // D1: -16 as a word
    regflags = flag_state{};
    // C and V stay clear. LS and LE are then true through Z, CC through the clear C, and LT
    // because N differs from V.
    regflags.zero = 1;
    regflags.negative = 1;
}

// One row: an instruction, the text expected for it and the address that follows it. The registers
// and flags behind the computed addresses and the TRUE or FALSE marks come from known_registers.
struct golden {
    const char* source; // assembled at 0x1000
    const char* text; // the line after the address and the five words
    uint32_t next;
};

// Rows given as .short spell out the opcode and extension words themselves. PC-relative sums start
// at 0x1002, the first extension word: 16(PC) gives 0x1012. Branch displacements count from there
// too: BEQ.W to 0x1040 holds 0x3e. The Scc rows print 0x1002, the address of the next instruction,
// with the truth of their condition.
constexpr std::array<golden, 46> golden_rows = {{
    // Modes 0-4.
    {"move.w %d1,%d2", "MOVE.W D1,D2", 0x1002},
    {"movea.l %a1,%a2", "MOVEA.L A1,A2", 0x1002},
    {"move.b (%a0)+,-(%a1)", "MOVE.B (A0)+,-(A1)", 0x1002},
    {"move.l (%a0),%d0", "MOVE.L (A0),D0", 0x1002},
    // Mode 5, positive and negative displacements.
    {"move.w 8(%a0),%d1", "MOVE.W (A0,$0008) == $00002008,D1", 0x1004},
    {"move.w -4(%a1),%d1", "MOVE.W (A1,$fffc) == $00002ffc,D1", 0x1004},
    // Mode 6, brief: a word index is sign-extended, a negative displacement prints eight digits.
    {"move.w 4(%a0,%d1.w),%d0", "MOVE.W (A0, D1.W*1, $04) == $00001ff4,D0", 0x1004},
    {"move.w -2(%a0,%a1.l),%d0", "MOVE.W (A0, A1.L*1, $fffffffe) == $00004ffe,D0", 0x1004},
    // Mode 6, full: word base displacement with a scaled long index; memory indirect with the
    // base suppressed, long base and word outer displacements, post-indexed; pre-indexed with the
    // index suppressed and a long outer displacement.
    {".short 0x45f0,0x1d20,0x0100", "LEA.L (A0, D1.L*4+256)+0 == $000820c0,A2", 0x1006},
    {".short 0x45f0,0x11b6,0x0000,0x3000,0xfff8", "LEA.L (D1.W*1+12288)+-8 == $00003fe8,A2", 0x100A},
    {".short 0x45f0,0x1153,0x0000,0x0010", "LEA.L (A0, D1.W*1+0)+16 == $00005010,A2", 0x1008},
    // Modes 7 and 8.
    {"move.w 0x1234.w,%d0", "MOVE.W $00001234,D0", 0x1004},
    {"move.w 0xffff8000.w,%d0", "MOVE.W $ffff8000,D0", 0x1004},
    {"move.l 0x12345678,%d0", "MOVE.L $12345678,D0", 0x1006},
    // Modes 9 and 10 (brief and full): the base is the extension word's address.
    {"move.w 16(%pc),%d0", "MOVE.W (PC,$0010) == $00001012,D0", 0x1004},
    {"move.w 6(%pc,%d1.w),%d0", "MOVE.W (PC, D1.W*1, $06) == $00000ff8,D0", 0x1004},
    {".short 0x303b,0x1d20,0x0100", "MOVE.W (PC, D1.L*4+256)+0 == $000810c2,D0", 0x1006},
    // Mode 11 in each size.
    {"move.b #0x12,%d0", "MOVE.B #$12,D0", 0x1004},
    {"move.w #0x1234,%d0", "MOVE.W #$1234,D0", 0x1004},
    {"move.l #0x12345678,%d0", "MOVE.L #$12345678,D0", 0x1006},
    // Modes 13, 14 (BSR.L, a 68020 form the 68000 list accepts) and 15 (MOVEQ and ADDQ, which the
    // table names MOVE and ADD).
    {"btst #3,%d0", "BTST.L #$0003,D0", 0x1004},
    {".short 0x61ff,0x0000,0x0100", "BSR.L #$00000100 == 00001102", 0x1006},
    {"moveq #-1,%d0", "MOVE.L #$ffffffff,D0", 0x1002},
    {"addq.w #8,%d1", "ADD.W #$00000008,D1", 0x1002},
    // Branch targets: Bcc with the condition's truth (Z and N set), BSR without.
    {"beq.w .+0x40", "BEQ.W #$003e == 00001040 (TRUE)", 0x1004},
    {"bne.s .-4", "BNE.B #$fffffffa == 00000ffc (FALSE)", 0x1002},
    {"bsr.s .+0x10", "BSR.B #$0000000e == 00001010", 0x1002},
    {"bsr.w .+0x200", "BSR.W #$01fe == 00001200", 0x1004},
    {"dbra %d0,.", "DBF .W D0,#$fffe == 00001000 (FALSE)", 0x1004},
    // The sixteen condition names, with Z and N set.
    {"st %d0", "ST .B D0 == 00001002 (TRUE)", 0x1002},
    {"sf %d0", "SF .B D0 == 00001002 (FALSE)", 0x1002},
    {"shi %d0", "SHI.B D0 == 00001002 (FALSE)", 0x1002},
    {"sls %d0", "SLS.B D0 == 00001002 (TRUE)", 0x1002},
    {"scc %d0", "SCC.B D0 == 00001002 (TRUE)", 0x1002},
    {"scs %d0", "SCS.B D0 == 00001002 (FALSE)", 0x1002},
    {"sne %d0", "SNE.B D0 == 00001002 (FALSE)", 0x1002},
    {"seq %d0", "SEQ.B D0 == 00001002 (TRUE)", 0x1002},
    {"svc %d0", "SVC.B D0 == 00001002 (TRUE)", 0x1002},
    {"svs %d0", "SVS.B D0 == 00001002 (FALSE)", 0x1002},
    {"spl %d0", "SPL.B D0 == 00001002 (FALSE)", 0x1002},
    {"smi %d0", "SMI.B D0 == 00001002 (TRUE)", 0x1002},
    {"sge %d0", "SGE.B D0 == 00001002 (FALSE)", 0x1002},
    {"slt %d0", "SLT.B D0 == 00001002 (TRUE)", 0x1002},
    {"sgt %d0", "SGT.B D0 == 00001002 (FALSE)", 0x1002},
    {"sle %d0", "SLE.B D0 == 00001002 (TRUE)", 0x1002},
    // An opcode without a handler (MOVEC on the 68000).
    {".short 0x4e7b", "ILLEGAL.L ", 0x1002},
}};

TEST(Disassembler, GoldenTable) {
    if (!rig::have_assembler()) GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
    for (const golden& g : golden_rows) {
        rig::reset();
        ASSERT_TRUE(rig::load_asm(0x1000, std::string(g.source) + "\n")) << g.source;
        // The post-indexed row reads 0x4000 here, then adds D1.W and the outer displacement:
        // 0x4000 - 16 - 8 = 0x3fe8. The pre-indexed row reads 0x5000 at A0 and adds 16, giving
        // 0x5010.
        rig::poke_long(0x3000, 0x4000); // the indirect pointers of the full-format rows
        rig::poke_long(0x2000, 0x5000);
        known_registers();
        const std::string line = disasm_1000();
        // The address, colon and space take 10 characters and the five words 5 each, so the
        // instruction text starts at column 35. The assertion comes first because substr throws
        // when its start lies past the end of the string.
        ASSERT_GE(line.size(), 35u) << g.source;
        EXPECT_EQ(line.substr(35), std::string(g.text) + "\n") << g.source;
        EXPECT_EQ(disasm_next, g.next) << g.source;
    }
}

TEST(Disassembler, LineShowsAddressAndFiveWords) {
    rig::reset();
    // Six words are loaded though a line shows five: the sixth appears only in the line for
    // 0x1004, which shows that the window of words moves with the address.
    rig::load_words(0x1000, {0x3228, 0x0008, 0x4e71, 0x4e75, 0xabcd, 0x1234});
    rig::set_pc(0x1000);
    known_registers();
    EXPECT_EQ(disasm_1000(), "00001000: 3228 0008 4e71 4e75 abcd MOVE.W (A0,$0008) == $00002008,D1\n");
    // Several lines: each starts where the previous instruction ended.
    testing::internal::CaptureStdout();
    uint32_t next = 0;
    // The MOVE takes 4 bytes and the NOP and RTS 2 each, so the lines start at 0x1000, 0x1004 and
    // 0x1006 and next ends at 0x1008.
    m68k_disasm(0x1000, &next, 3);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n00001004: 4e71 4e75 abcd 1234 0000 NOP.L \n00001006: 4e75"), std::string::npos) << out;
    EXPECT_EQ(next, 0x1008u);
}

// ShowEA has three results to check: the text it adds to the buffer, the value it returns and how
// far it moves m68kpc_offset.
TEST(Disassembler, ShowEAIntoBufferAndImmediateValues) {
    // The words are the extension words laid at the pc, with no opcode before them; reg carries
    // the operand for the mode that takes it from the opcode. value is what ShowEA returns, not
    // always the number printed.
    struct imm_case {
        int mode, size;
        uint32_t reg;
        std::vector<uint16_t> words;
        const char* text;
        int32_t value;
    };
    // imm0 uses only the low byte of its word, so 0x12F0 prints as $f0 and returns -16. immi has
    // no extension word and sign-extends reg, so 0x80 becomes 0xffffff80, or -128. Immd prints its
    // word but returns 0.
    const std::array<imm_case, 5> cases = {{
        {imm0, 0, 0, {0x12F0}, "#$f0", -16},
        {imm1, 1, 0, {0x8000}, "#$8000", -32768},
        {imm2, 2, 0, {0xFFFF, 0xFFFE}, "#$fffffffe", -2},
        {immi, 2, 0x80, {}, "#$ffffff80", -128},
        {Immd, 1, 0, {0x8000}, "#$8000", 0},
    }};
    for (const imm_case& c : cases) {
        rig::reset();
        rig::load_words(0x1000, c.words);
        rig::set_pc(0x1000);
        // ShowEA fetches extension words at this offset from the pc and moves it on. It is a
        // global, so each case starts it again at the first word.
        m68kpc_offset = 0;
        // The text put in beforehand must survive, which shows that ShowEA appends to the buffer
        // and does not replace it.
        std::string out = "x,";
        EXPECT_EQ(ShowEA(int(c.reg), c.mode, c.size, &out), c.value) << c.text;
        EXPECT_EQ(out, std::string("x,") + c.text);
        // Two bytes for each word used: 2 for imm0, 4 for imm2 and none for immi.
        EXPECT_EQ(m68kpc_offset, int32_t(2 * c.words.size())) << c.text;
    }
}

// A state with every field distinct; the code at 0x1000 is a NOP.
void known_state() {
    rig::reset();
    rig::load_words(0x1000, {0x4e71});
    rig::set_pc(0x1000);
    // The top digit is the number within the D or A group, and the low bytes hold the overall
    // index twice. For i = 10, which is A2, this gives 0x20000000 + 0xa00 + 0xa = 0x20000a0a, so
    // swapped registers show up in the dump.
    for (uint32_t i = 0; i < 16; i++) regs.registers[i] = 0x10000000u * (i & 7) + 0x100u * i + i;
    // A7 differs from all three stored stack pointers, so the dump shows which of them it replaces
    // with the live value.
    regs.registers[15] = 0x00008000;
    regs.usp = 0x6000;
    regs.isp = 0x1111;
    regs.msp = 0x7000;
    regs.vbr = 0x400;
    regs.trace1 = 1;
    regs.supervisor = 1;
    regs.intmask = 3;
    regflags = flag_state{1, 1, 0, 0, 1}; // C Z X
    // The values cover the number format: 1/3 is cut to six significant digits, 1e10 switches to
    // exponent form, infinity prints as inf, and negative zero keeps its sign.
    const double fp[8] = {0, 1.5, -2, 1e10, 0.1, 1.0 / 3, std::numeric_limits<double>::infinity(), -0.0};
    for (int i = 0; i < 8; i++) regs.fp_regs[i] = fp[i];
    regs.fpsr = 0x09000000; // N and NAN
    regs.prefetch[0] = 0x4e;
    regs.prefetch[1] = 0x71;
    regs.prefetch[2] = 0x12;
    regs.prefetch[3] = 0x34;
    // These video and cycle globals are fixed so that the raster line at the end of the dump does
    // not depend on what ran before.
    Fastvideo = 0;
    vis = 64;
    raster = 2;
    cycles = 1000;
}

uint32_t dump_next = 0;
// Wraps m68k_dumpstate in the form captured takes. Passing an address instead of null makes the
// dump end its instruction part with the "next PC" line.
void dump() { m68k_dumpstate(&dump_next); }

TEST(RegisterDump, KnownStateByteForByte) {
    known_state();
    cpu_compatible = 1; // the prefetch line
    const std::string out = captured(dump);
    // Switched off again at once: the next test expects dumps without the prefetch line.
    cpu_compatible = 0;
    // ISP shows A7's 00008000, not the stored 0x1111, because the state is supervisor with M
    // clear. T=10 is the pair of trace bits with only trace1 set. The prefetch bytes print as two
    // words joined, high byte first.
    EXPECT_EQ(out, "D0: 00000000 D1: 10000101 D2: 20000202 D3: 30000303 \n"
                   "D4: 40000404 D5: 50000505 D6: 60000606 D7: 70000707 \n"
                   "A0: 00000808 A1: 10000909 A2: 20000a0a A3: 30000b0b \n"
                   "A4: 40000c0c A5: 50000d0d A6: 60000e0e A7: 00008000 \n"
                   "USP=00006000 ISP=00008000 MSP=00007000 VBR=00000400\n"
                   "T=10 S=1 M=0 X=1 N=0 Z=1 V=0 C=1 IMASK=3\n"
                   "FP0: 0 FP1: 1.5 FP2: -2 FP3: 1e+10 \n"
                   "FP4: 0.1 FP5: 0.333333 FP6: inf FP7: -0 \n"
                   "N=1 Z=0 I=0 NAN=1\n"
                   "prefetch 4e711234\n"
                   "00001000: 4e71 0000 0000 0000 0000 NOP.L \n"
                   "next PC: 00001002\n"
                   "raster pixel cycles 2 488 488 \n");
    EXPECT_EQ(dump_next, 0x1002u);
}

// While a mode is active its stack pointer lives in A7 and the stored copy may be stale. In each
// row just one column therefore shows 8000: USP in user mode, ISP in supervisor mode with M clear,
// MSP with M set. The other two keep the values from known_state.
TEST(RegisterDump, StackPointerOfTheCurrentModeFollowsA7) {
    struct mode_case {
        uint8_t supervisor, master;
        const char* line;
    };
    static constexpr std::array cases = {
        mode_case{0, 0, "USP=00008000 ISP=00001111 MSP=00007000 VBR=00000400\n"},
        mode_case{1, 0, "USP=00006000 ISP=00008000 MSP=00007000 VBR=00000400\n"},
        mode_case{1, 1, "USP=00006000 ISP=00001111 MSP=00008000 VBR=00000400\n"},
    };
    for (const mode_case& c : cases) {
        known_state();
        regs.supervisor = c.supervisor;
        regs.master = c.master;
        // With null there is no place for the next address, so the "next PC" line must be missing.
        const std::string out = captured([] { m68k_dumpstate(nullptr); });
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(out.find("prefetch"), std::string::npos) << "only with the prefetch list";
        EXPECT_EQ(out.find("next PC"), std::string::npos) << "only when asked for the next address";
    }
}

TEST(Debugger, ReadHex) {
    // consumed is how many characters readhex moves the caller's pointer, leading blanks included.
    struct hex_case {
        const char* text;
        uint32_t value;
        size_t consumed;
    };
    // Three blanks and three digits consume 6 characters. Without a digit the value is 0 and only
    // the blanks are consumed. Digits beyond eight push the highest ones out: 123456789 leaves
    // 0x23456789, yet all nine characters are consumed.
    static constexpr std::array cases = {
        hex_case{"", 0, 0},     hex_case{"  \t1aF rest", 0x1AF, 6},   hex_case{"FC0030", 0xFC0030, 6},
        hex_case{" xyz", 0, 1}, hex_case{"123456789", 0x23456789, 9}, hex_case{"fffffffff0 1", 0xFFFFFFF0, 10},
    };
    for (const hex_case& c : cases) {
        const char* p = c.text;
        EXPECT_EQ(readhex(&p), c.value) << c.text;
        EXPECT_EQ(size_t(p - c.text), c.consumed) << c.text;
    }
}

// One visit of the debugger with the given text as standard input; returns what it printed.
std::string visit(const std::string& input) {
    // The process id keeps test processes running side by side from sharing the input file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("vintarium-debug-" + std::to_string(::getpid()) + ".txt");
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    // Reopening stdin for every visit also clears the end-of-file state that the visit before left
    // on it. The stream stays on this file afterwards, so the next visit has to reopen it before
    // reading.
    EXPECT_NE(std::freopen(file.c_str(), "r", stdin), nullptr);
    const std::string out = captured(debug);
    std::filesystem::remove(file);
    return out;
}

// Each test starts at a NOP at 0x1000 with the debugger switched on. Since a visit opens with a
// register dump, expected output is built as state, then a prompt, then what the commands print.
struct DebuggerVisit : ::testing::Test {
    std::string state; // what the dump at the stop prints
    void SetUp() override {
        rig::reset();
        rig::load_words(0x1000, {0x4e71, 0x4e71});
        rig::set_pc(0x1000);
        debugging = debugger_active = 1;
        do_skip = 0;
        // Taken after the pc and flags are set, so it matches the dump of the first visit; a test
        // that changes registers or vis needs to restore them before comparing with it again.
        state = captured(dump);
        // Cleared so that a set SPCFLAG_BRK after a visit can only come from that visit.
        regs.special_flags = 0;
    }
    // The flags are globals and would otherwise leave the debugger switched on for later tests.
    void TearDown() override { debugging = debugger_active = 0; }
};

// End of input has to end the visit without running or requesting an instruction, and it must not
// stop the next visit from reading.
TEST_F(DebuggerVisit, EndOfInputReturnsAndTheNextVisitPromptsAgain) {
    const int32_t before = lasthist;
    for (int v = 0; v < 2; v++) {
        EXPECT_EQ(visit(""), state + ">") << "visit " << v;
        EXPECT_EQ(regs.special_flags & SPCFLAG_BRK, 0u) << "no instruction is asked for";
        EXPECT_EQ(rig::pc(), 0x1000u);
        EXPECT_EQ(debugging, 1);
    }
    // The history is a ring, so adding HISTORY_SIZE before the modulo keeps the difference
    // positive across the wrap. From HISTORY_SIZE - 1 two entries lead to 1, and 1 - (HISTORY_SIZE
    // - 1) + HISTORY_SIZE is 2. Each visit adds one entry.
    EXPECT_EQ((lasthist - before + HISTORY_SIZE) % HISTORY_SIZE, 2);
}

TEST_F(DebuggerVisit, LongLinesAreCutAndUnsafeCommandsStayInside) {
    const int32_t frozen_before = frozen_states_available;
    // With no frozen states available, F and U take the path that prints a refusal and touches
    // nothing.
    frozen_states_available = 0;
    // The second "m" sits behind 90 blanks on the same line. If the line were not cut, or its tail
    // were read as a new command, the output would hold another memory line or another prompt.
    const std::string out = visit("o\n" // empty step list
                                  "F\nU\n" // no frozen states yet
                                  "m 0 1" +
                                  std::string(90, ' ') +
                                  "m 40 1\n" // the tail is cut
                                  "m 123456789 1\n" // low 32 bits
                                  "x\n" // unknown: said so
                                  "t\n");
    const std::string none = "Frozen states are not available: nothing saved or restored.\n";
    const std::string zeros = " 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 \n";
    // The expected line for "m 0 1" is built from memory, 16 words or 32 bytes from address 0,
    // because that area holds the exception vectors set up by the rig.
    std::string vectors = "00000000";
    for (uint32_t a = 0; a < 32; a += 2) {
        char w[8];
        std::snprintf(w, sizeof w, " %04x", unsigned(rig::peek_word(a)));
        vectors += w;
    }
    // The first prompt is followed directly by the second because "o" prints nothing. The last
    // prompt is the one that reads "t", which prints nothing either and ends the visit.
    EXPECT_EQ(out, state + ">" + ">" + none + ">" + none + ">" + vectors + " \n>" + "23456789" + zeros + ">" +
                       "Unknown command \"x\"; h or ? lists the commands.\n>");
    // Restored before the remaining checks, as the setting outlives this test.
    frozen_states_available = frozen_before;
    EXPECT_EQ(regs.special_flags & SPCFLAG_BRK, SPCFLAG_BRK) << "t asks for one instruction";
    EXPECT_EQ(rig::pc(), 0x1000u) << "the visit itself runs nothing";
}

// The number after j is read as hexadecimal, so "j 20" sets vis to 0x20, which is 32. The output
// ends with the prompt that read j, since j leaves the debugger without printing.
TEST_F(DebuggerVisit, HelpAndJump) {
    const std::string out = visit("?\nj 20\n");
    EXPECT_NE(out.find(">          HELP for Orvik 0.2 Debugger\n         -----------------------\n\n"
                       "  g: <address>          Start execution at the current address or <address>\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("  q:                    Quit the emulator. \n\n>")) << out;
    EXPECT_EQ(vis, 0x20);
    EXPECT_EQ(regs.special_flags & SPCFLAG_BRK, 0u) << "j lets the emulation run on";
    EXPECT_EQ(debugging, 1);
    // Put back to the value known_state uses, because vis is a global.
    vis = 64;
}

} // namespace

// Compares the help with the command parser in both directions: the letters are collected from the
// help text, then each printable character is tried as a command, and only those listed (and "o")
// may escape the "Unknown command" answer.
TEST_F(DebuggerVisit, HelpListsTheCommandsThereAreAndOnlyThem) {
    // The commands of the help's rows ("  x ...:" and "  h,?:"; the Ctrl+C row names a key).
    std::string listed;
    const std::string help = visit("h\n");
    // Each match is a line indented by at least two blanks; at++ steps past it so that the search
    // moves on.
    for (size_t at = 0; (at = help.find("\n  ", at)) != std::string::npos; at++) {
        const std::string row = help.substr(at + 3, help.find('\n', at + 1) - at - 3);
        // A third blank marks a continuation line or heading. A blank or colon must follow the
        // letter, which rules out the Ctrl+C row, and also "h,?:", hence the separate test below.
        if (row.size() > 1 && row[0] != ' ' && (row[1] == ' ' || row[1] == ':')) listed += row[0];
        if (row.starts_with("h,?:")) listed += "h?";
    }
    // The letters stand in the order of the help's rows, so moving a row changes this string as
    // well.
    EXPECT_EQ(listed, "grmdtzfjHpvwFUh?q");
    const int32_t frozen_before = frozen_states_available;
    frozen_states_available = 0; // F and U only say that they cannot
    // From '!' to '~' are the 94 printable ASCII characters other than the blank, which would
    // count as an empty line.
    for (int c = '!'; c <= '~'; c++) {
        const std::string out = visit(std::string(1, char(c)) + "\n");
        // "o" shows the step list, which nothing fills: it prints nothing, and the help leaves it out.
        const bool known = listed.find(char(c)) != std::string::npos || c == 'o';
        // For an unknown character the message must come right after the dump and the
        // one-character prompt, at state.size() + 1. For a known one it must not occur anywhere.
        EXPECT_EQ(out.find("Unknown command \"" + std::string(1, char(c)) + "\"; h or ? lists the commands.\n"),
                  known ? std::string::npos : state.size() + 1)
            << char(c) << ": " << out;
        // Commands just tried may have left the debugger, asked for an instruction or moved vis or
        // the pc. All of it is undone here, because the next visit's dump must again be as long as
        // state.
        bQuitProgram = 0;
        debugging = debugger_active = 1;
        do_skip = 0;
        vis = 64;
        regs.special_flags = 0;
        rig::set_pc(0x1000);
    }
    frozen_states_available = frozen_before;
    // Three blank lines, one ending in a carriage return, each bring a new prompt; the fourth
    // prompt meets the end of input.
    EXPECT_EQ(visit("\n \n\r\n"), state + ">>>>") << "empty lines are no commands";
}

// Unlike t, g clears both debugger flags and requests no break, so the emulation runs on from
// 0x2000, the argument read as hexadecimal.
TEST_F(DebuggerVisit, GoLeavesAtTheGivenAddress) {
    rig::load_words(0x2000, {0x4e71});
    visit("g 2000\n");
    EXPECT_EQ(rig::pc(), 0x2000u);
    EXPECT_EQ(debugging, 0);
    EXPECT_EQ(debugger_active, 0);
    EXPECT_EQ(regs.special_flags & SPCFLAG_BRK, 0u);
}

TEST_F(DebuggerVisit, MfpRegistersAndVectors) {
    // The whole register block is copied first because the test overwrites every field listed
    // below.
    const mfp_registers saved = mfp;
    // The pointers follow the order in which p prints the registers, so field i holds 0xE0 + i and
    // a swapped pair shows. VR, at index 11, gets its own value afterwards.
    uint8_t* fields[24] = {&mfp.gpip, &mfp.aer,  &mfp.ddr,  &mfp.iera, &mfp.ierb, &mfp.ipra, &mfp.iprb,  &mfp.isra,
                           &mfp.isrb, &mfp.imra, &mfp.imrb, &mfp.vr,   &mfp.tacr, &mfp.tbcr, &mfp.tcdcr, &mfp.tadr,
                           &mfp.tbdr, &mfp.tcdr, &mfp.tddr, &mfp.scr,  &mfp.ucr,  &mfp.rsr,  &mfp.tsr,   &mfp.udr};
    for (int i = 0; i < 24; i++) *fields[i] = uint8_t(0xE0 + i);
    // The high four bits of VR are the high bits of the vector number: 0x48 gives vector 0x40, at
    // address 0x40 * 4 = 0x100. The keyboard is channel 6, so its vector lies at 0x100 + 6 * 4 =
    // 0x118.
    mfp.vr = 0x48; // vectors from 0x100
    rig::poke_long(0x118, 0x00FC1234);
    // The VBL and HBL vectors have fixed addresses, 0x70 and 0x68, whatever VR holds.
    rig::poke_long(0x70, 0x00FC0070);
    rig::poke_long(0x68, 0x00FC0068);
    const std::string with_base = visit("p\nv\n");
    // With the high bits zero the same keyboard channel is looked up at 6 * 4 = 0x18.
    mfp.vr = 0x08; // vectors from 0
    rig::poke_long(0x18, 0x00FC0018);
    const std::string without = visit("v\n");
    // Restored before the checks, which need only the captured text.
    mfp = saved;
    EXPECT_NE(with_base.find(">"
                             " MFP_GPI e0  MFP_AER e1 MFP_DDR e2 MFP_IERA e3\n"
                             " MFP_IERB e4 MFP_IPERA e5 MFP_IPERB e6 MFP_ISRA e7\n"
                             " MFP_ISRB e8 MFP_IMRA e9 MFP_IMRB ea MFP_VR 48\n"
                             " MFP_TACR ec MFP_TBCR ed MFP_TCDCR ee MFP_TADR ef\n"
                             " MFP_TBDR f0 MFP_TCDR f1 MFP_TDDR f2 MFP_SCR f3\n"
                             " MFP_UCR f4 MFP_RSR f5 MFP_TSR f6 MFP_UDR f7\n"
                             "maxintv "),
              std::string::npos)
        << with_base;
    // Vectors not poked here still hold what the rig put there: a400 at 0x100, and a4f0 at 0x13c
    // for channel 15.
    EXPECT_NE(with_base.find(">Centronic busy 100 a400\n"), std::string::npos) << with_base;
    EXPECT_NE(with_base.find("\nKeyboard       118 fc1234\n"), std::string::npos);
    EXPECT_NE(with_base.find("\nMonochrome     13c a4f0\nVBL            70 fc0070\nHBL            68 fc0068\n>"),
              std::string::npos);
    EXPECT_NE(without.find("\nKeyboard       18 fc0018\n"), std::string::npos) << without;
}
