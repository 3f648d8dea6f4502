// Line 4, single operand: NEGX, CLR, NEG, NOT, NBCD, TST, TAS, SWAP, EXT.W/.L/.B and the
// status-register moves (MOVE from SR, MOVE from CCR, MOVE to CCR, MOVE to SR).
// The table passes the effective address of these one-operand forms as the source mode (Sm).
#pragma once

namespace l4 {

// Read-modify-write (NEGX, NEG, NOT, NBCD, TAS): one read and one write at the same address,
// nothing holding the bus between them (TAS is not indivisible here).
template <int Sz, int M, int V, uint32_t Cycles, class F> inline uint32_t rmw(uint32_t opcode, F op) {
    fr::Insn<V> I(opcode);
    auto d = fr::operand<M, Sz>(I, opcode & 7);
    uint32_t s;
    if (!get(d, s)) return Cycles;
    I.commit(d, op(s));
    return Cycles;
}

// NEGX, NEG, NOT and CLR: 4 for Dn (6 for .L), else 8 + ea (12 + ea for .L).
template <int Sz, int M>
constexpr uint32_t unary_cycles = M == fr::Dreg ? (Sz == fr::L ? 6u : 4u)
                                                : (Sz == fr::L ? 12u : 8u) + fr::ea_time<M, Sz>;

template <int Sz> inline uint32_t negx(uint32_t s) {
    uint32_t r = (0u - s - regflags.extend) & fr::mask<Sz>;
    uint32_t sm = fr::top<Sz>(s), rm = fr::top<Sz>(r);
    regflags.carry = regflags.extend = sm | rm;
    regflags.overflow = sm & rm;
    if (r) regflags.zero = 0;
    regflags.negative = rm;
    return r;
}

template <int Sz> inline uint32_t neg(uint32_t s) {
    uint32_t r = (0u - s) & fr::mask<Sz>;
    regflags.carry = regflags.extend = s ? 1u : 0u;
    regflags.overflow = fr::top<Sz>(s & r);
    regflags.zero = s ? 0u : 1u;
    regflags.negative = fr::top<Sz>(r);
    return r;
}

// Decimal negate with extend, in 16-bit arithmetic; digits above 9 run through the same steps.
inline uint32_t nbcd(uint32_t s) {
    uint32_t t = (0u - (s & 0x0Fu) - regflags.extend) & 0xFFFFu;
    if (t > 9) t = (t - 6) & 0xFFFFu;
    uint32_t r = (t - (s & 0xF0u)) & 0xFFFFu;
    uint32_t c = (r & 0x1F0u) > 0x90u ? 1u : 0u;
    if (c) r -= 0x60;
    r &= 0xFFu;
    regflags.carry = regflags.extend = c;
    if (r) regflags.zero = 0;
    regflags.negative = fr::top<fr::B>(r);
    return r;
}

// MOVE from SR / from CCR: the word goes to Dn's low word or to memory, which is not read first.
template <int M, int V, bool Priv, uint32_t Mask> inline uint32_t move_from_sr(uint32_t opcode) {
    constexpr uint32_t cycles = M == fr::Dreg ? 6u : 8u + fr::ea_time<M, fr::W>;
    fr::Insn<V> I(opcode);
    if constexpr (Priv) {
        if (!I.require_supervisor()) return cycles;
    }
    auto d = fr::operand<M, fr::W>(I, opcode & 7);
    if (!d.prepare()) return cycles;
    MakeSR();
    I.commit(d, regs.sr & Mask);
    return cycles;
}

// MOVE to CCR / to SR: a word source (memory through wget, (An)+/-(An) step 2); CCR takes its low
// byte and keeps the system byte. MakeFromSR swaps stacks when the supervisor bit changes.
template <int M, int V, bool Whole> inline uint32_t move_to_sr(uint32_t opcode) {
    constexpr uint32_t cycles = 12 + fr::ea_time<M, fr::W>;
    fr::Insn<V> I(opcode);
    if constexpr (Whole) {
        if (!I.require_supervisor()) return cycles;
    }
    auto s = fr::operand<M, fr::W>(I, opcode & 7);
    uint32_t v;
    if (!get(s, v)) return cycles;
    if constexpr (Whole) {
        regs.sr = static_cast<uint16_t>(v);
    } else {
        MakeSR();
        regs.sr = static_cast<uint16_t>((regs.sr & 0xFF00u) | (v & 0xFFu));
    }
    MakeFromSR();
    I.end();
    return cycles;
}

// Dn-only forms (SWAP, EXT): 2 bytes, 4 cycles, N and Z of the result, V = C = 0.
template <int V, int FlagSz, class F> inline uint32_t on_dreg(uint32_t opcode, F op) {
    fr::Insn<V> I(opcode);
    uint32_t& d = fr::dreg(opcode);
    d = op(d);
    fr::flags_logic<FlagSz>(d);
    I.end();
    return 4;
}

} // namespace l4

