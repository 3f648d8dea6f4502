// Handler semantics of definitions 111-121 and 131-136 (ADD, SUB, CMP, EOR and their forms).
#pragma once
#include "cpu/handlers/frame.h"
#include "cpu/handlers/op.h"

namespace l9bd {

enum Alu : int { Add, Sub, Cmp, Eor };

// The operation at size Sz: flags stored, result (masked) returned; Cmp stores no result.
template <int K, int Sz> inline uint32_t alu(uint32_t s, uint32_t d) {
    if constexpr (K == Add) return fr::add_flags<Sz>(s, d);
    else if constexpr (K == Sub) return fr::sub_flags<Sz>(s, d);
    else if constexpr (K == Cmp) {
        fr::cmp_flags<Sz>(s, d);
        return d;
    } else {
        const uint32_t r = (s ^ d) & fr::mask<Sz>;
        fr::flags_logic<Sz>(r);
        return r;
    }
}

// ADD, SUB, CMP <ea>,Dn
template <int K, int Sz, int Sm, int V> inline uint32_t ea_to_dreg(uint32_t opcode) {
    constexpr bool reg_or_imm = Sm == fr::Dreg || Sm == fr::Areg || Sm == fr::Immd;
    constexpr uint32_t cycles = fr::ea_time<Sm, Sz> + (Sz != fr::L ? 4 : K == Cmp ? 6 : reg_or_imm ? 8 : 6);
    fr::Insn<V> I(opcode);
    auto s = fr::operand<Sm, Sz>(I, opcode & 7);
    uint32_t sv;
    if (!s.read(sv)) return cycles;
    const uint32_t n = (opcode >> 9) & 7;
    const uint32_t r = alu<K, Sz>(sv, fr::get_d<Sz>(n));
    if constexpr (K != Cmp) fr::set_d<Sz>(n, r);
    I.end();
    return cycles;
}

// ADDA, SUBA, CMPA <ea>,An: a word source is sign-extended; 32-bit operation; only CMPA sets flags.
template <int K, int Sz, int Sm, int V> inline uint32_t ea_to_areg(uint32_t opcode) {
    constexpr bool reg_or_imm = Sm == fr::Dreg || Sm == fr::Areg || Sm == fr::Immd;
    constexpr uint32_t cycles = fr::ea_time<Sm, Sz> + (K == Cmp ? 6 : Sz == fr::W || reg_or_imm ? 8 : 6);
    fr::Insn<V> I(opcode);
    auto s = fr::operand<Sm, Sz>(I, opcode & 7);
    uint32_t sv;
    if (!s.read(sv)) return cycles;
    sv = fr::sext<Sz>(sv);
    uint32_t& a = fr::areg(opcode >> 9);
    if constexpr (K == Add) a += sv;
    else if constexpr (K == Sub) a -= sv;
    else fr::cmp_flags<fr::L>(sv, a);
    I.end();
    return cycles;
}

// ADD, SUB, EOR Dn,<ea>: read-modify-write of a memory operand (EOR also of a data register).
template <int K, int Sz, int Dm, int V> inline uint32_t dreg_to_ea(uint32_t opcode) {
    constexpr uint32_t cycles = Dm == fr::Dreg ? (Sz == fr::L ? 8 : 4) : (Sz == fr::L ? 12 : 8) + fr::ea_time<Dm, Sz>;
    fr::Insn<V> I(opcode);
    const uint32_t sv = fr::get_d<Sz>(opcode >> 9);
    auto d = fr::operand<Dm, Sz>(I, opcode & 7);
    uint32_t dv;
    if (!d.read(dv)) return cycles;
    I.commit(d, alu<K, Sz>(sv, dv));
    return cycles;
}

// ADDX, SUBX Dy,Dx (M = Dreg) or -(Ay),-(Ax) (M = Apdi), and CMPM (Ay)+,(Ax)+ (M = Aipi): the
// source is Ry (bits 0-2), read first; the destination Rx (bits 9-11) with the registers as the
// source left them. ADDX and SUBX take X in and only ever clear Z.
template <int K, int Sz, int M, int V> inline uint32_t pair(uint32_t opcode) {
    constexpr uint32_t cycles = M == fr::Aipi   ? (Sz == fr::L ? 20 : 12)
                                : M == fr::Dreg ? (Sz == fr::L ? 8 : 4)
                                                : (Sz == fr::L ? 30 : 18);
    fr::Insn<V> I(opcode);
    auto s = fr::operand<M, Sz>(I, opcode & 7);
    auto d = fr::operand<M, Sz>(I, (opcode >> 9) & 7);
    uint32_t sv, dv;
    if (!s.read(sv)) return cycles;
    if (!d.read(dv)) return cycles;
    if constexpr (K == Cmp) {
        fr::cmp_flags<Sz>(sv, dv);
        I.end();
    } else {
        I.commit(d, K == Sub ? fr::subx_flags<Sz>(sv, dv) : fr::addx_flags<Sz>(sv, dv));
    }
    return cycles;
}

} // namespace l9bd

