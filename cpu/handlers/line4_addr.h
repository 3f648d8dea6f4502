// Line 4, effective addresses and register lists: LEA, PEA, JMP, JSR, MOVEM and CHK.
// LEA, PEA, JMP and JSR keep all 32 bits of the address (an abs.L keeps its top byte).
#pragma once
#include <bit>

namespace l4 {

// Control-mode counts by mode: (An), d16(An), d8(An,Xn), abs.W, abs.L, d16(PC), d8(PC,Xn).
struct ControlTimes {
    uint32_t aind, ad16, ad8r, absw, absl, pc16, pc8r;
    constexpr uint32_t of(int m) const {
        switch (m) {
        case fr::Aind: return aind;
        case fr::Ad16: return ad16;
        case fr::Ad8r: return ad8r;
        case fr::absw: return absw;
        case fr::absl: return absl;
        case fr::PC16: return pc16;
        default: return pc8r;
        }
    }
};
constexpr ControlTimes lea_times{4, 8, 12, 8, 12, 8, 12};
constexpr ControlTimes pea_times{12, 16, 20, 16, 20, 16, 20};
constexpr ControlTimes jmp_times{8, 10, 14, 10, 12, 10, 14};
constexpr ControlTimes jsr_times{16, 18, 22, 18, 20, 18, 22};

// Form 5 loads prefetch from the new stream after a jump.
template <int V> inline void jump(uint32_t target) {
    m68k_setpc(target);
    if constexpr (V == fr::form_prefetch) fr::Insn<V>::refill();
}

// MOVEM fixed part of the count; each register adds 4 (.W) or 8 (.L).
template <int M, bool ToMem>
constexpr uint32_t movem_base = [] {
    switch (M) {
    case fr::Aind: return ToMem ? 8u : 12u;
    case fr::Aipi: return 12u;
    case fr::Apdi: return 8u;
    case fr::Ad16:
    case fr::absw:
    case fr::PC16: return ToMem ? 12u : 16u;
    case fr::Ad8r:
    case fr::PC8r: return ToMem ? 14u : 18u;
    default: return ToMem ? 16u : 20u; // abs.L
    }
}();

template <int Sz, int M, bool ToMem> constexpr uint32_t movem_cycles(uint32_t list) {
    return movem_base<M, ToMem> + static_cast<uint32_t>(std::popcount(list)) * (Sz == fr::L ? 8u : 4u);
}

// MOVEM registers to memory. The register mask precedes the address's extension words. The
// control modes store D0..D7 then A0..A7 upwards; -(An) walks the reversed mask (bit k of the
// low byte is A7-k, of the high byte D7-k) downwards and writes An once, at the end, so a listed
// An is stored with its value at the start.
template <int Sz, int M, int V> inline uint32_t movem_to_mem(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t list = I.take_word();
    auto e = fr::operand<M, Sz>(I, opcode & 7);
    const uint32_t cycles = movem_cycles<Sz, M, true>(list);
    constexpr uint32_t size = fr::bytes<Sz>;
    uint32_t a = M == fr::Apdi ? fr::areg(opcode) : e.address();
    if constexpr (V == fr::form_prefetch) {
        if (a & 1) {
            I.address_error(a, I.length());
            return movem_base<M, true>;
        }
        I.end();
    }
    for (int half = 0; half < 2; half++) {
        uint32_t m = (list >> (8 * half)) & 0xFF;
        while (m) {
            int k = movem_index1[m];
            m = static_cast<uint32_t>(movem_next[m]);
            if constexpr (M == fr::Apdi) {
                a -= size;
                fr::store<Sz>(a, regs.registers[(half ? 7 : 15) - k]);
            } else {
                fr::store<Sz>(a, regs.registers[(half ? 8 : 0) + k]);
                a += size;
            }
            if (faulted()) return cycles;
        }
    }
    if constexpr (M == fr::Apdi) fr::areg(opcode) = a;
    I.end();
    return cycles;
}

// MOVEM memory to registers: D0..D7 then A0..A7 upwards from a base taken once (a word is
// sign-extended into the whole register); for (An)+ An ends past the last register read, which
// replaces any value loaded into it.
template <int Sz, int M, int V> inline uint32_t movem_to_regs(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t list = I.take_word();
    auto e = fr::operand<M, Sz>(I, opcode & 7);
    const uint32_t cycles = movem_cycles<Sz, M, false>(list);
    constexpr uint32_t size = fr::bytes<Sz>;
    uint32_t a = e.address();
    if constexpr (V == fr::form_prefetch) {
        if (a & 1) {
            I.address_error(a, I.length());
            return movem_base<M, false>;
        }
    }
    for (int half = 0; half < 2; half++) {
        uint32_t m = (list >> (8 * half)) & 0xFF;
        while (m) {
            int k = movem_index1[m];
            m = static_cast<uint32_t>(movem_next[m]);
            uint32_t v = fr::sext<Sz>(fr::load<Sz>(a));
            if (faulted()) return cycles;
            regs.registers[(half ? 8 : 0) + k] = v;
            a += size;
        }
    }
    if constexpr (M == fr::Aipi) fr::areg(opcode) = a;
    I.end();
    return cycles;
}

// CHK.z <ea>,Dn: a negative Dn traps with N = 1, one above the bound (signed) with N = 0; Z, V, C
// and X never change. The trap stacks the next instruction's address and costs nothing extra.
template <int Sz, int M, int V> inline uint32_t chk(uint32_t opcode) {
    constexpr uint32_t cycles = 10 + fr::ea_time<M, Sz>;
    fr::Insn<V> I(opcode);
    auto s = fr::operand<M, Sz>(I, opcode & 7);
    uint32_t bound;
    if (!get(s, bound)) return cycles;
    I.end();
    const int32_t dn = static_cast<int32_t>(fr::sext<Sz>(fr::dreg(opcode >> 9)));
    if (dn < 0) {
        regflags.negative = 1;
        Exception(6, 0);
    } else if (dn > static_cast<int32_t>(fr::sext<Sz>(bound))) {
        regflags.negative = 0;
        Exception(6, 0);
    }
    return cycles;
}

} // namespace l4

