// 68000 processor state: status register, program counter changes, exceptions and reset.
#include "core/cpu.h"

#include <cstdio>
#include <cstring>

#include "core/dispatch.h"
#include "core/events.h"
#include "core/ext.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/startup.h"
#include "core/tos.h"

cpu_state regs;
cpu_state lastint_regs;
flag_state regflags;

uint32_t last_fault_for_exception_3;
uint32_t last_op_for_exception_3;
uint32_t last_addr_for_exception_3;
uint32_t busAddressErrPC;
uint32_t last_trace_ad;

// (An)+ / -(An) steps for byte operands: A7 stays word aligned.
const int32_t areg_byteinc[8] = {1, 1, 1, 1, 1, 1, 1, 2};
// The 3-bit immediate of ADDQ/SUBQ and the shift counts: 0 stands for 8.
const int32_t imm8_table[8] = {8, 1, 2, 3, 4, 5, 6, 7};

namespace {

uint32_t& A7() { return regs.registers[15]; }

// Fetch target of last resort when even the ROM start has no host memory (no TOS mapped):
// BRA.S to itself, with room for a prefetch copy.
uint8_t park_code[MEM_GUARD] = {0x60, 0xFE, 0x60, 0xFE, 0x60, 0xFE, 0x60, 0xFE};

int setpc_null_depth = 0;

// Exception stacking state: a bus error raised by one of the frame writes is a double fault.
int stacking = 0;
uint32_t double_faults = 0;

// A TOS image whose start is garbage jumps nowhere again right after each reset. After
// RESET_STORM such resets in a row, each within RESET_STORM_CYCLES of the last, the machine stops
// with one message instead of resetting on forever.
constexpr int RESET_STORM = 100;
constexpr int32_t RESET_STORM_CYCLES = 1024;
int storm_resets = 0;
int32_t storm_last_cycles = 0;
bool storm_stopped = false;

void machine_reset_from_pc() {
    if (storm_stopped) {
        regs.insn_ptr = regs.insn_base = park_code;
        return;
    }
    // customreset sets frames to 0: still 0 means no frame has ended since the last reset.
    const int run = (storm_resets > 0 && frames == 0 && cycles - storm_last_cycles < RESET_STORM_CYCLES)
                        ? storm_resets + 1
                        : 1;
    if (run >= RESET_STORM) {
        storm_stopped = true;
        std::printf("The TOS image does not start: the machine resets again at once. Stopped.\n");
        report_machine_stop("The TOS image does not start: the machine resets again at once, so Vintarium stops.");
        bQuitProgram = 1;
        regs.insn_ptr = regs.insn_base = park_code;
        return;
    }
    ramreset();
    m68k_reset();
    storm_resets = run;
    storm_last_cycles = cycles;
}

} // namespace

void MakeSR() {
    regs.sr = uint16_t((uint32_t(regs.trace1) << 15) | (uint32_t(regs.trace0) << 14) |
                       (uint32_t(regs.supervisor) << 13) | (uint32_t(regs.master) << 12) |
                       (uint32_t(regs.intmask & 7) << 8) | (regflags.extend << 4) | (regflags.negative << 3) |
                       (regflags.zero << 2) | (regflags.overflow << 1) | regflags.carry);
}

void MakeFromSR() {
    const uint8_t olds = regs.supervisor, oldm = regs.master;
    const uint32_t sr = regs.sr;
    regs.trace1 = (sr >> 15) & 1;
    regs.trace0 = (sr >> 14) & 1;
    regs.supervisor = (sr >> 13) & 1;
    regs.master = (sr >> 12) & 1;
    regs.intmask = int32_t((sr >> 8) & 7);
    regflags.extend = (sr >> 4) & 1;
    regflags.negative = (sr >> 3) & 1;
    regflags.zero = (sr >> 2) & 1;
    regflags.overflow = (sr >> 1) & 1;
    regflags.carry = sr & 1;
    if (cpu_level >= 2) {
        // Three stacks: the supervisor side is the master or the interrupt stack by M.
        if (olds != regs.supervisor) {
            if (olds) {
                (oldm ? regs.msp : regs.isp) = A7();
                A7() = regs.usp;
            } else {
                regs.usp = A7();
                A7() = regs.master ? regs.msp : regs.isp;
            }
        } else if (regs.supervisor && oldm != regs.master) {
            (oldm ? regs.msp : regs.isp) = A7();
            A7() = regs.master ? regs.msp : regs.isp;
        }
    } else if (olds != regs.supervisor) {
        if (olds) {
            regs.isp = A7();
            A7() = regs.usp;
        } else {
            regs.usp = A7();
            A7() = regs.isp;
        }
    }
    needtocheckint = 1;
    next();
    if (regs.trace1 || regs.trace0) regs.special_flags |= SPCFLAG_DOTRACE;
    else regs.special_flags &= ~(SPCFLAG_DOTRACE | SPCFLAG_TRACE);
}