// Each definition forwards to its semantic template (the call may hold commas).
#define VINTARIUM_L9BD(DEF, ...)                                                           \
    template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<DEF, Sz, Sm, Dm, Rep, V> { \
        static uint32_t run(uint32_t opcode) { return l9bd::__VA_ARGS__(opcode); }         \
    };

VINTARIUM_L9BD(111, ea_to_dreg<l9bd::Sub, Sz, Sm, V>) // SUB <ea>,Dn
VINTARIUM_L9BD(112, ea_to_areg<l9bd::Sub, fr::W, Sm, V>) // SUBA.W
VINTARIUM_L9BD(113, pair<l9bd::Sub, Sz, fr::Dreg, V>) // SUBX Dy,Dx
VINTARIUM_L9BD(114, pair<l9bd::Sub, Sz, fr::Apdi, V>) // SUBX -(Ay),-(Ax)
VINTARIUM_L9BD(115, dreg_to_ea<l9bd::Sub, Sz, Dm, V>) // SUB Dn,<ea>
VINTARIUM_L9BD(116, ea_to_areg<l9bd::Sub, fr::L, Sm, V>) // SUBA.L
VINTARIUM_L9BD(117, ea_to_dreg<l9bd::Cmp, Sz, Sm, V>) // CMP <ea>,Dn
VINTARIUM_L9BD(118, ea_to_areg<l9bd::Cmp, fr::W, Sm, V>) // CMPA.W
VINTARIUM_L9BD(119, ea_to_areg<l9bd::Cmp, fr::L, Sm, V>) // CMPA.L
VINTARIUM_L9BD(120, pair<l9bd::Cmp, Sz, fr::Aipi, V>) // CMPM (Ay)+,(Ax)+
VINTARIUM_L9BD(121, dreg_to_ea<l9bd::Eor, Sz, Dm, V>) // EOR Dn,<ea>
VINTARIUM_L9BD(131, ea_to_dreg<l9bd::Add, Sz, Sm, V>) // ADD <ea>,Dn
VINTARIUM_L9BD(132, ea_to_areg<l9bd::Add, fr::W, Sm, V>) // ADDA.W
VINTARIUM_L9BD(133, pair<l9bd::Add, Sz, fr::Dreg, V>) // ADDX Dy,Dx
VINTARIUM_L9BD(134, pair<l9bd::Add, Sz, fr::Apdi, V>) // ADDX -(Ay),-(Ax)
VINTARIUM_L9BD(135, dreg_to_ea<l9bd::Add, Sz, Dm, V>) // ADD Dn,<ea>
VINTARIUM_L9BD(136, ea_to_areg<l9bd::Add, fr::L, Sm, V>) // ADDA.L

#undef VINTARIUM_L9BD
