// Handler semantics of definitions 38-82 (opcode line 4: miscellaneous and control).
//   line4_unary.h  NEGX, CLR, NEG, NOT, NBCD, TST, TAS, SWAP, EXT, MOVE to/from SR and CCR
//   line4_addr.h   LEA, PEA, JMP, JSR, MOVEM, CHK
//   line4_ctrl.h   TRAP, LINK, UNLK, MOVE USP, RESET, NOP, STOP, RTE, RTD, RTS, TRAPV, RTR and
//                  the 68010/68020 forms of the higher lists (MULL, DIVL, LINK.L, BKPT, MOVEC)
#pragma once
#include "cpu/handlers/frame.h"
#include "cpu/handlers/op.h"

namespace l4 {

// A line-4 handler stops at its first bus error: the exception entry has already switched to the
// supervisor stack and stacked its frame, so later register steps, pushes or pops would work on
// the bus-error handler's state (a MOVEM into ROM stacks one frame, not one per register).
inline bool faulted() { return (regs.special_flags & SPCFLAG_BUSERR) != 0; }

// Reads an operand as Ea::read does, but leaves the (An)+/-(An) register alone and returns false
// when the read raised a bus error (or, in form 5, an address error).
template <int M, int Sz, int V> inline bool get(fr::Ea<M, Sz, V>& e, uint32_t& v) {
    if constexpr (!fr::is_memory(M)) {
        return e.read(v);
    } else {
        if (!e.form()) return false;
        if constexpr (V == fr::form_full && fr::is_indexed(M)) {
            if (faulted()) return false; // the memory-indirect read of a full index word
        }
        v = fr::load<Sz>(e.a);
        if (faulted()) return false;
        e.post();
        return true;
    }
}

// The privilege test of lists 0-3 for MOVE from SR; the 68000 list's own forms (4, 5) have none.
template <int V> constexpr bool from_sr_privileged = V == fr::form_full || V == fr::form_brief;

} // namespace l4

#include "cpu/handlers/line4_unary.h"
#include "cpu/handlers/line4_addr.h"
#include "cpu/handlers/line4_ctrl.h"
