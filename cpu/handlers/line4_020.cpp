// MOVEC and the 32-bit multiply and divide of the 68010/68020 levels (see line4_020.h).
#include "cpu/handlers/line4_020.h"

#include <cstdio>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/memory.h"

// These start at zero and change here only through m68k_move2c, whose masks drop bits that then
// read back as 0.
uint32_t cacr, tc, itt0, itt1, dtt0, dtt1, caar;

namespace {

// Whether control register r exists at the running processor level (0x805 only for reading).
bool movec_valid(int r, bool reading) {
    // Dropping bit 11 lets one limit cover both banks: 0x001 and 0x801 both give 1.
    const int low = r & 0x7FF;
    if (cpu_level == 1) {
        // The mask leaves just 0 and 1, so level 1 accepts 0x000, 0x001, 0x800 and 0x801.
        if ((r & 0x7FE) != 0 || low > 2) return false;
    } else if (cpu_level == 4) {
        if (r == 0x802) return false;
    } else if (low > 2) {
        return false;
    }
    // Numbers such as 0x008 or 0x900 pass the level 4 test above and are stopped by these ranges.
    if (r >= 0 && r <= 7) return true;
    if (r >= 0x800 && r <= 0x804) return true;
    return reading && r == 0x805;
}

// Z keeps its earlier value. Callers return before writing Dr or Dq, so the dividend survives an
// overflow.
void divl_overflow() {
    regflags.overflow = 1;
    regflags.negative = 1;
    regflags.carry = 0;
}

void set_quotient_flags(uint32_t q) {
    regflags.overflow = 0;
    regflags.carry = 0;
    regflags.zero = q == 0;
    regflags.negative = q >> 31;
}

} // namespace

int m68k_move2c(int regno, uint32_t* r) {
    if (!movec_valid(regno, false)) {
        // Address 16 holds vector 4, the one raised below; the exception is still taken after the
        // quit flags are set.
        if (get_long(16) == 0) {
            std::puts("This program requires a 68020 CPU!");
            broken_in = 1;
            regs.special_flags |= SPCFLAG_BRK;
            bQuitProgram = 1;
        }
        Exception(4, 0);
        return 0;
    }
    const uint32_t v = *r;
    switch (regno) {
    case 0x000: regs.sfc = v & 7; break;
    case 0x001: regs.dfc = v & 7; break;
    // A write of 0x0F reads back as 3, except at level 4, where just bits 31 and 15 are kept.
    case 0x002: cacr = v & (cpu_level == 4 ? 0x80008000u : 3u); break;
    case 0x003: tc = v & 0xC000; break;
    case 0x004: itt0 = v & 0xFFFFE364; break;
    case 0x005: itt1 = v & 0xFFFFE364; break;
    case 0x006: dtt0 = v & 0xFFFFE364; break;
    case 0x007: dtt1 = v & 0xFFFFE364; break;
    case 0x800: regs.usp = v; break;
    case 0x801: regs.vbr = v; break;
    case 0x802: caar = v & 0xFC; break;
    case 0x803:
        regs.msp = v;
        // While master is set, A7 is the live copy of this stack pointer, so it must change
        // together with the saved field.
        if (regs.master) regs.registers[15] = v;
        break;
    default: // 0x804
        regs.isp = v;
        if (!regs.master) regs.registers[15] = v;
        break;
    }
    return 1;
}

int m68k_movec2(int regno, uint32_t* r) {
    if (!movec_valid(regno, true)) {
        Exception(4, 0);
        return 0;
    }
    switch (regno) {
    case 0x000: *r = regs.sfc; break;
    case 0x001: *r = regs.dfc; break;
    case 0x002: *r = cacr; break;
    case 0x003: *r = tc; break;
    case 0x004: *r = itt0; break;
    case 0x005: *r = itt1; break;
    case 0x006: *r = dtt0; break;
    case 0x007: *r = dtt1; break;
    case 0x800: *r = regs.usp; break;
    case 0x801: *r = regs.vbr; break;
    case 0x802: *r = caar; break;
    // Pushes and pops move A7 alone, so the saved field can be stale for the active stack.
    case 0x803: *r = regs.master ? regs.registers[15] : regs.msp; break;
    case 0x804: *r = regs.master ? regs.isp : regs.registers[15]; break;
    default: *r = 0; break; // 0x805
    }
    return 1;
}

