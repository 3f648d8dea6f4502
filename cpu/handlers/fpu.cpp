// The floating-point coprocessor on host doubles (see fpu.h). Every value is held and computed
// as a double; the 80-bit extended precision is not kept between instructions.
#include "cpu/handlers/fpu.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/memory.h"

namespace {

// These four flags fill the low half of fpsr's top byte. fp_condition_bits builds them from a
// result, and fpp_cond reads back N, Z and NaN for the branches, sets and traps.
constexpr uint32_t cc_n = 0x08000000, cc_z = 0x04000000, cc_i = 0x02000000, cc_nan = 0x01000000;

// Operand sizes by format: for A0-A6 and for A7 and immediate data (a byte keeps A7 even).
constexpr int sz1[8] = {4, 4, 12, 12, 2, 8, 1, 0};
// Both tables are indexed by the format number and differ just at the byte format: 1 for A0-A6, 2
// here. FMOVE.B to -(A7) with A7 = 0x1000 therefore stores at 0x0FFE.
constexpr int sz2[8] = {4, 4, 12, 12, 2, 8, 2, 0};

// The mask lets callers pass a whole opcode or a shifted control word without isolating the
// register field first. The result is a reference, so assigning to it changes the CPU register.
uint32_t& dreg(uint32_t n) { return regs.registers[n & 7]; }
uint32_t& areg(uint32_t n) { return regs.registers[8 + (n & 7)]; }

uint64_t bits_of(double d) { return std::bit_cast<uint64_t>(d); }
double double_of(uint64_t b) { return std::bit_cast<double>(b); }

// Reading moves insn_ptr, so the order of takes must follow the order of the extension words. A
// caller that needs the address of the word itself has to call m68k_getpc before this.
uint32_t take_word() {
    const uint32_t w = do_get_mem_word(regs.insn_ptr);
    regs.insn_ptr += 2;
    return w;
}
uint32_t take_long() {
    const uint32_t l = do_get_mem_long(regs.insn_ptr);
    regs.insn_ptr += 4;
    return l;
}

// Line-F exception with the opcode's address stacked.
void illegal(uint32_t opcode, uint32_t at) {
    // The PC goes back to the opcode before op_illg runs, because the caller may already have
    // consumed extension words.
    m68k_setpc(at);
    op_illg(opcode);
}

// The condition byte is replaced as a whole, so flags of an earlier result cannot linger; the
// lower 24 bits of fpsr stay.
void set_cc(double r) { regs.fpsr = (regs.fpsr & 0x00FFFFFFu) | fp_condition_bits(r); }

// FINT by the rounding mode of fpcr bits 5-4: nearest (ties to even), zero, minus, plus.
double round_by_mode(double v) {
    switch ((regs.fpcr >> 4) & 3) {
    case 0: {
        // The tie goes to the even neighbour: 2.5 has floor 2, which is even, and gives 2, while
        // 3.5 has floor 3 and gives 4. copysign keeps the sign of a zero result: -0.5 has floor
        // -1, which steps to 0 and comes back as -0. For an infinity diff is NaN, both tests fail,
        // and the infinity is returned.
        const double f = std::floor(v), diff = v - f;
        if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) return std::copysign(f + 1.0, v);
        return std::copysign(f, v);
    }
    case 1: return std::trunc(v);
    case 2: return std::floor(v);
    default: return std::ceil(v);
    }
}

// FSCALE's integer factor, truncated and clamped where ldexp saturates anyway.
int scale_factor(double s) {
    // The value must not be NaN, since converting that to int is undefined. operate answers NaN
    // operands before it gets to scale, and scale takes infinities itself.
    const double t = std::trunc(s);
    if (t > 100000.0) return 100000;
    if (t < -100000.0) return -100000;
    return static_cast<int>(t);
}

// FSCALE. An infinite factor multiplies by 2^src itself, so 0 by +inf and inf by -inf are NaN.
double scale(double d, double s) { return std::isinf(s) ? d * std::exp2(s) : std::ldexp(d, scale_factor(s)); }

// The NaN a dyadic operation returns: the destination's before the source's, made quiet (host
// arithmetic does not fix which of two NaNs it returns).
double nan_of(double d, double s) { return double_of(bits_of(std::isnan(d) ? d : s) | 0x0008000000000000ull); }

// ---- operands of the general forms and of FMOVE to memory ------------------------------------

// Where the operand of the opcode's mode and register lies.
struct Operand {
    // kind starts as none, so an early return from locate reports an illegal form. addr has a
    // meaning just for memory; for data_reg the callers take the register number from the opcode.
    enum Kind { none, data_reg, memory } kind = none;
    uint32_t addr = 0;
};

