// Handler semantics of definitions 157-178 (floating point, 68040 cache and MMU, MOVE16).
#pragma once
#include "core/memory.h"
#include "cpu/handlers/fpu.h"
#include "cpu/handlers/line0_run.h"
#include "cpu/handlers/op.h"

namespace lf {

inline uint32_t opcode_address() { return m68k_getpc(); }
inline uint32_t stream_word(int off) { return do_get_mem_word(regs.insn_ptr + off); }

// General forms, FScc and FDBcc: the command word, then the routine reads the rest.
template <void (*Routine)(uint32_t, uint32_t)> inline uint32_t with_command(uint32_t opcode) {
    const uint32_t cw = stream_word(2);
    regs.insn_ptr += 4;
    Routine(opcode, cw);
    return 8;
}

// FTRAPcc with an operand of Bytes (not used): the next instruction's address is stacked.
template <int Bytes, uint32_t Cycles> inline uint32_t ftrapcc(uint32_t opcode) {
    const uint32_t at = opcode_address();
    regs.insn_ptr += 4 + Bytes;
    ftrapcc_opp(opcode, at + 2);
    return Cycles;
}

// FBcc.W and FBcc.L: the displacement counts from the first displacement word.
template <bool Long> inline uint32_t fbcc(uint32_t opcode) {
    const uint32_t at = opcode_address();
    uint32_t disp;
    if constexpr (Long) disp = (stream_word(2) << 16) | stream_word(4);
    else disp = static_cast<uint32_t>(static_cast<int16_t>(stream_word(2)));
    regs.insn_ptr += Long ? 6 : 4;
    fbcc_opp(opcode, at + 2, disp);
    return Long ? 12 : 8;
}

// FSAVE and FRESTORE: privileged.
template <void (*Routine)(uint32_t)> inline uint32_t state_frame(uint32_t opcode) {
    if (!regs.supervisor) {
        Exception(8, 0);
        return 4;
    }
    regs.insn_ptr += 2;
    Routine(opcode);
    return 4;
}

} // namespace lf

template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<157, Sz, Sm, Dm, Rep, V> : hx::Run<lf::with_command<fpp_opp>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<158, Sz, Sm, Dm, Rep, V> : hx::Run<lf::with_command<fdbcc_opp>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<159, Sz, Sm, Dm, Rep, V> : hx::Run<lf::with_command<fscc_opp>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<160, Sz, Sm, Dm, Rep, V> : hx::Run<lf::ftrapcc<2, 8>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<161, Sz, Sm, Dm, Rep, V> : hx::Run<lf::ftrapcc<4, 12>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<162, Sz, Sm, Dm, Rep, V> : hx::Run<lf::ftrapcc<0, 4>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<163, Sz, Sm, Dm, Rep, V> : hx::Run<lf::fbcc<false>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<164, Sz, Sm, Dm, Rep, V> : hx::Run<lf::fbcc<true>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<165, Sz, Sm, Dm, Rep, V> : hx::Run<lf::state_frame<fsave_opp>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<166, Sz, Sm, Dm, Rep, V> : hx::Run<lf::state_frame<frestore_opp>> {};

// 68040 cache, MMU and MOVE16 forms.
#include "cpu/handlers/line_f_040.h"
