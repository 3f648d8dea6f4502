// The Blitter's transfer: one template over HOP, OP and direction, instantiated 128 times into the
// two tables, so the per-word work holds no decision on them. Every memory access goes through
// the bank table, in the chip's order: the extra source word of a line first, then for each word
// its source word, the destination read and the destination write.
#include <array>
#include <utility>

#include "blitter/blitter.h"
#include "core/cpu.h"
#include "core/host.h"
#include "core/memory.h"

namespace {

template <int Op> inline uint32_t logic(uint32_t s, uint32_t d) {
    if constexpr (Op == 0) return 0;
    else if constexpr (Op == 1) return s & d;
    else if constexpr (Op == 2) return s & ~d;
    else if constexpr (Op == 3) return s;
    else if constexpr (Op == 4) return ~s & d;
    else if constexpr (Op == 5) return d;
    else if constexpr (Op == 6) return s ^ d;
    else if constexpr (Op == 7) return s | d;
    else if constexpr (Op == 8) return ~(s | d);
    else if constexpr (Op == 9) return ~s ^ d;
    else if constexpr (Op == 10) return ~d;
    else if constexpr (Op == 11) return s | ~d;
    else if constexpr (Op == 12) return ~s;
    else if constexpr (Op == 13) return ~s | d;
    else if constexpr (Op == 14) return ~(s & d);
    else return 0xFFFF;
}

// The transfer stops at its first bus error (a write into ROM, or into RAM 0-4 with betterbus):
// the exception has already stacked its frame and switched stacks, and further faulting words
// would stack one frame each on top of it. A double fault resets the machine without the bus-error
// flag; both move the program counter, which nothing else does inside a register write.
struct fault_watch {
    uint32_t saved = regs.special_flags & SPCFLAG_BUSERR;
    const uint8_t* insn = regs.insn_ptr;
    fault_watch() { regs.special_flags &= ~SPCFLAG_BUSERR; }
    ~fault_watch() { regs.special_flags |= saved; }
    bool hit() const { return (regs.special_flags & SPCFLAG_BUSERR) != 0 || regs.insn_ptr != insn; }
};

// Words between two looks at the host: a few tens of microseconds of host time.
constexpr uint32_t CHECK_WORDS = 4096;

template <int Hop, int Op, bool Neg> void transfer() {
    constexpr bool reads_source = Hop >= 2;
    constexpr bool uses_halftone = (Hop & 1) != 0;
    if constexpr (uses_halftone) load_halftone_ram();

    const uint32_t skew = skewreg & 15u;
    const uint32_t sx = uint32_t(source_x_inc), sy = uint32_t(source_y_inc);
    const uint32_t dx = uint32_t(dest_x_inc), dy = uint32_t(dest_y_inc);
    const uint32_t words = x_count;
    const uint32_t m1 = end_mask_1, m2 = end_mask_2, m3 = end_mask_3;
    const bool fxsr = FXSR != 0, nfsr = NFSR != 0;
    const int32_t ht_step = halftone_direction;
    int32_t ht_line = halftone_curroffset;
    uint32_t shift = 0;
    uint32_t s = source_addr_reg, t = dest_addr_reg;
    const fault_watch watch;
    uint32_t budget = CHECK_WORDS;

    auto fetch = [&](uint32_t w) { shift = Neg ? (w << 16) | (shift >> 16) : (shift << 16) | w; };
    auto source = [&] {
        if constexpr (reads_source) fetch(get_word(s));
    };
    // Source value of the word, its logic with the destination, the masked write; false when the
    // write raised a bus error or the program is to quit.
    auto combine = [&](uint32_t mask) {
        uint32_t sv;
        if constexpr (Hop == 0) sv = 0xFFFF;
        else if constexpr (Hop == 1) sv = halftone_ram[ht_line];
        else if constexpr (Hop == 2) sv = (shift >> skew) & 0xFFFF;
        else sv = (shift >> skew) & halftone_ram[ht_line];
        const uint32_t d = get_word(t);
        put_word(t, ((d & ~mask) | (logic<Op>(sv, d) & mask)) & 0xFFFF);
        if (--budget == 0) {
            budget = CHECK_WORDS;
            if (serve_events_in_transfer()) return false;
        }
        return !watch.hit();
    };

    do {
        if (fxsr) {
            source();
            s += sx;
        }
        source();
        if (!combine(m1)) break;
        if (words >= 2) {
            bool ok = true;
            for (uint32_t i = 2; i < words && ok; ++i) {
                t += dx;
                s += sx;
                source();
                ok = combine(m2);
            }
            if (!ok) break;
            t += dx;
            if (!nfsr) {
                s += sx;
                source();
            } else if constexpr (reads_source) {
                fetch(0);
            }
            if (!combine(m3)) break;
        }
        t += dy;
        s += sy;
        if constexpr (uses_halftone) ht_line = (ht_line + ht_step) & 15;
        --y_count;
    } while (y_count != 0);

    // After a fault, or a quit request, the addresses are those of the last word written and y_count
    // still counts its line.
    source_addr_reg = s;
    dest_addr_reg = t;
    if constexpr (uses_halftone) halftone_curroffset = ht_line;
}

template <bool Neg, size_t... I> constexpr std::array<blit_function, 64> table(std::index_sequence<I...>) {
    return {&transfer<int(I / 16), int(I % 16), Neg>...};
}

} // namespace

const std::array<blit_function, 64> do_hop_op_N = table<true>(std::make_index_sequence<64>());
const std::array<blit_function, 64> do_hop_op_P = table<false>(std::make_index_sequence<64>());

void load_halftone_ram() {
    for (int i = 0; i < 16; ++i) halftone_ram[i] = halftone[i];
    halftone_curroffset = ((line_num & 0x20) ? skewreg : line_num) & 15;
    halftone_direction = dest_y_inc < 0 ? -1 : 1;
}
