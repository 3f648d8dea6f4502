// Handler semantics of definitions 33-37: MOVE.B/W/L and MOVEA.W/L (opcode lines 1 to 3).
// These are the most executed handlers of the machine: each instantiation is straight-line code,
// at most two bank calls, extension words at constant offsets, one advance of insn_ptr.
#pragma once
#include "cpu/handlers/frame.h"
#include "cpu/handlers/op.h"

namespace mv {

// MOVE = 4 + source time + destination time; a -(An) destination costs what a -(An) source does
// (6 for .B/.W, 10 for .L), two more than the published figure, which programs may have timed.
template <int Sz, int Sm, int Dm> constexpr uint32_t move_cycles = 4 + fr::ea_time<Sm, Sz> + fr::ea_time<Dm, Sz>;

// MOVE.z <ea>,<ea>: source (address, read, (An)+/-(An) step), destination (address, step),
// N and Z from the value with V = C = 0, write, advance. A bus error in the middle does not stop
// the move: the main loop sets the program counter to the bus-error handler afterwards.
template <int Sz, int Sm, int Dm, int V> inline uint32_t move(uint32_t opcode) {
    constexpr uint32_t cycles = move_cycles<Sz, Sm, Dm>;
    fr::Insn<V> I(opcode);
    auto s = fr::operand<Sm, Sz>(I, opcode & 7);
    auto d = fr::operand<Dm, Sz>(I, (opcode >> 9) & 7);
    uint32_t v;
    if (!s.read(v)) return cycles;
    if (!d.prepare()) return cycles;
    fr::flags_logic<Sz>(v);
    I.commit(d, v);
    return cycles;
}

// MOVEA.z <ea>,An: the whole An takes the value (a word sign-extended); no flag changes. With
// (An)+ or -(An) on the same register the loaded value replaces the stepped one.
template <int Sz, int Sm, int V> inline uint32_t movea(uint32_t opcode) {
    constexpr uint32_t cycles = 4 + fr::ea_time<Sm, Sz>;
    fr::Insn<V> I(opcode);
    auto s = fr::operand<Sm, Sz>(I, opcode & 7);
    uint32_t v;
    if (!s.read(v)) return cycles;
    fr::areg(opcode >> 9) = fr::sext<Sz>(v);
    I.end();
    return cycles;
}

} // namespace mv

template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<33, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return mv::move<fr::B, Sm, Dm, V>(opcode); }
};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<34, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return mv::movea<fr::L, Sm, V>(opcode); }
};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<35, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return mv::move<fr::L, Sm, Dm, V>(opcode); }
};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<36, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return mv::movea<fr::W, Sm, V>(opcode); }
};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<37, Sz, Sm, Dm, Rep, V> {
    static uint32_t run(uint32_t opcode) { return mv::move<fr::W, Sm, Dm, V>(opcode); }
};