// Decodes (and steps) the operand of format f. Returns kind none for the illegal forms.
Operand locate(uint32_t opcode, int f) {
    // The address register is stepped here, before the operand is read or written. A caller that
    // rejects the instruction afterwards must restore it, which fpp_opp does in its fail path.
    const uint32_t mode = (opcode >> 3) & 7, reg = opcode & 7;
    const int size = reg == 7 ? sz2[f] : sz1[f];
    Operand o;
    switch (mode) {
    case 0:
        // A data register holds 32 bits, so the 8-byte and 12-byte formats are refused and kind
        // stays none.
        if (f == fp_long || f == fp_single || f == fp_word || f == fp_byte) o.kind = Operand::data_reg;
        return o;
    case 1: return o;
    case 2: o.addr = areg(reg); break;
    case 3:
        o.addr = areg(reg);
        areg(reg) += static_cast<uint32_t>(size);
        break;
    case 4:
        areg(reg) -= static_cast<uint32_t>(size);
        o.addr = areg(reg);
        break;
    case 7:
        if (reg == 4) {
            // Immediate data lies in the instruction stream: its address is the current PC, and
            // insn_ptr then skips it so that execution resumes behind it. A byte occupies a whole
            // word with its value in the low half, hence the extra 1.
            o.addr = m68k_getpc();
            regs.insn_ptr += sz2[f];
            if (f == fp_byte) o.addr += 1;
            break;
        }
        if (reg > 4) return o;
        [[fallthrough]];
    default:
        // Displacement, indexed, absolute and PC-relative modes end up here; get_fp_ad consumes
        // their extension words.
        if (!get_fp_ad(opcode, &o.addr)) return o;
        break;
    }
    o.kind = Operand::memory;
    return o;
}

// w[0] comes from the lowest address and holds the sign and exponent; w[1] and w[2] are the high
// and low halves of the mantissa or the digits.
fp_words load3(uint32_t a) { return {get_long(a), get_long(a + 4), get_long(a + 8)}; }
void store3(uint32_t a, const fp_words& w) {
    put_long(a, w[0]);
    put_long(a + 4, w[1]);
    put_long(a + 8, w[2]);
}

double read_value(const Operand& o, uint32_t reg, int f) {
    if (o.kind == Operand::data_reg) {
        // Word and byte operands use the low end of the register and are sign-extended: 0x0000FF80
        // read as a byte is -128, whatever the upper bits hold.
        const uint32_t v = dreg(reg);
        switch (f) {
        case fp_long: return static_cast<double>(static_cast<int32_t>(v));
        case fp_single: return fp_from_single(v);
        case fp_word: return static_cast<double>(static_cast<int16_t>(v & 0xFFFF));
        default: return static_cast<double>(static_cast<int8_t>(v & 0xFF));
        }
    }
    const uint32_t a = o.addr;
    switch (f) {
    case fp_long: return static_cast<double>(static_cast<int32_t>(get_long(a)));
    case fp_single: return fp_from_single(get_long(a));
    case fp_extended: return fp_from_extended(load3(a));
    case fp_packed: return fp_from_packed(load3(a));
    case fp_word: return static_cast<double>(static_cast<int16_t>(get_word(a) & 0xFFFF));
    case fp_double: {
        // The high long is read in a statement of its own because C++ leaves the evaluation order
        // of function arguments open; this fixes the bus order as a, then a + 4.
        const uint32_t hi = get_long(a);
        return fp_from_double(hi, get_long(a + 4));
    }
    default: return static_cast<double>(static_cast<int8_t>(get_byte(a) & 0xFF));
    }
}

void write_value(const Operand& o, uint32_t reg, int f, double v) {
    if (o.kind == Operand::data_reg) {
        // Word and byte stores keep the rest of the register: 0x12345678 receiving -1 as a byte
        // becomes 0x123456FF. The long and single formats replace the full 32 bits.
        uint32_t& d = dreg(reg);
        switch (f) {
        case fp_long: d = fp_to_integer(v, fp_long); break;
        case fp_single: d = fp_to_single(v); break;
        case fp_word: d = (d & 0xFFFF0000u) | fp_to_integer(v, fp_word); break;
        default: d = (d & 0xFFFFFF00u) | fp_to_integer(v, fp_byte); break;
        }
        return;
    }
    const uint32_t a = o.addr;
    switch (f) {
    case fp_long: put_long(a, fp_to_integer(v, fp_long)); break;
    case fp_single: put_long(a, fp_to_single(v)); break;
    case fp_extended: store3(a, fp_to_extended(v)); break;
    case fp_packed: store3(a, fp_to_packed(v)); break;
    case fp_word: put_word(a, fp_to_integer(v, fp_word)); break;
    case fp_double: {
        uint32_t hi, lo;
        fp_to_double(v, hi, lo);
        put_long(a, hi);
        put_long(a + 4, lo);
        break;
    }
    default: put_byte(a, fp_to_integer(v, fp_byte)); break;
    }
}

// ---- the constant ROM -------------------------------------------------------------------------

