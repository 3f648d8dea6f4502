// Line 4, control (0x4E40-0x4E77 and the higher-level forms): TRAP, LINK, UNLK, MOVE USP, RESET,
// NOP, STOP, RTE, RTD, RTS, TRAPV, RTR; LINK.L and BKPT of the 68020 lists.
// Stack data goes through the banks at (A7 & 0xFFFFFF); A7 keeps all 32 bits.
#pragma once
#include "core/dispatch.h"
#include "core/startup.h"
#include "cpu/handlers/line4_020.h"

namespace l4 {

inline uint32_t& sp() { return regs.registers[15]; }

// Form 5 tests the stack address of RTE, RTD and RTR; the frame then holds the instruction's
// address + 2.
template <int V> inline bool stack_odd(const fr::Insn<V>& I) {
    if constexpr (V == fr::form_prefetch) {
        if (sp() & 1) {
            I.address_error(sp(), 2);
            return true;
        }
    }
    return false;
}

// LINK An,#d: A7 -= 4, An (read after the decrement, so LINK A7 stores the new A7) pushed,
// An = A7, A7 += d.
template <int V> inline bool link(uint32_t opcode, uint32_t disp) {
    uint32_t& s = sp();
    s -= 4;
    fr::store<fr::L>(s, fr::areg(opcode));
    if (faulted()) return false;
    fr::areg(opcode) = s;
    s += disp;
    return true;
}

// RTE (6-byte frame of the 68000 list) and RTR: pop the status word and the program counter,
// jump, then MakeFromSR. After a jump that resets the machine, MakeFromSR sees the reset's sr.
template <int V, bool CcrOnly> inline uint32_t return_with_sr(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    if constexpr (!CcrOnly) {
        if (!I.require_supervisor()) return 20;
    } else {
        MakeSR();
    }
    if (stack_odd(I)) return 20;
    uint32_t w = fr::load<fr::W>(sp());
    if (faulted()) return 20;
    sp() += 2;
    uint32_t p = fr::load<fr::L>(sp());
    if (faulted()) return 20;
    sp() += 4;
    regs.sr = static_cast<uint16_t>(CcrOnly ? (regs.sr & 0xFF00u) | (w & 0xFFu) : w);
    jump<V>(p);
    MakeFromSR();
    return 20;
}

// RTE of the 68010/68020 lists: status word, program counter and format word, then the
// format's further words; format 1 (throwaway) loads its status word and reads the next frame
// from the stack it selects; an unknown format raises exception 14 with 8 bytes taken off.
inline uint32_t rte_format(uint32_t opcode) {
    fr::Insn<fr::form_full> I(opcode);
    if (!I.require_supervisor()) return 20;
    for (;;) {
        uint32_t w = fr::load<fr::W>(sp());
        uint32_t p = fr::load<fr::L>(sp() + 2);
        uint32_t f = fr::load<fr::W>(sp() + 6);
        if (faulted()) return 20;
        sp() += 8;
        switch (f >> 12) {
        case 0: break;
        case 1:
            regs.sr = static_cast<uint16_t>(w);
            MakeFromSR();
            continue;
        case 2: sp() += 4; break;
        case 8: sp() += 50; break;
        case 9: sp() += 12; break;
        case 0xA: sp() += 24; break;
        case 0xB: sp() += 84; break;
        default: Exception(14, 0); return 20;
        }
        regs.sr = static_cast<uint16_t>(w);
        MakeFromSR();
        m68k_setpc(p);
        return 20;
    }
}

template <int M, int V, bool Divide> inline uint32_t muldivl(uint32_t opcode) {
    constexpr uint32_t cycles = 8 + fr::ea_time<M, fr::L>;
    fr::Insn<V> I(opcode);
    const uint32_t ext = I.take_word();
    auto s = fr::operand<M, fr::L>(I, opcode & 7);
    uint32_t v;
    if (!get(s, v)) return cycles;
    I.end();
    if constexpr (Divide) m68k_divl(opcode, v, static_cast<uint16_t>(ext), I.addr + 2);
    else m68k_mull(opcode, v, static_cast<uint16_t>(ext));
    return cycles;
}

template <int V, bool ToControl> inline uint32_t movec(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    if (!I.require_supervisor()) return 8;
    const uint32_t e = I.take_word();
    uint32_t* r = &regs.registers[(e >> 12) & 15];
    const int ok = ToControl ? m68k_move2c(static_cast<int>(e & 0xFFF), r)
                             : m68k_movec2(static_cast<int>(e & 0xFFF), r);
    if (ok) I.end();
    return 8;
}

} // namespace l4

