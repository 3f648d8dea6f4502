// Handler semantics of definitions 101-110 and 122-130 (OR, AND, MUL, DIV, ABCD, SBCD, PACK, UNPK, EXG).
#pragma once
#include "cpu/handlers/frame.h"
#include "cpu/handlers/line0_run.h"
#include "cpu/handlers/op.h"

namespace l8 {

// ---- OR, AND ----------------------------------------------------------------------------------
enum LogOp { log_or, log_and };
// The mask drops operand bits above the operation size, so the flags and the returned value depend
// on Sz bits only. X is not changed.
template <LogOp O, int Sz> inline uint32_t logic(uint32_t s, uint32_t d) {
    const uint32_t r = (O == log_or ? (d | s) : (d & s)) & fr::mask<Sz>;
    fr::flags_logic<Sz>(r);
    return r;
}
// <ea>,Dn: long operations from a register or an immediate take two clocks more.
template <LogOp O, int Sz, int Sm, int V> inline uint32_t logic_to_reg(uint32_t opcode) {
    constexpr uint32_t base = Sz != fr::L ? 4u : (Sm == fr::Dreg || Sm == fr::Immd) ? 8u : 6u;
    constexpr uint32_t cycles = base + fr::ea_time<Sm, Sz>;
    fr::Insn<V> I(opcode);
    auto s = fr::operand<Sm, Sz>(I, opcode & 7);
    uint32_t sv;
    // A failed read leaves before Dn or the flags are written.
    if (!s.read(sv)) return cycles;
    const uint32_t n = (opcode >> 9) & 7;
    fr::set_d<Sz>(n, logic<O, Sz>(sv, fr::get_d<Sz>(n)));
    I.end();
    return cycles;
}
// Dn,<ea>: read-modify-write of a memory operand.
template <LogOp O, int Sz, int Dm, int V> inline uint32_t logic_to_mem(uint32_t opcode) {
    constexpr uint32_t cycles = (Sz == fr::L ? 12u : 8u) + fr::ea_time<Dm, Sz>;
    fr::Insn<V> I(opcode);
    auto d = fr::operand<Dm, Sz>(I, opcode & 7);
    // The shift keeps the line number above the register field (0x8350 >> 9 is 0x41 for D1), so
    // this relies on get_d using only the low three bits.
    const uint32_t sv = fr::get_d<Sz>(opcode >> 9);
    uint32_t dv;
    if (!d.read(dv)) return cycles;
    // logic runs while the argument is evaluated, so the flags already describe the result when
    // commit starts the write.
    I.commit(d, logic<O, Sz>(sv, dv));
    return cycles;
}

// ---- MULU, MULS, DIVU, DIVS ---------------------------------------------------------------------
template <bool Signed, int Sm, int V> inline uint32_t mul(uint32_t opcode) {
    constexpr uint32_t cycles = 70u + fr::ea_time<Sm, fr::W>;
    fr::Insn<V> I(opcode);
    auto s = fr::operand<Sm, fr::W>(I, opcode & 7);
    uint32_t sv;
    if (!s.read(sv)) return cycles;
    uint32_t& d = fr::dreg(opcode >> 9);
    uint32_t p;
    if constexpr (Signed) {
        // 16 x 16 signed fits in 32 bits: at most 2^30.
        const int32_t a = int32_t(fr::sext16(d)), b = int32_t(fr::sext16(sv));
        p = uint32_t(a * b);
    } else {
        // Both factors are unsigned 32-bit values, so the largest product, 0xFFFF * 0xFFFF =
        // 0xFFFE0001, fits without overflow.
        p = (d & 0xFFFFu) * (sv & 0xFFFFu);
    }
    d = p;
    // The flags cover the whole 32-bit product, so N is bit 31 for MULU too: 0xFFFE0001 sets it.
    fr::flags_logic<fr::L>(p);
    I.end();
    return cycles;
}

// Result of a word division: quotient and remainder, or overflow. Dividend is all 32 bits of Dn.
struct DivResult {
    // Set when the quotient does not fit in 16 bits, unsigned for divu and signed for divs. div
    // then leaves Dn as it was.
    bool overflow;
    uint32_t quotient, remainder; // low 16 bits meaningful
};
// The divisor must not be zero; div tests for that first. 0x10000 / 1 gives 0x10000, one more than
// a word holds, so it reports overflow.
inline DivResult divu(uint32_t dividend, uint32_t divisor) {
    const uint32_t q = dividend / divisor, r = dividend % divisor;
    return {q > 0xFFFFu, q, r};
}
// The divisor must not be zero and is taken as a signed word. C++ division truncates toward zero
// and the remainder has the dividend's sign: -7 / 2 gives quotient -3, remainder -1.
inline DivResult divs(uint32_t dividend, uint32_t divisor) {
    // 64-bit: -2^31 / -1 = 2^31 has no 32-bit representation.
    const int64_t a = int32_t(dividend), b = int32_t(fr::sext16(divisor));
    const int64_t q = a / b, r = a % b;
    return {q < -32768 || q > 32767, uint32_t(q), uint32_t(r)};
}
template <bool Signed, int Sm, int V> inline uint32_t div(uint32_t opcode) {
    constexpr uint32_t cycles = (Signed ? 158u : 140u) + fr::ea_time<Sm, fr::W>;
    fr::Insn<V> I(opcode);
    auto s = fr::operand<Sm, fr::W>(I, opcode & 7);
    uint32_t sv;
    if (!s.read(sv)) return cycles;
    uint32_t& d = fr::dreg(opcode >> 9);
    // The zero-divide frame holds the next instruction's address.
    I.end();
    if (sv == 0) {
        regflags.overflow = 0;
        Exception(5, I.addr);
        return cycles;
    }
    const DivResult q = Signed ? divs(d, sv) : divu(d, sv);
    regflags.carry = 0;
    // Overflow leaves both the dividend in Dn and the old Z in place; only C, V and N are written.
    if (q.overflow) {
        regflags.overflow = 1;
        regflags.negative = 1;
        return cycles;
    }
    regflags.overflow = 0;
    // Only the low word is tested, since that is all of the quotient Dn receives.
    regflags.zero = (q.quotient & 0xFFFFu) == 0 ? 1u : 0u;
    regflags.negative = (q.quotient >> 15) & 1u;
    // The remainder goes to the upper word and the quotient to the lower: 100007 / 10 is 10000
    // remainder 7, stored as 0x00072710.
    d = (q.remainder << 16) | (q.quotient & 0xFFFFu);
    return cycles;
}

// ---- ABCD, SBCD ---------------------------------------------------------------------------------
// Packed decimal on one byte with X as third operand. Z is only cleared; invalid digits take the
// same steps (no validity check).
inline uint32_t abcd(uint32_t s, uint32_t d) {
    // Adds in binary, then corrects each digit. 0x47 + 0x58 with X set: lo is 16, raw 0xA0, plus 6
    // is 0xA6, which is a carry, plus 0x60 is 0x106. The result is 0x06 with C and X set.
    s &= 0xFFu;
    d &= 0xFFu;
    const uint32_t x = regflags.extend ? 1u : 0u;
    const uint32_t lo = (s & 0x0Fu) + (d & 0x0Fu) + x;
    const uint32_t raw = (s & 0xF0u) + (d & 0xF0u) + lo;
    uint32_t v = raw + (lo > 9 ? 6u : 0u);
    // The mask must reach bit 9: 0xFF + 0xFF with X set gives 0x205 here, and a mask of 0x1F0
    // would lose that carry.
    const uint32_t c = (v & 0x3F0u) > 0x90u ? 1u : 0u;
    if (c) v += 0x60u;
    regflags.carry = regflags.extend = c;
    // Leaving Z alone on a zero byte lets a chain of byte additions end with Z telling whether the
    // whole number was zero, if Z was set beforehand.
    if (v & 0xFFu) regflags.zero = 0;
    regflags.negative = (v >> 7) & 1u;
    // V means the decimal correction turned bit 7 on: 0x45 + 0x35 has raw 0x7A and result 0x80.
    regflags.overflow = (!(raw & 0x80u) && (v & 0x80u)) ? 1u : 0u;
    return v & 0xFFu;
}
// Computes d - s - X. For 0x12 - 0x34 with X clear, raw is -34, the low digit borrow takes 6 more
// and the 0x60 step leads to -136, whose low byte is 0x78, with C and X set.
inline uint32_t sbcd(uint32_t s, uint32_t d) {
    const int32_t si = int32_t(s & 0xFFu), di = int32_t(d & 0xFFu);
    const int32_t x = regflags.extend ? 1 : 0;
    const int32_t lo = (di & 0x0F) - (si & 0x0F) - x;
    const int32_t raw = di - si - x;
    const int32_t corr = lo < 0 ? 6 : 0;
    int32_t v = raw - corr;
    // The 0x60 step follows raw alone, the borrow raw - corr: they differ only for invalid digits.
    if (raw < 0) v -= 0x60;
    // An invalid digit shows the difference: 0x10 - 0x0F has raw 1 but raw - corr is -5, so the
    // borrow is set while the result stays 0xFB.
    const uint32_t c = (raw - corr) < 0 ? 1u : 0u;
    const uint32_t uv = uint32_t(v), uraw = uint32_t(raw);
    regflags.carry = regflags.extend = c;
    if (uv & 0xFFu) regflags.zero = 0;
    regflags.negative = (uv >> 7) & 1u;
    // The reverse of the abcd test: V means the correction turned bit 7 off.
    regflags.overflow = ((uraw & 0x80u) && !(uv & 0x80u)) ? 1u : 0u;
    return uv & 0xFFu;
}
template <bool Add, int V> inline uint32_t bcd_reg(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t x = (opcode >> 9) & 7;
    const uint32_t s = fr::get_d<fr::B>(opcode), d = fr::get_d<fr::B>(x);
    fr::set_d<fr::B>(x, Add ? abcd(s, d) : sbcd(s, d));
    I.end();
    return 6;
}
// -(Ay),-(Ax): source first; with x = y the destination starts from the decremented register.
template <bool Add, int V> inline uint32_t bcd_mem(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    auto s = fr::operand<fr::Apdi, fr::B>(I, opcode & 7);
    auto d = fr::operand<fr::Apdi, fr::B>(I, opcode >> 9);
    uint32_t sv, dv;
    // Both reads must succeed before the arithmetic runs, because abcd and sbcd overwrite the X
    // they take as input.
    if (!s.read(sv)) return 18;
    if (!d.read(dv)) return 18;
    I.commit(d, Add ? abcd(sv, dv) : sbcd(sv, dv));
    return 18;
}

// ---- PACK, UNPK (68020) -------------------------------------------------------------------------
inline uint32_t pack_digits(uint32_t v) { return ((v & 0x0Fu) | ((v >> 4) & 0xF0u)) & 0xFFu; }
// Spreads the two digits over two bytes: 0x42 becomes 0x0402.
inline uint32_t unpack_digits(uint32_t b) { return ((b & 0xF0u) << 4) | (b & 0x0Fu); }
// Predecrements An by the byte step and returns the new address (stored before the access).
inline uint32_t predec_byte(uint32_t n) {
    uint32_t& a = fr::areg(n);
    // The step depends on the register number: on the 68000 family a byte step of A7 is 2, which
    // keeps the stack pointer even.
    a -= fr::step<fr::B>(n);
    return a;
}
// PACK adds the adjustment word before it squeezes the digits together, UNPK after it spreads
// them. Neither touches the flags.
template <bool Memory, int V> inline uint32_t pack(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t adj = I.take_word();
    const uint32_t y = opcode & 7, x = (opcode >> 9) & 7;
    if constexpr (Memory) {
        // The address moves downward, so the low byte is fetched first and the high byte from
        // below it, in big-endian order. Separate statements fix that order.
        const uint32_t lo = get_byte(predec_byte(y)) & 0xFFu;
        const uint32_t hi = get_byte(predec_byte(y)) & 0xFFu;
        const uint32_t v = ((hi << 8) | lo) + adj;
        put_byte(predec_byte(x), pack_digits(v));
    } else {
        // No mask is needed: pack_digits uses only bits 0-3 and 8-11, and carries move upward
        // only. 0x3432 with adjustment 0 packs to 0x42.
        fr::set_d<fr::B>(x, pack_digits(fr::dreg(y) + adj));
    }
    I.end();
    return 8;
}
template <bool Memory, int V> inline uint32_t unpk(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t adj = I.take_word();
    const uint32_t y = opcode & 7, x = (opcode >> 9) & 7;
    if constexpr (Memory) {
        const uint32_t b = get_byte(predec_byte(y)) & 0xFFu;
        const uint32_t v = (unpack_digits(b) + adj) & 0xFFFFu;
        put_byte(predec_byte(x), v);
        // The low byte was stored first, so the high byte lands below it: 0x42 with adjustment
        // 0x3030 gives 0x3432, with 0x34 at the lower address.
        put_byte(predec_byte(x), v >> 8);
    } else {
        fr::set_d<fr::W>(x, unpack_digits(fr::dreg(y) & 0xFFu) + adj);
    }
    I.end();
    return 8;
}

// ---- EXG ------------------------------------------------------------------------------------------
// Register x (bits 11-9) of bank X with register y (bits 2-0) of bank Y; 0 data, 8 address.
template <uint32_t X, uint32_t Y, int V> inline uint32_t exg(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    // The register array holds D0-D7 at 0-7 and A0-A7 at 8-15. For EXG D2,A3 (0xC58B) this swaps
    // entries 2 and 11.
    uint32_t& a = regs.registers[X + ((opcode >> 9) & 7)];
    uint32_t& b = regs.registers[Y + (opcode & 7)];
    // When both fields name the same register, a and b are one object, and the copy leaves its
    // value intact.
    const uint32_t t = a;
    a = b;
    b = t;
    I.end();
    return 6;
}

} // namespace l8

