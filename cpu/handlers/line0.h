// Handler semantics of definitions 0-32 (immediate and bit operations, MOVEP, 68020 line-0 forms).
#pragma once
#include "cpu/handlers/frame.h"
#include "cpu/handlers/line0_run.h"
#include "cpu/handlers/op.h"

namespace l0 {

// ---- immediate operations to CCR and SR -----------------------------------------------------
// Def 0/1 ORSR, 4/5 ANDSR, 15/16 EORSR; the .B forms reach only the condition codes.
enum SrOp { sr_or, sr_and, sr_eor };
template <SrOp O, bool Whole, int V> inline uint32_t status_op(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    if constexpr (Whole) {
        if (!I.require_supervisor()) return 20;
    }
    uint32_t w = I.take_word();
    if constexpr (!Whole) w &= 0xFFu; // the CCR forms use the low byte only
    MakeSR();
    if constexpr (O == sr_or) regs.sr = uint16_t(regs.sr | w);
    else if constexpr (O == sr_and) regs.sr = uint16_t(regs.sr & (Whole ? w : (0xFF00u | w)));
    else regs.sr = uint16_t(regs.sr ^ w);
    MakeFromSR();
    I.end();
    return 20;
}

// ---- ORI, ANDI, SUBI, ADDI, EORI, CMPI #imm,<ea> ----------------------------------------------
enum ImmOp { im_or, im_and, im_sub, im_add, im_eor, im_cmp };
template <ImmOp O, int Sz, int Dm> constexpr uint32_t imm_cycles() {
    constexpr bool l = Sz == fr::L;
    if constexpr (O == im_cmp) {
        if constexpr (Dm == fr::Dreg) return l ? 14u : 8u;
        else return (l ? 12u : 8u) + fr::ea_time<Dm, Sz>;
    } else {
        if constexpr (Dm == fr::Dreg) return l ? 16u : 8u;
        else return (l ? 20u : 12u) + fr::ea_time<Dm, Sz>;
    }
}
template <ImmOp O, int Sz, int Dm, int V> inline uint32_t imm_op(uint32_t opcode) {
    constexpr uint32_t cycles = imm_cycles<O, Sz, Dm>();
    fr::Insn<V> I(opcode);
    auto s = fr::operand<fr::Immd, Sz>(I, 0);
    auto d = fr::operand<Dm, Sz>(I, opcode & 7);
    uint32_t sv, dv;
    s.read(sv);
    if (!d.read(dv)) return cycles;
    if constexpr (O == im_cmp) {
        fr::cmp_flags<Sz>(sv, dv);
        I.end();
    } else {
        uint32_t r;
        if constexpr (O == im_or) {
            r = (dv | sv) & fr::mask<Sz>;
            fr::flags_logic<Sz>(r);
        } else if constexpr (O == im_and) {
            r = dv & sv;
            fr::flags_logic<Sz>(r);
        } else if constexpr (O == im_eor) {
            r = (dv ^ sv) & fr::mask<Sz>;
            fr::flags_logic<Sz>(r);
        } else if constexpr (O == im_add) r = fr::add_flags<Sz>(sv, dv);
        else r = fr::sub_flags<Sz>(sv, dv);
        I.commit(d, r);
    }
    return cycles;
}

// ---- BTST, BCHG, BCLR, BSET -----------------------------------------------------------------
// Static forms take the bit number from the first extension word (Sm = imm1), dynamic forms from
// Dn (Sm = Dreg). A data-register operand is 32 bits wide, any other operand one byte.
enum BitOp { bit_tst, bit_chg, bit_clr, bit_set };
template <BitOp O, bool Static, int Dm> constexpr uint32_t bit_cycles() {
    constexpr uint32_t extra = Static ? 4u : 0u;
    if constexpr (Dm == fr::Dreg) return extra + (O == bit_tst ? 6u : O == bit_clr ? 10u : 8u);
    else return extra + (O == bit_tst ? 4u : 8u) + fr::ea_time<Dm, fr::B>;
}
template <BitOp O, bool Static, int Dm, int V> inline uint32_t bit_op(uint32_t opcode) {
    constexpr int Sz = Dm == fr::Dreg ? fr::L : fr::B;
    constexpr uint32_t cycles = bit_cycles<O, Static, Dm>();
    fr::Insn<V> I(opcode);
    uint32_t n;
    if constexpr (Static) n = I.take_word();
    else n = fr::dreg(opcode >> 9); // read before any change: BCHG D2,D2 tests the old value
    n &= Sz == fr::L ? 31u : 7u;
    auto d = fr::operand<Dm, Sz>(I, opcode & 7);
    uint32_t v;
    if (!d.read(v)) return cycles;
    const uint32_t bit = 1u << n;
    regflags.zero = (v & bit) ? 0u : 1u;
    if constexpr (O == bit_tst) {
        I.end();
    } else {
        if constexpr (O == bit_chg) v ^= bit;
        else if constexpr (O == bit_clr) v &= ~bit;
        else v |= bit;
        I.commit(d, v); // written back even when unchanged: a chip register sees the write
    }
    return cycles;
}

// ---- MOVEP ----------------------------------------------------------------------------------
// Every other byte from An + d16, most significant first, one byte access per 24-bit address.
template <int Sz, bool ToMemory, int V> inline uint32_t movep(uint32_t opcode) {
    constexpr int n = Sz == fr::L ? 4 : 2;
    constexpr uint32_t cycles = Sz == fr::L ? 24u : 16u;
    fr::Insn<V> I(opcode);
    auto m = fr::operand<fr::Ad16, fr::B>(I, opcode & 7);
    const uint32_t a = m.address();
    const uint32_t dn = (opcode >> 9) & 7;
    if constexpr (ToMemory) {
        const uint32_t v = fr::dreg(dn);
        for (int k = 0; k < n; k++) put_byte(a + 2u * uint32_t(k), v >> (8 * (n - 1 - k)));
    } else {
        uint32_t v = 0;
        for (int k = 0; k < n; k++) v = (v << 8) | (get_byte(a + 2u * uint32_t(k)) & 0xFFu);
        fr::set_d<Sz>(dn, v);
    }
    I.end();
    return cycles;
}

} // namespace l0