struct RomConstant {
    // The offset is matched against the low seven bits of the control word. The table has gaps, so
    // fpp_opp searches it and treats an offset without an entry as illegal.
    uint32_t offset;
    uint64_t bits;
};
// The doubles nearest to the 68881 ROM values.
constexpr RomConstant rom_constants[] = {
    {0x00, 0x400921FB54442D18}, {0x0B, 0x3FD34413509F79FF}, {0x0C, 0x4005BF0A8B145769}, {0x0D, 0x3FF71547652B82FE},
    {0x0E, 0x3FDBCB7B1526E50E}, {0x0F, 0x0000000000000000}, {0x30, 0x3FE62E42FEFA39EF}, {0x31, 0x40026BB1BBB55516},
    {0x32, 0x3FF0000000000000}, {0x33, 0x4024000000000000}, {0x34, 0x4059000000000000}, {0x35, 0x40C3880000000000},
    {0x36, 0x4197D78400000000}, {0x37, 0x4341C37937E08000}, {0x38, 0x4693B8B5B5056E17}, {0x39, 0x4D384F03E93FF9F5},
    {0x3A, 0x5A827748F9301D32}, {0x3B, 0x75154FDD7F73BF3C},
};

// ---- general operations -------------------------------------------------------------------------

// Monadic and dyadic operations; false for an opmode outside the table.
bool operate(uint32_t opmode, double src, uint32_t cw) {
    // dst refers to the register itself while d keeps its old value, so the operations below can
    // still use the first operand. An unknown opmode returns false before dst has been written.
    double& dst = regs.fp_regs[(cw >> 7) & 7];
    const double d = dst;
    double r;
    // Opmodes 0x20 to 0x28 are the two-operand ones that store a result. Taking NaNs out first
    // makes the choice of NaN predictable and keeps them away from the integer conversion in
    // scale_factor.
    if (opmode >= 0x20 && opmode <= 0x28 && (std::isnan(d) || std::isnan(src))) {
        dst = nan_of(d, src);
        set_cc(dst);
        return true;
    }
    switch (opmode) {
    case 0x00: r = src; break;
    case 0x01: r = round_by_mode(src); break;
    case 0x02: r = std::sinh(src); break;
    case 0x03: r = std::trunc(src); break;
    case 0x04: r = std::sqrt(src); break;
    case 0x06: r = std::log1p(src); break;
    case 0x08: r = std::expm1(src); break;
    case 0x09: r = std::tanh(src); break;
    case 0x0A: r = std::atan(src); break;
    case 0x0C: r = std::asin(src); break;
    case 0x0D: r = std::atanh(src); break;
    case 0x0E: r = std::sin(src); break;
    case 0x0F: r = std::tan(src); break;
    case 0x10: r = std::exp(src); break;
    case 0x11: r = std::exp2(src); break;
    case 0x12: r = std::pow(10.0, src); break;
    case 0x14: r = std::log(src); break;
    case 0x15: r = std::log10(src); break;
    case 0x16: r = std::log2(src); break;
    case 0x18: r = std::fabs(src); break;
    case 0x19: r = std::cosh(src); break;
    case 0x1A: r = -src; break;
    case 0x1C: r = std::acos(src); break;
    case 0x1D: r = std::cos(src); break;
    case 0x1E:
    case 0x1F: {
        // Exponent and mantissa (in [1, 2)) of a finite value; zero gives zero.
        if (std::isinf(src)) {
            r = std::numeric_limits<double>::quiet_NaN();
            break;
        }
        if (src == 0.0 || std::isnan(src)) {
            r = src;
            break;
        }
        // frexp returns a mantissa in [0.5, 1), so both parts are shifted by one binary place. For
        // 12 it gives 0.75 and e = 4, which become exponent 3 and mantissa 1.5.
        int e = 0;
        const double m = std::frexp(src, &e);
        r = opmode == 0x1E ? static_cast<double>(e - 1) : 2.0 * m;
        break;
    }
    case 0x20:
    case 0x24: r = d / src; break;
    // fmod truncates the quotient, whereas remainder at 0x25 rounds it to the nearest integer,
    // ties to even. With d = 7 and src = 4 the results are 3 and -1.
    case 0x21: r = std::fmod(d, src); break;
    case 0x22: r = d + src; break;
    case 0x23:
    case 0x27: r = d * src; break;
    case 0x25: r = std::remainder(d, src); break;
    case 0x26: r = scale(d, src); break;
    case 0x28: r = d - src; break;
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37:
        dst = std::sin(src);
        regs.fp_regs[cw & 7] = std::cos(src);
        set_cc(dst);
        return true;
    case 0x38: {
        // Ordered compare of dst with src; nothing stored.
        uint32_t c = 0;
        // NaN has to be tested first: both comparisons below are false for it, and c = 0 would
        // then read as "greater". Two equal infinities compare as equal and set just Z.
        if (std::isnan(d) || std::isnan(src)) c = cc_nan;
        else if (d == src) c = cc_z;
        else if (d < src) c = cc_n;
        regs.fpsr = c;
        return true;
    }
    case 0x3A: regs.fpsr = fp_condition_bits(src); return true;
    default: return false;
    }
    // The operations that leave the switch by break store their result and set the flags here; the
    // compare, the test and the sine-cosine pair have returned already.
    dst = r;
    set_cc(r);
    return true;
}

// ---- control registers and FMOVEM -------------------------------------------------------------

uint32_t* control_register(int k) {
    // The order 0, 1, 2 matches the select bits 4, 2, 1 in move_control and the ascending memory
    // order of the three registers, so changing it would alter the stored layout.
    switch (k) {
    case 0: return &regs.fpcr;
    case 1: return &regs.fpsr;
    default: return &regs.fpiar;
    }
}

