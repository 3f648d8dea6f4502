// Handler semantics of the 68040 line-F definitions 167-178: the MMU forms (passed to mmu_op),
// the cache forms CINV/CPUSH (privileged no-operations) and MOVE16. List 0 only.
#pragma once
#include "core/dispatch.h"
#include "cpu/handlers/frame.h"
#include "cpu/handlers/line0_run.h"
#include "cpu/handlers/op.h"

namespace lf {

template <int V> inline uint32_t mmu(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    I.end(); // an illegal MMU opcode stacks the address after the opcode
    mmu_op(opcode);
    return 4;
}

// No cache is modelled: only the privilege test and the advance.
template <int V> inline uint32_t cache(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    if (!I.require_supervisor()) return 4;
    I.end();
    return 4;
}

// One 16-byte line, four longs in order, each read and written at once.
inline void copy_line(uint32_t from, uint32_t to) {
    from &= 0xFFFFF0u;
    to &= 0xFFFFF0u;
    for (uint32_t k = 0; k < 16; k += 4) put_long(to + k, get_long(from + k));
}
// MOVE16 with an absolute line: ToAbs copies from (Ay) to the line, else the other way;
// Inc steps Ay by 16 after the copy.
template <bool ToAbs, bool Inc, int V> inline uint32_t move16_abs(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t abs = I.take_long();
    uint32_t& ay = fr::areg(opcode);
    if constexpr (ToAbs) copy_line(ay, abs);
    else copy_line(abs, ay);
    if constexpr (Inc) ay += 16;
    I.end();
    return 12;
}
// MOVE16 (Ax)+,(Ay)+: Ay from bits 14-12 of the extension word; one step when x = y.
template <int V> inline uint32_t move16_regs(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t x = opcode & 7, y = (I.take_word() >> 12) & 7;
    copy_line(fr::areg(x), fr::areg(y));
    if (x != y) fr::areg(x) += 16;
    fr::areg(y) += 16;
    I.end();
    return 8;
}

} // namespace lf

template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<167, Sz, Sm, Dm, Rep, V> : hx::Run<lf::mmu<V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<168, Sz, Sm, Dm, Rep, V> : hx::Run<lf::cache<V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<169, Sz, Sm, Dm, Rep, V> : hx::Run<lf::cache<V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<170, Sz, Sm, Dm, Rep, V> : hx::Run<lf::cache<V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<171, Sz, Sm, Dm, Rep, V> : hx::Run<lf::cache<V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<172, Sz, Sm, Dm, Rep, V> : hx::Run<lf::cache<V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<173, Sz, Sm, Dm, Rep, V> : hx::Run<lf::cache<V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<174, Sz, Sm, Dm, Rep, V> : hx::Run<lf::move16_regs<V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<175, Sz, Sm, Dm, Rep, V> : hx::Run<lf::move16_abs<true, true, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<176, Sz, Sm, Dm, Rep, V> : hx::Run<lf::move16_abs<false, true, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<177, Sz, Sm, Dm, Rep, V> : hx::Run<lf::move16_abs<true, false, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<178, Sz, Sm, Dm, Rep, V> : hx::Run<lf::move16_abs<false, false, V>> {};