// OR and AND: 101/122 <ea>,Dn; 105/126 Dn,<ea>.
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<101, Sz, Sm, Dm, Rep, V> : hx::Run<l8::logic_to_reg<l8::log_or, Sz, Sm, V>> {};
// The memory operand is the destination here, so its mode comes from Dm, while the <ea>,Dn forms
// pass Sm.
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<105, Sz, Sm, Dm, Rep, V> : hx::Run<l8::logic_to_mem<l8::log_or, Sz, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<122, Sz, Sm, Dm, Rep, V> : hx::Run<l8::logic_to_reg<l8::log_and, Sz, Sm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<126, Sz, Sm, Dm, Rep, V> : hx::Run<l8::logic_to_mem<l8::log_and, Sz, Dm, V>> {};

// DIVU, DIVS, MULU, MULS.
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<102, Sz, Sm, Dm, Rep, V> : hx::Run<l8::div<false, Sm, V>> {};
// Sz is not passed on, as div and mul fix the source at word size.
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<110, Sz, Sm, Dm, Rep, V> : hx::Run<l8::div<true, Sm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<123, Sz, Sm, Dm, Rep, V> : hx::Run<l8::mul<false, Sm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<130, Sz, Sm, Dm, Rep, V> : hx::Run<l8::mul<true, Sm, V>> {};

