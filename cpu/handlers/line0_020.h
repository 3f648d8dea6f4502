// Handler semantics of the 68020 line-0 definitions: CHK2/CMP2 (2), CALLM (9), RTM (10),
// CAS (19, 20, 23), CAS2 (21, 24) and MOVES (22). Only lists 0-2 hold them.
#pragma once
#include "core/dispatch.h"
#include "cpu/handlers/frame.h"
#include "cpu/handlers/line0_run.h"
#include "cpu/handlers/op.h"

namespace l0 {

// Register 0-15 named by bits 15-12 of an extension word.
inline uint32_t& reg_of(uint32_t ext) { return regs.registers[(ext >> 12) & 15]; }

// CHK2 (bit 11 of the extension word set) and CMP2: signed bounds at a and a + size.
template <int Sz, int M, int V> inline uint32_t chk2(uint32_t opcode) {
    constexpr uint32_t cycles = 4u + fr::ea_time<M, fr::W>;
    fr::Insn<V> I(opcode);
    const uint32_t ext = I.take_word();
    auto e = fr::operand<M, Sz>(I, opcode & 7);
    const uint32_t a = e.address();
    const int32_t lower = int32_t(fr::sext<Sz>(fr::load<Sz>(a)));
    const int32_t upper = int32_t(fr::sext<Sz>(fr::load<Sz>(a + fr::bytes<Sz>)));
    const uint32_t r = reg_of(ext);
    const int32_t v = int32_t((ext & 0x8000) ? r : fr::sext<Sz>(r)); // An: all 32 bits
    regflags.zero = (v == lower || v == upper) ? 1u : 0u;
    regflags.carry = (v < lower || v > upper) ? 1u : 0u;
    I.end();
    if ((ext & 0x800) && regflags.carry) Exception(6, I.addr);
    return cycles;
}

// CAS Dc,Du,<ea>: compare memory with Dc; equal stores Du, unequal loads Dc.
template <int Sz, int M, int V> inline uint32_t cas(uint32_t opcode) {
    constexpr uint32_t cycles = (Sz == fr::L ? 16u : 12u) + fr::ea_time<M, Sz>;
    fr::Insn<V> I(opcode);
    const uint32_t ext = I.take_word();
    auto e = fr::operand<M, Sz>(I, opcode & 7);
    uint32_t m;
    if (!e.read(m)) return cycles;
    fr::cmp_flags<Sz>(fr::get_d<Sz>(ext), m);
    if (regflags.zero) e.write(fr::get_d<Sz>(ext >> 6));
    else fr::set_d<Sz>(ext, m);
    I.end();
    return cycles;
}

// CAS2 Dc1:Dc2,Du1:Du2,(Rn1):(Rn2).
template <int Sz, int V> inline uint32_t cas2(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t e1 = I.take_word(), e2 = I.take_word();
    const uint32_t a1 = reg_of(e1), a2 = reg_of(e2);
    const uint32_t m1 = fr::load<Sz>(a1), m2 = fr::load<Sz>(a2);
    fr::cmp_flags<Sz>(fr::get_d<Sz>(e1), m1);
    if (regflags.zero) fr::cmp_flags<Sz>(fr::get_d<Sz>(e2), m2);
    if (regflags.zero) {
        fr::store<Sz>(a1, fr::get_d<Sz>(e1 >> 6));
        fr::store<Sz>(a2, fr::get_d<Sz>(e2 >> 6));
    } else {
        fr::set_d<Sz>(e1, m1);
        fr::set_d<Sz>(e2, m2);
    }
    I.end();
    return 12;
}

// MOVES (privileged): register to memory with bit 11 set, else memory to register.
template <int Sz, int M> constexpr uint32_t moves_cycles() {
    const uint32_t bw = M == fr::Aind || M == fr::Aipi ? 16u
                        : M == fr::Apdi                ? 20u
                        : M == fr::Ad8r                ? 28u
                        : M == fr::absl                ? 32u
                                                       : 24u; // (d16,An), abs.W
    return Sz == fr::L ? bw + 8u : bw;
}
template <int Sz, int M, int V> inline uint32_t moves(uint32_t opcode) {
    constexpr uint32_t cycles = moves_cycles<Sz, M>();
    fr::Insn<V> I(opcode);
    if (!I.require_supervisor()) return cycles;
    const uint32_t ext = I.take_word();
    auto e = fr::operand<M, Sz>(I, opcode & 7);
    uint32_t& r = reg_of(ext);
    if (ext & 0x800) {
        const uint32_t v = r;
        if (!e.prepare()) return cycles;
        e.write(v);
    } else {
        uint32_t v;
        if (!e.read(v)) return cycles;
        if (ext & 0x8000) r = fr::sext<Sz>(v);
        else fr::set_d<Sz>((ext >> 12) & 7, v);
    }
    I.end();
    return cycles;
}

// CALLM and RTM: the module call is not performed; illegal instruction past the opcode word.
template <int V> inline uint32_t module_op(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    I.end();
    op_illg(opcode);
    return 4;
}

} // namespace l0

template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<2, Sz, Sm, Dm, Rep, V> : hx::Run<l0::chk2<Sz, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<9, Sz, Sm, Dm, Rep, V> : hx::Run<l0::module_op<V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<10, Sz, Sm, Dm, Rep, V> : hx::Run<l0::module_op<V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<19, Sz, Sm, Dm, Rep, V> : hx::Run<l0::cas<fr::B, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<20, Sz, Sm, Dm, Rep, V> : hx::Run<l0::cas<fr::W, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<23, Sz, Sm, Dm, Rep, V> : hx::Run<l0::cas<fr::L, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<21, Sz, Sm, Dm, Rep, V> : hx::Run<l0::cas2<fr::W, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<24, Sz, Sm, Dm, Rep, V> : hx::Run<l0::cas2<fr::L, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<22, Sz, Sm, Dm, Rep, V> : hx::Run<l0::moves<Sz, Dm, V>> {};