// Opclasses 100 (memory to FPCR/FPSR/FPIAR) and 101 (the other way). False when illegal.
bool move_control(uint32_t opcode, uint32_t cw, bool to_memory) {
    const uint32_t mode = (opcode >> 3) & 7, reg = opcode & 7;
    const uint32_t select = (cw >> 10) & 7;
    // Calls f for the selected registers in the order FPCR, FPSR, FPIAR; the transfers below rely
    // on that order to walk memory upwards.
    auto each = [&](auto&& f) {
        for (int k = 0; k < 3; k++)
            if (select & (4u >> k)) f(*control_register(k));
    };
    if (mode == 0) {
        each([&](uint32_t& c) {
            if (to_memory) dreg(reg) = c;
            else c = dreg(reg);
        });
        return true;
    }
    if (mode == 1) return false;
    if (mode == 7 && reg == 4) {
        // Each selected register takes its own long from the instruction stream, which also moves
        // the PC past the data.
        if (!to_memory) each([&](uint32_t& c) { c = take_long(); });
        return true;
    }
    if (mode == 7 && reg > 4) return false;
    uint32_t a;
    if (!get_fp_ad(opcode, &a)) return false;
    // Predecrement reserves the whole block at once and then fills it upwards. With three
    // registers selected and A0 = 0x1000, a starts at 0xFF4, FPCR goes there, FPSR to 0xFF8, FPIAR
    // to 0xFFC, and A0 ends at 0xFF4.
    const uint32_t n = 4u * static_cast<uint32_t>(std::popcount(select));
    if (mode == 4) a -= n;
    // The start is kept because a moves on during the transfer: -(An) must end at the start of the
    // block and (An)+ behind it.
    const uint32_t first = a;
    each([&](uint32_t& c) {
        if (to_memory) put_long(a, c);
        else c = get_long(a);
        a += 4;
    });
    if (mode == 3) areg(reg) = a;
    else if (mode == 4) areg(reg) = first;
    return true;
}

// Opclasses 110 (memory to FP registers) and 111 (FP registers to memory). False when illegal.
bool movem_data(uint32_t opcode, uint32_t cw, bool to_memory) {
    const uint32_t mode = (opcode >> 3) & 7;
    uint32_t a;
    if (!get_fp_ad(opcode, &a)) return false;
    const uint32_t kind = (cw >> 11) & 3;
    // Bit 0 of kind selects a list held in the data register named by control word bits 6-4;
    // otherwise the list is in the control word itself. The mask keeps the index into the movem
    // tables within 0 to 255.
    uint32_t list = (kind & 1) ? (dreg(cw >> 4) & 0xFF) : (cw & 0xFF);
    const bool predecrement = kind < 2;
    while (list) {
        // The two index tables serve the two directions of transfer, as the list is read
        // differently for predecrement. The loop runs until fpp_movem_next yields an empty list,
        // and an empty list at the start transfers nothing.
        const int r = predecrement ? fpp_movem_index2[list] : fpp_movem_index1[list];
        list = static_cast<uint32_t>(fpp_movem_next[list]);
        // A register takes 12 bytes. Predecrement moves down before the transfer, the other modes
        // move up after it, so a ends as the final value for An.
        if (predecrement) a -= 12;
        if (to_memory) {
            const fp_words w = fp_to_extended(regs.fp_regs[r]);
            if (predecrement) {
                // Going down, the longs are also accessed from the highest address to the lowest,
                // which matters where the order of bus accesses can be seen.
                put_long(a + 8, w[2]);
                put_long(a + 4, w[1]);
                put_long(a, w[0]);
            } else {
                store3(a, w);
            }
        } else {
            fp_words w;
            if (predecrement) {
                w[2] = get_long(a + 8);
                w[1] = get_long(a + 4);
                w[0] = get_long(a);
            } else {
                w = load3(a);
            }
            regs.fp_regs[r] = fp_from_extended(w);
        }
        if (!predecrement) a += 12;
    }
    // get_fp_ad left An alone, so the step for (An)+ and -(An) is written once here, after the
    // last transfer.
    if (mode == 3 || mode == 4) areg(opcode) = a;
    return true;
}

} // namespace

// ---- formats ----------------------------------------------------------------------------------

double fp_from_single(uint32_t v) { return static_cast<double>(std::bit_cast<float>(v)); }

uint32_t fp_to_single(double d) { return std::bit_cast<uint32_t>(static_cast<float>(d)); }

double fp_from_double(uint32_t hi, uint32_t lo) { return double_of((uint64_t(hi) << 32) | lo); }

void fp_to_double(double d, uint32_t& hi, uint32_t& lo) {
    const uint64_t b = bits_of(d);
    hi = static_cast<uint32_t>(b >> 32);
    lo = static_cast<uint32_t>(b);
}