// NEGX.z <ea>
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<38, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        return l4::rmw<Sz, Sm, V, l4::unary_cycles<Sz, Sm>>(opcode, l4::negx<Sz>);
    }
};
// MOVE SR,<ea>: unprivileged in the 68000 list (forms 4, 5), privileged in lists 0-3.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<39, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        return l4::move_from_sr<Sm, V, l4::from_sr_privileged<V>, 0xFFFFu>(opcode);
    }
};
// CLR.z <ea>: never reads the operand; (An)+/-(An) step before the write.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<40, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        constexpr uint32_t cycles = l4::unary_cycles<Sz, Sm>;
        fr::Insn<V> I(opcode);
        auto d = fr::operand<Sm, Sz>(I, opcode & 7);
        if (!d.prepare()) return cycles;
        regflags.negative = regflags.overflow = regflags.carry = 0;
        regflags.zero = 1;
        I.commit(d, 0);
        return cycles;
    }
};
// MOVE CCR,<ea> (68010 and up): the condition codes with a zero upper byte.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<41, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::move_from_sr<Sm, V, false, 0xFFu>(opcode); }
};
// NEG.z <ea>
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<42, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::rmw<Sz, Sm, V, l4::unary_cycles<Sz, Sm>>(opcode, l4::neg<Sz>); }
};
// MOVE <ea>,CCR
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<43, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::move_to_sr<Sm, V, false>(opcode); }
};
// NOT.z <ea>: X unchanged.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<44, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        return l4::rmw<Sz, Sm, V, l4::unary_cycles<Sz, Sm>>(opcode, [](uint32_t s) {
            uint32_t r = ~s & fr::mask<Sz>;
            fr::flags_logic<Sz>(r);
            return r;
        });
    }
};
// MOVE <ea>,SR (privileged)
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<45, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::move_to_sr<Sm, V, true>(opcode); }
};
// NBCD <ea>: 6 for Dn, else 8 + ea.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<47, Sz, Sm, Dm, Rep, V> {
    static constexpr uint32_t cycles = Sm == fr::Dreg ? 6u : 8u + fr::ea_time<Sm, fr::B>;
    static uint32_t run(uint32_t opcode) { return l4::rmw<fr::B, Sm, V, cycles>(opcode, l4::nbcd); }
};
// SWAP Dn
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<49, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        return l4::on_dreg<V, fr::L>(opcode, [](uint32_t d) { return (d << 16) | (d >> 16); });
    }
};
// EXT.W Dn: the low word takes the sign-extended low byte; the upper word stays.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<51, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        return l4::on_dreg<V, fr::W>(opcode, [](uint32_t d) { return (d & 0xFFFF0000u) | (fr::sext8(d) & 0xFFFFu); });
    }
};
// EXT.L Dn
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<53, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::on_dreg<V, fr::L>(opcode, fr::sext16); }
};
// EXTB.L Dn (the 68020 form, accepted by the 68000 list)
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<55, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::on_dreg<V, fr::L>(opcode, fr::sext8); }
};
// TST.z <ea>: all twelve modes (An for .W/.L, the PC-relative modes and #imm too); 4 + ea.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<56, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        constexpr uint32_t cycles = 4 + fr::ea_time<Sm, Sz>;
        fr::Insn<V> I(opcode);
        auto s = fr::operand<Sm, Sz>(I, opcode & 7);
        uint32_t v;
        if (!l4::get(s, v)) return cycles;
        fr::flags_logic<Sz>(v);
        I.end();
        return cycles;
    }
};
// TAS <ea>: flags of the byte, then the byte with bit 7 set is written back; 4 for Dn, 10 + ea.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<57, Sz, Sm, Dm, Rep, V> {
    static constexpr uint32_t cycles = Sm == fr::Dreg ? 4u : 10u + fr::ea_time<Sm, fr::B>;
    static uint32_t run(uint32_t opcode) {
        return l4::rmw<fr::B, Sm, V, cycles>(opcode, [](uint32_t s) {
            fr::flags_logic<fr::B>(s);
            return s | 0x80u;
        });
    }
};
