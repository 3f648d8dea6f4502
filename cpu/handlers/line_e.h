// Handler semantics of definitions 137-156 (shifts, rotates, bit fields).
#pragma once
#include "cpu/handlers/frame.h"
#include "cpu/handlers/line0_run.h"
#include "cpu/handlers/op.h"

namespace le {

enum Kind { k_as, k_ls, k_rox, k_ro };

// Shifts or rotates the low S bits of v by n (0-63) places and writes C, X, V, N, Z as the 68000
// does for every count, including counts of the operand width or more. Host shifts stay below 64
// places on 64-bit values, so no count is undefined.
template <Kind K, bool Left, int Sz> inline uint32_t shift(uint32_t v, uint32_t n) {
    constexpr uint32_t S = fr::bytes<Sz> * 8;
    constexpr uint64_t m = fr::mask<Sz>;
    const uint64_t w = v & m;
    uint64_t r;
    uint32_t c = 0, ov = 0;
    bool keep_x = false;
    if constexpr (K == k_as || K == k_ls) {
        if (n == 0) {
            r = w;
            keep_x = true;
        } else if constexpr (Left) {
            const uint64_t t = w << n; // n <= 63: defined; bits past 63 are beyond S anyway
            r = t & m;
            c = uint32_t(t >> S) & 1u;
            if constexpr (K == k_as) {
                if (n >= S) {
                    ov = w != 0;
                } else {
                    const uint64_t top = (m << (S - 1 - n)) & m; // bits S-1 .. S-1-n
                    ov = (w & top) != 0 && (w & top) != top;
                }
            }
        } else if constexpr (K == k_as) {
            const uint64_t sign = (w >> (S - 1)) & 1u;
            const uint64_t ext = sign ? (w | ~m) : w; // copies of the sign above bit S-1
            if (n >= S) {
                r = sign ? m : 0;
                c = uint32_t(sign);
            } else {
                r = (ext >> n) & m;
                c = uint32_t(w >> (n - 1)) & 1u;
            }
        } else {
            r = w >> n;
            c = uint32_t(w >> (n - 1)) & 1u;
        }
    } else if constexpr (K == k_ro) {
        keep_x = true;
        const uint32_t k = n & (S - 1);
        r = Left ? ((w << k) | (w >> (S - k))) & m : ((w >> k) | (w << (S - k))) & m;
        if (n != 0) c = Left ? uint32_t(r & 1u) : uint32_t(r >> (S - 1)) & 1u;
    } else {
        // Through X: rotate the S + 1 bits X:v, the count reduced modulo S + 1 by subtraction.
        uint32_t k = n;
        if constexpr (S == 8) {
            if (k >= 36) k -= 36;
            if (k >= 18) k -= 18;
            if (k >= 9) k -= 9;
        } else if constexpr (S == 16) {
            if (k >= 34) k -= 34;
            if (k >= 17) k -= 17;
        } else {
            if (k >= 33) k -= 33;
        }
        const uint64_t x = regflags.extend ? 1u : 0u;
        if (k == 0) {
            r = w;
            keep_x = true;
            c = uint32_t(x);
        } else if constexpr (Left) {
            r = ((w << k) | (x << (k - 1)) | (w >> (S + 1 - k))) & m;
            c = uint32_t(w >> (S - k)) & 1u;
        } else {
            r = ((w >> k) | (x << (S - k)) | (w << (S + 1 - k))) & m;
            c = uint32_t(w >> (k - 1)) & 1u;
        }
    }
    regflags.carry = c;
    if (!keep_x) regflags.extend = c;
    regflags.overflow = ov;
    fr::set_nz<Sz>(uint32_t(r));
    return uint32_t(r);
}

// Operation of a definition: 137-140 count in the opcode, 141-144 in Dx, 145-148 memory.
template <int Def> constexpr Kind kind_of = Kind((Def - 137) & 3);

// Register forms: 6 + 2n (.B, .W) or 8 + 2n (.L) clocks, n the count before any reduction.
template <int Def, int Sz, int Rep, int V> inline uint32_t shift_reg(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t field = (opcode >> 9) & 7;
    uint32_t n;
    if constexpr (Def <= 140) n = uint32_t(imm8_table[field]);
    else n = fr::dreg(field) & 63u; // read before Dy is written
    const uint32_t y = opcode & 7;
    fr::set_d<Sz>(y, shift<kind_of<Def>, ((Rep >> 8) & 1) != 0, Sz>(fr::get_d<Sz>(y), n));
    I.end();
    return (Sz == fr::L ? 8u : 6u) + 2u * n;
}

// Memory forms: one word, one place; 8 + ea clocks.
template <int Def, int M, int Rep, int V> inline uint32_t shift_mem(uint32_t opcode) {
    constexpr uint32_t cycles = 8u + fr::ea_time<M, fr::W>;
    fr::Insn<V> I(opcode);
    auto d = fr::operand<M, fr::W>(I, opcode & 7);
    uint32_t v;
    if (!d.read(v)) return cycles;
    I.commit(d, shift<kind_of<Def>, ((Rep >> 8) & 1) != 0, fr::W>(v, 1));
    return cycles;
}

} // namespace le

// Register shifts and rotates.
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<137, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_reg<137, Sz, Rep, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<138, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_reg<138, Sz, Rep, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<139, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_reg<139, Sz, Rep, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<140, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_reg<140, Sz, Rep, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<141, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_reg<141, Sz, Rep, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<142, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_reg<142, Sz, Rep, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<143, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_reg<143, Sz, Rep, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<144, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_reg<144, Sz, Rep, V>> {};

// Memory shifts and rotates: the single operand's mode arrives as Sm (or Dm).
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<145, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_mem<145, Sm != fr::no_mode ? Sm : Dm, Rep, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<146, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_mem<146, Sm != fr::no_mode ? Sm : Dm, Rep, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<147, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_mem<147, Sm != fr::no_mode ? Sm : Dm, Rep, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<148, Sz, Sm, Dm, Rep, V> : hx::Run<le::shift_mem<148, Sm != fr::no_mode ? Sm : Dm, Rep, V>> {};

// Bit fields (68020, lists 0-2).
#include "cpu/handlers/line_e_bf.h"