double fp_from_extended(const fp_words& w) {
    // The sign moves to bit 63 of the double and is merged into each result, so zeros and
    // infinities keep it too.
    const uint64_t sign = uint64_t(w[0] >> 31) << 63;
    int e = static_cast<int>((w[0] >> 16) & 0x7FFF);
    uint64_t m = (uint64_t(w[1]) << 32) | w[2];
    if (e == 0x7FFF) {
        // The integer bit is left out of the test, so an infinity is recognised whether that bit
        // is set or clear.
        const uint64_t fraction = m & 0x7FFFFFFFFFFFFFFFull;
        if (fraction == 0) return double_of(sign | 0x7FF0000000000000ull);
        uint64_t payload = (fraction >> 11) & 0xFFFFFFFFFFFFFull;
        // The shift can lose the set bits of a NaN: a fraction of 1 leaves payload 0, which would
        // encode an infinity. Setting the top fraction bit keeps it a NaN.
        if (payload == 0) payload = 0x8000000000000ull;
        return double_of(sign | 0x7FF0000000000000ull | payload);
    }
    // A zero mantissa means zero at any exponent below 0x7FFF. It must leave here, since lead
    // would be 64 and a shift by 64 is undefined.
    if (m == 0) return double_of(sign);
    // Normalise (the integer bit is taken as stored), then round to 53 bits, nearest even.
    const int lead = std::countl_zero(m);
    m <<= lead;
    // Each place of normalising lowers the exponent by one. Exponent 0x4000 with w[1] = 0x40000000
    // has lead = 1, so exp = 16384 - 16383 - 1 = 0 and the value is 1.0.
    const int exp = e - 16383 - lead; // value = 1.f x 2^exp
    if (exp > 1023) return double_of(sign | 0x7FF0000000000000ull);
    int biased = exp + 1023;
    // A normal double keeps 53 of the 64 bits and drops 11. Below the normal range one more bit
    // goes per exponent step: biased = 0 drops 12, biased = -51 drops 63 and leaves a single bit.
    const int drop = biased >= 1 ? 11 : 11 + (1 - biased);
    if (drop > 64) return double_of(sign);
    uint64_t keep, rem, half;
    // With 64 bits dropped the value lies between half and the whole of the smallest denormal. It
    // is handled apart because shifting a 64-bit value by 64 is undefined; an exact half ties to
    // zero, more gives the smallest denormal.
    if (drop == 64) {
        keep = 0;
        rem = m;
        half = 1ull << 63;
    } else {
        keep = m >> drop;
        rem = m & ((1ull << drop) - 1);
        half = 1ull << (drop - 1);
    }
    if (rem > half || (rem == half && (keep & 1))) keep++;
    if (biased < 1) return double_of(sign | keep); // denormal (a carry makes the smallest normal)
    // Rounding up a mantissa of all ones carries into bit 53. Halving it and raising the exponent
    // keeps the value, and at the top of the range the result becomes an infinity.
    if (keep >> 53) {
        keep >>= 1;
        if (++biased >= 0x7FF) return double_of(sign | 0x7FF0000000000000ull);
    }
    return double_of(sign | (uint64_t(biased) << 52) | (keep & 0xFFFFFFFFFFFFFull));
}

fp_words fp_to_extended(double d) {
    const uint64_t b = bits_of(d);
    const uint32_t sign = static_cast<uint32_t>(b >> 32) & 0x80000000u;
    const int e = static_cast<int>((b >> 52) & 0x7FF);
    const uint64_t f = b & 0xFFFFFFFFFFFFFull;
    uint64_t m;
    int xe;
    if (e == 0x7FF) {
        xe = 0x7FFF;
        // The extended format has an explicit integer bit, set here for a NaN. Shifting by 11 is
        // the reverse of the shift in fp_from_extended, so the payload survives a store and
        // reload.
        m = f ? (1ull << 63) | (f << 11) : 0;
    } else if (e == 0) {
        if (f == 0) return {sign, 0, 0};
        // A denormal double is a normal number in the wider range. For f = 1, lead is 63 and xe =
        // 15372 - 63 = 15309, which is 16383 - 1074.
        const int lead = std::countl_zero(f);
        m = f << lead;
        xe = 15372 - lead; // f x 2^-1074 with the leading bit moved to bit 63
    } else {
        // The implied leading one becomes bit 63 and the exponent is rebiased. 1.0 gives
        // 0x3FFF0000, 0x80000000, 0; finite values fit exactly, so reloading them loses nothing.
        m = (1ull << 63) | (f << 11);
        xe = e - 1023 + 16383;
    }
    return {sign | (uint32_t(xe) << 16), static_cast<uint32_t>(m >> 32), static_cast<uint32_t>(m)};
}