void m68k_setpc(uint32_t newpc) {
    const uint32_t even = newpc & 0xFFFFFE;
    uint8_t* host = mem_banks[even >> 16]->xlate(even);
    regs.insn_ptr = regs.insn_base = host;
    regs.pc = newpc & ~1u;
    uint32_t a = newpc;
    if (!host) {
        std::printf("SetPC with null pointer, reseting \n");
        if (setpc_null_depth > 0) {
            // The reset's own jump to the ROM start found no memory either: park the processor.
            regs.insn_ptr = regs.insn_base = park_code;
            return;
        }
        ++setpc_null_depth;
        machine_reset_from_pc();
        --setpc_null_depth;
        a = regs.pc;
    }
    const uint32_t a24 = a & 0xFFFFFF;
    if (tos > 14) {
        if (chipmem_size < a24 && a24 <= 0xDFFFFF) machine_reset_from_pc();
        if (a24 > 0xFC0000) machine_reset_from_pc();
    } else {
        if (chipmem_size < a24 && a24 <= 0xF9FFFF) {
            std::printf("SetPC invalid PC in void area, reseting \n");
            machine_reset_from_pc();
        }
        if (a24 >= 0xFF0000) {
            std::printf("SetPC invalid PC in IO area, reseting \n");
            machine_reset_from_pc();
        }
    }
}

void copy_prefetch() { std::memcpy(regs.prefetch, regs.insn_ptr, 4); }

uint32_t exception_double_faults() { return double_faults; }

namespace {

// Jump through vector nr; the stacked state is complete.
void enter_vector(int nr, bool group0) {
    uint32_t newpc = get_long((regs.vbr + 4u * uint32_t(nr)) & 0xFFFFFF);
    if (nr > 23) newpc &= 0xFFFFFF;
    m68k_setpc(newpc);
    copy_prefetch();
    regs.trace0 = 0;
    regs.trace1 = 0;
    regs.special_flags &= ~(SPCFLAG_DOTRACE | SPCFLAG_TRACE);
    if (group0) {
        regs.special_flags |= SPCFLAG_BUSERR;
        busAddressErrPC = regs.pc;
    }
}

// The frames of the 68010 and up: status word, program counter, format word (format << 12 |
// vector offset), then the format's own words. Returns true when a double fault abandoned it.
bool push_format_frame(int nr, uint32_t info, uint32_t currpc, uint16_t sr) {
    const uint32_t faults_before = double_faults;
    auto aborted = [&] { return double_faults != faults_before; };
    auto push_w = [&](uint32_t v) {
        if (aborted()) return;
        A7() -= 2;
        put_word(A7(), v);
    };
    auto push_l = [&](uint32_t v) {
        if (aborted()) return;
        A7() -= 4;
        put_long(A7(), v);
    };
    const uint32_t offset = 4u * uint32_t(nr);
    ++stacking;
    if (nr == 2 || nr == 3) {
        for (int k = 0; k < 12; k++) push_w(0);
        push_w(0xA000 | offset);
    } else if (nr == 5 || nr == 6 || nr == 7 || nr == 9) {
        push_l(info);
        push_w(0x2000 | offset);
    } else {
        push_w(offset);
    }
    push_l(currpc);
    push_w(sr);
    // An interrupt taken on the master stack leaves a throwaway frame on the interrupt stack,
    // whose status word keeps M so that RTE finds the master stack again.
    bool swapped = false;
    if (cpu_level >= 2 && nr >= 24 && nr <= 31 && regs.master && !aborted()) {
        regs.msp = A7();
        A7() = regs.isp;
        push_w(0x1000 | offset);
        push_l(currpc);
        push_w(sr | 0x2000u);
        swapped = true;
    }
    --stacking;
    if (aborted()) return true;
    // Outside the throwaway case M stays, so that A7 and the saved stack pointers agree.
    if (cpu_level < 2 || swapped) regs.master = 0;
    return false;
}

} // namespace

