// 68000 programmer-visible state, status register helpers and exceptions (the dispatch table is
// in core/dispatch.h).
#pragma once
#include <cstdint>

struct cpu_state {
    uint32_t registers[16]; // D0-D7, A0-A7 (A7 is the active stack pointer)
    uint32_t usp, isp, msp;
    uint16_t sr; // valid only after MakeSR or next
    uint8_t trace1, trace0, supervisor, master, spare, stop_state;
    int32_t intmask; // 0..7
    uint32_t pc; // 68000 address corresponding to insn_base
    uint8_t* insn_ptr; // host address of the instruction being executed
    uint8_t* insn_base; // host address corresponding to pc
    uint32_t vbr, sfc, dfc;
    double fp_regs[8];
    uint32_t fpcr, fpsr, fpiar;
    uint32_t special_flags;
    uint8_t prefetch[4];
};

struct flag_state {
    uint32_t carry, zero, negative, overflow, extend; // each 0 or 1
};

extern cpu_state regs;
extern cpu_state lastint_regs;
extern flag_state regflags;

// special_flags bits
constexpr uint32_t SPCFLAG_STOP = 0x02;
constexpr uint32_t SPCFLAG_BUSERR = 0x04;
constexpr uint32_t SPCFLAG_BRK = 0x10;
constexpr uint32_t SPCFLAG_DOTRACE = 0x40;
constexpr uint32_t SPCFLAG_TRACE = 0x80;
constexpr uint32_t SPCFLAG_INT = 0x100;

extern uint32_t last_fault_for_exception_3;
extern uint32_t last_op_for_exception_3;
extern uint32_t last_addr_for_exception_3;
extern uint32_t busAddressErrPC;
extern uint32_t last_trace_ad;

// An instruction handler: opcode in, 68000 clock cycles out.
using opcode_handler = uint32_t (*)(uint32_t opcode);

extern const int32_t areg_byteinc[8];
extern const int32_t imm8_table[8];
extern int32_t movem_index1[256], movem_index2[256], movem_next[256];
extern int32_t fpp_movem_index1[256], fpp_movem_index2[256], fpp_movem_next[256];

void MakeSR();
void MakeFromSR();
void m68k_setpc(uint32_t newpc);
// Loads the prefetch from the four bytes at insn_ptr.
void copy_prefetch();
void Exception(int nr, uint32_t info);
// Set while the debugger reads memory for a dump or a disassembly: a bus or address error of
// such a read raises no exception, so looking at the machine does not change it.
extern int32_t debugger_reading;
struct debugger_read_scope {
    const int32_t was = debugger_reading;
    debugger_read_scope() { debugger_reading = 1; }
    ~debugger_read_scope() { debugger_reading = was; }
};
void Exception3(int nr);
void m68k_reset();
// Double faults (a bus error while an exception frame was being stacked) seen so far; each one
// printed its line and reset the machine.
uint32_t exception_double_faults();
uint32_t get_disp_ea_000(uint32_t base, uint32_t ext);
uint32_t get_disp_ea_020(uint32_t base, uint32_t ext);
int cctrue(int cc);

uint32_t op_illg_1(uint32_t opcode);

inline uint32_t m68k_getpc() { return regs.pc + static_cast<uint32_t>(regs.insn_ptr - regs.insn_base); }