// LINK.L An,#d32 (68020 lists)
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<46, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        const uint32_t disp = I.take_long();
        if (l4::link<V>(opcode, disp)) I.end();
        return 22;
    }
};
// BKPT #k (68020 lists): the illegal-instruction exception with the next instruction stacked.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<48, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        I.end();
        return op_illg(opcode);
    }
};
// ILLEGAL (0x4AFC) is not an instruction: no family, the dispatch table gives op_illg_1.
VINTARIUM_PLACEHOLDER(58)
// MULL.L and DIVL.L <ea> (68020 lists): the register word comes first; the program counter
// moves past the instruction before the routine runs, so a division by zero stacks the next
// instruction. 8 + the long effective-address time.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<59, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::muldivl<Dm, V, false>(opcode); }
};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<60, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::muldivl<Dm, V, true>(opcode); }
};
// TRAP #n: vectors 32-47, the next instruction stacked.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<63, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        I.end();
        Exception(32 + static_cast<int>(opcode & 15), 0);
        return 4;
    }
};
// LINK.W An,#d16: 18 cycles (two more than the published 16). Form 5 takes the displacement from
// memory between two refills and writes the old An in between.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<64, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        if constexpr (V == fr::form_prefetch) {
            uint32_t& s = l4::sp();
            const uint32_t a = s - 4;
            if (a & 1) {
                I.address_error(a, 2);
                return 18;
            }
            s = a;
            regs.insn_ptr += 2;
            I.refill();
            fr::store<fr::L>(s, fr::areg(opcode));
            if (l4::faulted()) return 18;
            fr::areg(opcode) = s;
            s += fr::sext16((uint32_t(regs.prefetch[0]) << 8) | regs.prefetch[1]);
            regs.insn_ptr += 2;
            I.refill();
        } else {
            const uint32_t disp = fr::sext16(I.take_word());
            if (l4::link<V>(opcode, disp)) I.end();
        }
        return 18;
    }
};
// UNLK An: A7 = An, An = the long popped (for UNLK A7 that long is A7's final value). Form 5
// sets A7 before it tests An for oddness.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<65, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        uint32_t& s = l4::sp();
        s = fr::areg(opcode);
        if constexpr (V == fr::form_prefetch) {
            if (s & 1) {
                I.address_error(s, 2);
                return 12;
            }
        }
        const uint32_t v = fr::load<fr::L>(s);
        if (l4::faulted()) return 12;
        s += 4;
        fr::areg(opcode) = v;
        I.end();
        return 12;
    }
};
// MOVE An,USP (privileged)
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<66, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        if (!I.require_supervisor()) return 4;
        regs.usp = fr::areg(opcode);
        I.end();
        return 4;
    }
};
// MOVE USP,An (privileged); MOVE USP,A7 replaces the active supervisor stack pointer.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<67, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        if (!I.require_supervisor()) return 4;
        fr::areg(opcode) = regs.usp;
        I.end();
        return 4;
    }
};
// RESET (privileged): the chips a reset line reaches; the processor state stays.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<68, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        if (!I.require_supervisor()) return 132;
        customreset();
        I.end();
        return 132;
    }
};
// NOP
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<69, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        I.end();
        return 4;
    }
};
// STOP #sr (privileged): the whole word becomes sr, then the processor is stopped; the main loop
// lets time pass until an interrupt is taken, which stacks STOP + 4.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<70, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        if (!I.require_supervisor()) return 4;
        regs.sr = static_cast<uint16_t>(I.take_word());
        MakeFromSR();
        regs.stop_state = 1;
        regs.special_flags |= SPCFLAG_STOP;
        I.end();
        return 4;
    }
};
// RTE: the 68000 list pops the 6-byte frame (forms 4 and 5); lists 0-3 read the format word.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<71, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        if constexpr (V == fr::form_own || V == fr::form_prefetch) return l4::return_with_sr<V, false>(opcode);
        else return l4::rte_format(opcode);
    }
};
// RTD #d (68010 instruction, accepted by the 68000 list): A7 = A7 + 4 + d.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<72, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        const uint32_t disp = fr::sext16(I.take_word());
        if (l4::stack_odd(I)) return 16;
        const uint32_t p = fr::load<fr::L>(l4::sp());
        if (l4::faulted()) return 16;
        l4::sp() += 4 + disp;
        l4::jump<V>(p);
        return 16;
    }
};
// RTS: the jump comes before A7 += 4, so a return that resets the machine leaves A7 = 0xF004.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<73, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t) {
        const uint32_t p = fr::load<fr::L>(l4::sp());
        if (l4::faulted()) return 16;
        l4::jump<V>(p);
        l4::sp() += 4;
        return 16;
    }
};
// TRAPV: exception 7 with the next instruction stacked when V is set.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<74, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        I.end();
        if (regflags.overflow) Exception(7, I.addr + 2);
        return 4;
    }
};
// RTR: only the condition codes come from the popped word.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<75, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::return_with_sr<V, true>(opcode); }
};
// MOVEC Rc,Rn and MOVEC Rn,Rc (68010 and up, privileged): a control register the level lacks
// leaves insn_ptr on the MOVEC, whose address the routine's exception 4 stacks.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<76, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::movec<V, false>(opcode); }
};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<77, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::movec<V, true>(opcode); }
};