// CHK.L <ea>,Dn (the 68020 form, accepted by the 68000 list)
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<79, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::chk<fr::L, Sm, V>(opcode); }
};
// CHK.W <ea>,Dn
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<80, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::chk<fr::W, Sm, V>(opcode); }
};
// LEA <ea>,An: no memory access, no flags.
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<82, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        auto s = fr::operand<Sm, fr::L>(I, opcode & 7);
        fr::areg(opcode >> 9) = s.address();
        I.end();
        return l4::lea_times.of(Sm);
    }
};
// PEA <ea>: the address is formed from the registers before the push (PEA (A7) pushes the old A7).
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<50, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        constexpr uint32_t cycles = l4::pea_times.of(Sm);
        fr::Insn<V> I(opcode);
        auto s = fr::operand<Sm, fr::L>(I, opcode & 7);
        auto push = fr::operand<fr::Apdi, fr::L>(I, 7);
        const uint32_t a = s.address();
        if (!push.prepare()) return cycles;
        I.commit(push, a);
        return cycles;
    }
};
// JSR <ea>: target from the registers as they are, return address pushed, then the jump (a push
// that raises a bus error ends the handler; the bus-error handler runs next either way).
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<78, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        constexpr uint32_t cycles = l4::jsr_times.of(Sm);
        fr::Insn<V> I(opcode);
        auto s = fr::operand<Sm, fr::L>(I, opcode & 7);
        const uint32_t target = s.address();
        uint32_t& sp = fr::areg(7);
        sp -= 4;
        fr::store<fr::L>(sp, I.addr + static_cast<uint32_t>(I.length()));
        if (l4::faulted()) return cycles;
        l4::jump<V>(target);
        return cycles;
    }
};
// JMP <ea>
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<81, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) {
        fr::Insn<V> I(opcode);
        auto s = fr::operand<Sm, fr::L>(I, opcode & 7);
        l4::jump<V>(s.address());
        return l4::jmp_times.of(Sm);
    }
};
// MOVEM.W / MOVEM.L registers to memory
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<52, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::movem_to_mem<fr::W, Dm, V>(opcode); }
};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<54, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::movem_to_mem<fr::L, Dm, V>(opcode); }
};
// MOVEM.W / MOVEM.L memory to registers
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<61, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::movem_to_regs<fr::W, Dm, V>(opcode); }
};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<62, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return l4::movem_to_regs<fr::L, Dm, V>(opcode); }
};