// Packed decimal: sign, exponent sign, three exponent digits, one integer digit, sixteen fraction
// digits. An exponent field of all ones holds an infinity (zero fraction) or a NaN.
double fp_from_packed(const fp_words& w) {
    const bool negative = (w[0] >> 31) != 0;
    if ((w[0] & 0x7FFF0000u) == 0x7FFF0000u) {
        const double v = (w[1] | w[2]) ? std::numeric_limits<double>::quiet_NaN()
                                       : std::numeric_limits<double>::infinity();
        return negative ? -v : v;
    }
    // The digits as a decimal text; a nibble above 9 ends the number there.
    char text[32];
    int n = 0;
    // A nibble of 10 to 15 turns into one of the characters after '9', which from_chars does not
    // accept as a digit. The longest text is 23 characters, within the 32 of the buffer.
    auto digit = [&](uint32_t nib) { text[n++] = static_cast<char>(0x30 + (nib & 0xF)); };
    digit(w[0]);
    text[n++] = '.';
    for (int k = 28; k >= 0; k -= 4) digit(w[1] >> k);
    for (int k = 28; k >= 0; k -= 4) digit(w[2] >> k);
    text[n++] = 'E';
    // Bit 30 is the exponent's sign. As an example, 0xC0030001, 0x50000000, 0 gives the text
    // "1.5000000000000000E-003" and, with the sign from bit 31, -0.0015.
    const bool exp_negative = (w[0] >> 30) & 1;
    if (exp_negative) text[n++] = '-';
    for (int k = 24; k >= 16; k -= 4) digit(w[0] >> k);
    double v = 0.0;
    const auto res = std::from_chars(text, text + n, v);
    // from_chars leaves v unchanged when out of range. The integer part is one digit, so a
    // negative exponent can just underflow and a positive one just overflow; the exponent's sign
    // decides between 0 and infinity. A bad first digit gives NaN.
    if (res.ec == std::errc::result_out_of_range) v = exp_negative ? 0.0 : std::numeric_limits<double>::infinity();
    else if (res.ec != std::errc()) v = std::numeric_limits<double>::quiet_NaN();
    return negative ? -v : v;
}

fp_words fp_to_packed(double d) {
    const uint32_t sign = std::signbit(d) ? 0x80000000u : 0u;
    if (std::isinf(d)) return {sign | 0x7FFF0000u, 0, 0};
    if (std::isnan(d)) return {sign | 0x7FFF0000u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Seventeen significant digits, "d.dddddddddddddddde+xxx", without the locale.
    char text[64];
    // The sign is already in w[0], so the magnitude alone is converted. One byte of the buffer is
    // held back for the terminator, which stops the scan below.
    const auto res = std::to_chars(text, text + sizeof text - 1, std::fabs(d), std::chars_format::scientific, 16);
    *res.ptr = 0;
    fp_words w{sign, 0, 0};
    const char* p = text;
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    w[0] |= static_cast<uint32_t>(*p++ - '0');
    if (*p == '.') p++;
    // Eight digits go into each of the two fraction words, the first in the top nibble. 1234.5
    // prints as "1.2345000000000000e+03" and is stored as 0x00030001, 0x23450000, 0.
    for (int part = 1; part <= 2; part++) {
        for (int k = 0; k < 8; k++) {
            w[part] <<= 4;
            if (is_digit(*p)) w[part] |= static_cast<uint32_t>(*p++ - '0');
        }
    }
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '-') {
            w[0] |= 0x40000000u;
            p++;
        } else if (*p == '+') {
            p++;
        }
        uint32_t t = 0;
        // The exponent is packed as decimal digits, not as a binary number: "308" becomes 0x308 in
        // bits 27-16. Two-digit exponents leave the top digit zero.
        for (int k = 0; k < 3 && is_digit(*p); k++) t = (t << 4) | static_cast<uint32_t>(*p++ - '0');
        w[0] |= t << 16;
    }
    return w;
}

uint32_t fp_to_integer(double d, int format) {
    // Values beyond the format's range stick at its ends: as a byte, 300.7 stores 0x7F and -200
    // stores 0x80.
    const double hi = format == fp_long ? 2147483647.0 : format == fp_word ? 32767.0 : 127.0;
    const double lo = -hi - 1.0;
    // NaN stores the most negative long; a word or byte takes its low bits.
    const double t = std::isnan(d) ? -2147483648.0 : std::fmax(lo, std::fmin(std::trunc(d), hi));
    // The clamp has brought t into the int32_t range, which the first cast needs. Going through
    // the signed type gives negative values their two's complement bits, as a direct cast of a
    // negative double to unsigned is undefined.
    const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(t));
    return format == fp_long ? v : format == fp_word ? (v & 0xFFFF) : (v & 0xFF);
}

uint32_t fp_condition_bits(double r) {
    // NaN is reported alone. The other flags can combine: minus infinity gives N and I,
    // 0x0A000000.
    if (std::isnan(r)) return cc_nan;
    uint32_t c = 0;
    if (r < 0) c |= cc_n;
    if (r == 0) c |= cc_z;
    if (std::isinf(r)) c |= cc_i;
    return c;
}

// ---- the general instruction --------------------------------------------------------------------