int32_t debugger_reading = 0;

void Exception(int nr, uint32_t info) {
    const bool group0 = (nr == 2 || nr == 3);
    if (debugger_reading && group0) return;
    if (stacking && group0) {
        // A frame write of an exception entry failed: the 68000 would halt here. Reset instead.
        ++double_faults;
        std::printf("Double bus fault while stacking an exception, reseting \n");
        m68k_reset();
        return;
    }
    const uint32_t faults_before = double_faults;
    const uint32_t currpc = m68k_getpc();
    MakeSR();
    const uint16_t sr = regs.sr;
    if (!regs.supervisor) {
        regs.usp = A7();
        A7() = (cpu_level >= 2 && regs.master) ? regs.msp : regs.isp;
        regs.supervisor = 1;
    }
    if (cpu_level > 0) {
        if (push_format_frame(nr, info, currpc, sr)) return;
        enter_vector(nr, group0);
        return;
    }

    // Each frame write may raise a nested bus error; after a double fault the frame is abandoned.
    ++stacking;
    auto aborted = [&] { return double_faults != faults_before; };
    A7() -= 4;
    put_long(A7(), currpc);
    if (!aborted()) {
        A7() -= 2;
        put_word(A7(), sr);
    }
    if (group0 && !aborted()) {
        A7() -= 8;
        put_word(A7(), sr);
        if (!aborted()) {
            if (nr == 3) {
                put_long(A7() + 2, last_fault_for_exception_3);
                if (!aborted()) put_word(A7() + 6, last_op_for_exception_3);
                if (!aborted()) put_long(A7() + 10, last_addr_for_exception_3);
            } else {
                put_long(A7() + 2, info);
                if (!aborted()) put_word(A7() + 6, get_word(currpc & 0xFFFFFF));
            }
        }
    }
    --stacking;
    if (aborted()) return;
    regs.master = 0;
    enter_vector(nr, group0);
}

void Exception3(int nr) {
    MakeSR();
    if (!regs.supervisor) {
        regs.usp = A7();
        A7() = regs.isp;
        regs.supervisor = 1;
    }
    if (nr == 2 || nr == 3) {
        A7() -= 12;
        if (nr == 3) {
            put_long(A7(), last_fault_for_exception_3);
            put_word(A7() + 4, last_op_for_exception_3);
            put_long(A7() + 8, last_addr_for_exception_3);
        }
    } else {
        uint32_t pc = m68k_getpc();
        if (nr > 23) pc &= 0xFFFFFF;
        A7() -= 4;
        put_long(A7(), pc);
    }
    A7() -= 2;
    put_word(A7(), regs.sr);
    uint32_t newpc = get_long((regs.vbr + 4u * uint32_t(nr)) & 0xFFFFFF);
    if (nr > 23) newpc &= 0xFFFFFF;
    m68k_setpc(newpc);
    regs.master = regs.trace0 = regs.trace1 = 0;
    regs.special_flags &= ~(SPCFLAG_DOTRACE | SPCFLAG_TRACE);
}

void m68k_reset() {
    storm_resets = 0; // machine_reset_from_pc counts on after its own reset
    storm_stopped = false;
    A7() = 0xF000;
    m68k_setpc(tos > 14 ? 0xE00000 : 0xFC0000);
    copy_prefetch();
    regs.supervisor = 1;
    regs.master = 0;
    regs.stop_state = 0;
    regs.trace1 = 0;
    regs.trace0 = 0;
    regflags = flag_state{};
    regs.special_flags = debugger_active ? SPCFLAG_BRK : 0;
    regs.intmask = 7;
    regs.vbr = regs.sfc = regs.dfc = 0;
    regs.fpcr = regs.fpsr = regs.fpiar = 0;
    customreset();
    adone = 0;
    abase = 0;
    flagmouse = 0;
}

uint32_t get_disp_ea_000(uint32_t base, uint32_t ext) {
    uint32_t x = regs.registers[(ext >> 12) & 15];
    if (!(ext & 0x800)) x = uint32_t(int32_t(int16_t(uint16_t(x))));
    return base + uint32_t(int32_t(int8_t(uint8_t(ext)))) + x;
}