void m68k_divl(uint32_t, uint32_t d, uint16_t ext, uint32_t oldpc) {
    if (d == 0) {
        Exception(5, oldpc);
        return;
    }
    uint32_t& dq = regs.registers[(ext >> 12) & 7];
    uint32_t& dr = regs.registers[ext & 7];
    if (!(ext & 0x800)) {
        // Bit 10 selects the 64-bit dividend Dr:Dq; otherwise Dq is divided alone.
        const uint32_t hi = (ext & 0x400) ? dr : 0;
        // The quotient fits 32 bits exactly when hi < d: with hi = 1 and d = 1 it would be at
        // least 2^32.
        if (hi >= d) return divl_overflow();
        const uint64_t n = (uint64_t(hi) << 32) | dq;
        const uint32_t q = static_cast<uint32_t>(n / d), rem = static_cast<uint32_t>(n % d);
        set_quotient_flags(q);
        // The remainder goes first, so when Dr and Dq are the same register the quotient is what
        // remains.
        dr = rem;
        dq = q;
        return;
    }
    const uint32_t hi = (ext & 0x400) ? dr : ((dq & 0x80000000u) ? 0xFFFFFFFFu : 0u);
    const uint64_t n = (uint64_t(hi) << 32) | dq;
    const bool n_neg = (hi & 0x80000000u) != 0, d_neg = (d & 0x80000000u) != 0;
    // Dividing unsigned magnitudes avoids signed overflow; 0x80000000 negates to itself, which is
    // the right magnitude.
    const uint64_t an = n_neg ? 0 - n : n;
    const uint64_t ad = d_neg ? uint64_t(0u - d) : uint64_t(d);
    if (ad <= (an >> 32)) return divl_overflow();
    const uint64_t q = an / ad, rem = an % ad;
    const bool q_neg = n_neg != d_neg;
    // The negative range reaches one further: 0x80000000 / 1 is accepted as -2^31, while
    // 0x80000000 / -1 needs +2^31 and overflows.
    if (q_neg ? q > 0x80000000u : q >= 0x80000000u) return divl_overflow();
    const uint32_t qs = q_neg ? 0u - static_cast<uint32_t>(q) : static_cast<uint32_t>(q);
    // The remainder takes the dividend's sign: -7 / 2 gives -3 and remainder -1.
    const uint32_t rs = n_neg ? 0u - static_cast<uint32_t>(rem) : static_cast<uint32_t>(rem);
    set_quotient_flags(qs);
    dr = rs;
    dq = qs;
}

void m68k_mull(uint32_t, uint32_t s, uint16_t ext) {
    uint32_t& dl = regs.registers[(ext >> 12) & 7];
    uint32_t& dh = regs.registers[ext & 7];
    const bool is_signed = (ext & 0x800) != 0;
    const uint64_t p = is_signed ? static_cast<uint64_t>(int64_t(int32_t(s)) * int64_t(int32_t(dl)))
                                 : uint64_t(s) * uint64_t(dl);
    const uint32_t lo = static_cast<uint32_t>(p), hi = static_cast<uint32_t>(p >> 32);
    regflags.overflow = 0;
    regflags.carry = 0;
    regflags.zero = p == 0;
    regflags.negative = hi >> 31;
    if (ext & 0x400) {
        dh = hi;
    } else {
        // The 32-bit form overflows unless the high half merely extends the low one: 0x10000 *
        // 0x8000 gives hi = 0, lo = 0x80000000, which fits unsigned but not signed.
        const uint32_t ext_hi = is_signed && (lo & 0x80000000u) ? 0xFFFFFFFFu : 0u;
        if (hi != ext_hi) regflags.overflow = 1;
    }
    // Written last, so the low half wins when Dh and Dl name one register.
    dl = lo;
}