// ORSR, ANDSR, EORSR to CCR (.B) and SR (.W).
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<0, Sz, Sm, Dm, Rep, V> : hx::Run<l0::status_op<l0::sr_or, false, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<1, Sz, Sm, Dm, Rep, V> : hx::Run<l0::status_op<l0::sr_or, true, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<4, Sz, Sm, Dm, Rep, V> : hx::Run<l0::status_op<l0::sr_and, false, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<5, Sz, Sm, Dm, Rep, V> : hx::Run<l0::status_op<l0::sr_and, true, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<15, Sz, Sm, Dm, Rep, V> : hx::Run<l0::status_op<l0::sr_eor, false, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<16, Sz, Sm, Dm, Rep, V> : hx::Run<l0::status_op<l0::sr_eor, true, V>> {};

// ORI, ANDI, SUBI, ADDI, EORI, CMPI #imm,<ea>.
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<3, Sz, Sm, Dm, Rep, V> : hx::Run<l0::imm_op<l0::im_or, Sz, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<6, Sz, Sm, Dm, Rep, V> : hx::Run<l0::imm_op<l0::im_and, Sz, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<7, Sz, Sm, Dm, Rep, V> : hx::Run<l0::imm_op<l0::im_sub, Sz, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<8, Sz, Sm, Dm, Rep, V> : hx::Run<l0::imm_op<l0::im_add, Sz, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<17, Sz, Sm, Dm, Rep, V> : hx::Run<l0::imm_op<l0::im_eor, Sz, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<18, Sz, Sm, Dm, Rep, V> : hx::Run<l0::imm_op<l0::im_cmp, Sz, Dm, V>> {};

// BTST, BCHG, BCLR, BSET: static (11-14) and dynamic (29-32).
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<11, Sz, Sm, Dm, Rep, V> : hx::Run<l0::bit_op<l0::bit_tst, true, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<12, Sz, Sm, Dm, Rep, V> : hx::Run<l0::bit_op<l0::bit_chg, true, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<13, Sz, Sm, Dm, Rep, V> : hx::Run<l0::bit_op<l0::bit_clr, true, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<14, Sz, Sm, Dm, Rep, V> : hx::Run<l0::bit_op<l0::bit_set, true, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<29, Sz, Sm, Dm, Rep, V> : hx::Run<l0::bit_op<l0::bit_tst, false, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<30, Sz, Sm, Dm, Rep, V> : hx::Run<l0::bit_op<l0::bit_chg, false, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<31, Sz, Sm, Dm, Rep, V> : hx::Run<l0::bit_op<l0::bit_clr, false, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<32, Sz, Sm, Dm, Rep, V> : hx::Run<l0::bit_op<l0::bit_set, false, Dm, V>> {};

// MOVEP: 25/26 memory to register, 27/28 register to memory.
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<25, Sz, Sm, Dm, Rep, V> : hx::Run<l0::movep<fr::W, false, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<26, Sz, Sm, Dm, Rep, V> : hx::Run<l0::movep<fr::L, false, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<27, Sz, Sm, Dm, Rep, V> : hx::Run<l0::movep<fr::W, true, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<28, Sz, Sm, Dm, Rep, V> : hx::Run<l0::movep<fr::L, true, V>> {};

// 68020 line-0 forms (lists 0-2 only).
#include "cpu/handlers/line0_020.h"