// SBCD (103 Dy,Dx; 104 -(Ay),-(Ax)) and ABCD (124, 125).
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<103, Sz, Sm, Dm, Rep, V> : hx::Run<l8::bcd_reg<false, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<104, Sz, Sm, Dm, Rep, V> : hx::Run<l8::bcd_mem<false, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<124, Sz, Sm, Dm, Rep, V> : hx::Run<l8::bcd_reg<true, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<125, Sz, Sm, Dm, Rep, V> : hx::Run<l8::bcd_mem<true, V>> {};

// PACK (106 Dy,Dx; 107 -(Ay),-(Ax)) and UNPK (108, 109): 68020, lists 0-2.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<106, Sz, Sm, Dm, Rep, V> : hx::Run<l8::pack<false, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<107, Sz, Sm, Dm, Rep, V> : hx::Run<l8::pack<true, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<108, Sz, Sm, Dm, Rep, V> : hx::Run<l8::unpk<false, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<109, Sz, Sm, Dm, Rep, V> : hx::Run<l8::unpk<true, V>> {};

// EXG: 127 Dx,Dy; 128 Ax,Ay; 129 Dx,Ay.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<127, Sz, Sm, Dm, Rep, V> : hx::Run<l8::exg<0, 0, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<128, Sz, Sm, Dm, Rep, V> : hx::Run<l8::exg<8, 8, V>> {};
// The data register is taken from bits 11-9 and the address register from bits 2-0; a swap has no
// direction, so one mixed form is enough.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<129, Sz, Sm, Dm, Rep, V> : hx::Run<l8::exg<0, 8, V>> {};