int get_fp_ad(uint32_t opcode, uint32_t* ad) {
    // Returns 1 with the address in *ad, or 0 where the mode has none: registers, immediate data
    // and the unused encodings. Extension words are consumed on the way, so it may be called just
    // once per operand.
    const uint32_t mode = (opcode >> 3) & 7, reg = opcode & 7;
    switch (mode) {
    case 0:
    case 1: return 0;
    case 2:
    case 3:
    // An is returned unstepped for (An), (An)+ and -(An). The callers apply the step, since its
    // size depends on the instruction.
    case 4: *ad = areg(reg); return 1;
    case 5: *ad = areg(reg) + static_cast<uint32_t>(static_cast<int16_t>(take_word())); return 1;
    case 6: {
        const uint32_t ext = take_word();
        *ad = get_disp_ea_020(areg(reg), ext);
        return 1;
    }
    default:
        switch (reg) {
        // The short absolute address is sign-extended, so 0x8000 means 0xFFFF8000.
        case 0: *ad = static_cast<uint32_t>(static_cast<int16_t>(take_word())); return 1;
        case 1: *ad = take_long(); return 1;
        case 2: {
            // The base is the address of the extension word, so it must be taken before take_word
            // moves the PC.
            const uint32_t base = m68k_getpc();
            *ad = base + static_cast<uint32_t>(static_cast<int16_t>(take_word()));
            return 1;
        }
        case 3: {
            // As with the plain PC displacement, the base is the address of the extension word and
            // has to be read first.
            const uint32_t base = m68k_getpc();
            const uint32_t ext = take_word();
            *ad = get_disp_ea_020(base, ext);
            return 1;
        }
        default: return 0;
        }
    }
}

void fpp_opp(uint32_t opcode, uint32_t extra) {
    // An illegal form found late puts back the opcode's address and any register step.
    const uint32_t at = m68k_getpc() - 4;
    // The register field is saved whatever the mode is; for modes that use no address register,
    // restoring it writes back an unchanged value.
    const uint32_t areg_before = areg(opcode);
    auto fail = [&] {
        areg(opcode) = areg_before;
        illegal(opcode, at);
    };
    const uint32_t cw = extra & 0xFFFF;
    // Bits 15-13 select the operation class; class 1 has no case and goes to the illegal path.
    switch ((cw >> 13) & 7) {
    case 0:
    case 2: {
        // Format 7 in class 2 does not describe an operand but the constant ROM. It is caught
        // before locate, for which format 7 has size 0.
        if ((cw & 0xFC00) == 0x5C00) {
            for (const RomConstant& c : rom_constants) {
                if (c.offset == (cw & 0x7F)) {
                    regs.fp_regs[(cw >> 7) & 7] = double_of(c.bits);
                    return;
                }
            }
            return fail();
        }
        double src;
        // Bit 14 tells a source described by the opcode from one in a floating-point register;
        // bits 12-10 hold the format in the first case and the register number in the second.
        if (cw & 0x4000) {
            const int f = static_cast<int>((cw >> 10) & 7);
            const Operand o = locate(opcode, f);
            if (o.kind == Operand::none) return fail();
            src = read_value(o, opcode & 7, f);
        } else {
            src = regs.fp_regs[(cw >> 10) & 7];
        }
        // The opmode is checked after the source has been fetched, so on failure a stepped address
        // register has to be put back by fail.
        if (!operate(cw & 0x7F, src, cw)) return fail();
        return;
    }
    case 3: {
        const int f = static_cast<int>((cw >> 10) & 7);
        const Operand o = locate(opcode, f);
        // write_value has no case for format 7 and would store it as a byte, so it is refused
        // here.
        if (o.kind == Operand::none || f == 7) return fail();
        write_value(o, opcode & 7, f, regs.fp_regs[(cw >> 7) & 7]);
        return;
    }
    case 4:
    case 5:
        if (!move_control(opcode, cw, ((cw >> 13) & 7) == 5)) return fail();
        return;
    case 6:
    case 7:
        if (!movem_data(opcode, cw, ((cw >> 13) & 7) == 7)) return fail();
        return;
    default: return fail();
    }
}

// ---- conditions, branches, sets, traps ----------------------------------------------------------

int fpp_cond(uint32_t condition) {
    // The callers pass six bits, so 32 to 63 can occur; -1 lets them raise the illegal instruction
    // instead of treating it as false.
    if (condition >= 32) return -1;
    const bool nan = regs.fpsr & cc_nan, z = regs.fpsr & cc_z, n = regs.fpsr & cc_n;
    bool r;
    // Bit 4 does not change the outcome: 0x11 tests the same as 0x01. With NaN set and the other
    // flags clear, conditions 0 to 7 are false and 8 to 15 are true.
    switch (condition & 15) {
    case 0x0: r = false; break;
    case 0x1: r = z; break;
    case 0x2: r = !(nan || z || n); break;
    case 0x3: r = z || !(nan || n); break;
    case 0x4: r = n && !(nan || z); break;
    case 0x5: r = z || (n && !nan); break;
    case 0x6: r = !(nan || z); break;
    case 0x7: r = !nan; break;
    case 0x8: r = nan; break;
    case 0x9: r = nan || z; break;
    case 0xA: r = nan || !(n || z); break;
    case 0xB: r = nan || z || !n; break;
    case 0xC: r = nan || (n && !z); break;
    case 0xD: r = nan || z || n; break;
    case 0xE: r = !z; break;
    default: r = true; break;
    }
    return r ? 1 : 0;
}

// pc is the address just after the opcode, which is the base of the displacement. With pc = 0x1002
// a word displacement of 0xFFFE leads back to 0x1000, the branch itself.
void fbcc_opp(uint32_t opcode, uint32_t pc, uint32_t disp) {
    const int c = fpp_cond(opcode & 0x3F);
    if (c < 0) return illegal(opcode, pc - 2);
    if (!c) return;
    // Opcode bit 6 marks a long displacement, which is used as it is; a word must be sign-extended
    // for backward branches.
    if (!(opcode & 0x40)) disp = static_cast<uint32_t>(static_cast<int16_t>(disp & 0xFFFF));
    m68k_setpc(pc + disp);
}

void fscc_opp(uint32_t opcode, uint32_t extra) {
    const uint32_t at = m68k_getpc() - 4;
    const int c = fpp_cond(extra & 0x3F);
    if (c < 0) return illegal(opcode, at);
    const uint32_t v = c ? 0xFF : 0x00;
    const uint32_t mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (mode == 0) {
        dreg(reg) = (dreg(reg) & 0xFFFFFF00u) | v;
        return;
    }
    const uint32_t step = static_cast<uint32_t>(areg_byteinc[reg]);
    // get_fp_ad returns An as it stands, so predecrement has to come first. That mode does not
    // fail there, so the illegal path below never leaves a stepped register behind.
    if (mode == 4) areg(reg) -= step;
    uint32_t a;
    if (!get_fp_ad(opcode, &a)) return illegal(opcode, at);
    put_byte(a, v);
    if (mode == 3) areg(reg) += step;
}

void fdbcc_opp(uint32_t opcode, uint32_t extra) {
    // The displacement counts from its own word, so the base is read before the take. The word is
    // consumed even when no branch follows, which puts the PC on the next instruction.
    const uint32_t base = m68k_getpc();
    const uint32_t disp = static_cast<uint32_t>(static_cast<int16_t>(take_word()));
    const int c = fpp_cond(extra & 0x3F);
    if (c < 0) return illegal(opcode, base - 4);
    // A true condition ends the loop without touching the counter.
    if (c) return;
    uint32_t& d = dreg(opcode);
    // The counter is 16 bits wide and the upper half of the register stays. A count of 0 wraps to
    // 0xFFFF and falls through, so a counter of 2 lets the loop body run three times.
    const uint32_t low = (d - 1) & 0xFFFF;
    d = (d & 0xFFFF0000u) | low;
    if (low != 0xFFFF) m68k_setpc(base + disp);
}

void ftrapcc_opp(uint32_t opcode, uint32_t cw_addr) {
    // cw_addr points at the condition word, two bytes after the opcode, so both exceptions are
    // given cw_addr - 2.
    const int c = fpp_cond(get_word(cw_addr) & 0x3F);
    if (c < 0) return illegal(opcode, cw_addr - 2);
    if (c) Exception(7, cw_addr - 2);
}

// ---- state frames -------------------------------------------------------------------------------

void fsave_opp(uint32_t opcode) {
    const uint32_t at = m68k_getpc() - 2;
    uint32_t a;
    if (!get_fp_ad(opcode, &a)) return illegal(opcode, at);
    // get_fp_ad leaves -(An) unstepped; each frame type subtracts its own size and writes An back
    // after the store.
    const bool predecrement = ((opcode >> 3) & 7) == 4;
    if (cpu_level == 4) {
        // The 68040's idle frame is one long.
        if (predecrement) a -= 4;
        put_long(a, 0x41000000);
        if (predecrement) areg(opcode) = a;
        return;
    }
    // The 68881's idle frame: header, five zero longs, the trailing long; -(An) stores it from
    // the top down.
    if (predecrement) {
        // The frame is seven longs, 28 bytes: A7 = 0x2000 becomes 0x1FE4. k is unsigned, and the
        // loop stops at 0 before it could wrap.
        a -= 28;
        put_long(a + 24, 0x70000000);
        for (uint32_t k = 20; k >= 4; k -= 4) put_long(a + k, 0);
        put_long(a, 0x1F180000);
        areg(opcode) = a;
        return;
    }
    put_long(a, 0x1F180000);
    for (uint32_t k = 4; k <= 20; k += 4) put_long(a + k, 0);
    put_long(a + 24, 0x70000000);
}

void frestore_opp(uint32_t opcode) {
    const uint32_t at = m68k_getpc() - 2;
    uint32_t a;
    if (!get_fp_ad(opcode, &a)) return illegal(opcode, at);
    // Of the frame just the header is read; it decides how far (An)+ moves, and no floating-point
    // register changes.
    const uint32_t h = get_long(a);
    uint32_t length = 4;
    if (h >= 0x01000000) {
        const uint32_t size = (h >> 16) & 0xFF;
        // A header with a zero top byte keeps the length of 4. In the second table the length is
        // the size byte plus the 4 bytes of the header: the 0x1F180000 written by fsave_opp has
        // size 0x18 and gives 28, so a save and restore leave An where it began.
        if (cpu_level == 4) length = size == 0x30 ? 48 : size == 0x60 ? 96 : 4;
        else length = size == 0x18 ? 28 : size == 0x38 ? 60 : size == 0xB4 ? 184 : 4;
    }
    if (((opcode >> 3) & 7) == 3) areg(opcode) = a + length;
}
