// Handler semantics of definitions 83-100 (ADDQ, SUBQ, Scc, DBcc, TRAPcc, Bcc, BSR, MOVEQ).
#pragma once
#include "cpu/handlers/frame.h"
#include "cpu/handlers/op.h"

namespace l57 {

// ---- relative branches ----
// insn_ptr only ever moves inside the host buffer it points into. A target on the instruction's
// own 64 KB page is in that buffer (RAM, ROM and cartridge banks map each page linearly).

// A target on another page: keep the pointer move when the same bank maps it linearly from the
// same buffer, else m68k_setpc maps it (or resets the machine, as a JMP there would).
[[gnu::noinline]] inline void far_branch(uint32_t from, uint32_t target) {
    memory_bank* const bank = mem_banks[(target & 0xFFFFFF) >> 16];
    uint8_t* const host = bank->xlate(target & 0xFFFFFF);
    const uintptr_t expected = reinterpret_cast<uintptr_t>(regs.insn_ptr) +
                               uintptr_t(int64_t(int32_t(target - from)));
    if (host && bank == mem_banks[(from & 0xFFFFFF) >> 16] && reinterpret_cast<uintptr_t>(host) == expected)
        regs.insn_ptr = host;
    else m68k_setpc(target);
}

// Moves from the instruction at `from` (insn_ptr pointing at it) to from + off, where off is
// 2 + an 8- or 16-bit displacement.
inline void branch_near(uint32_t from, uint32_t off) {
    const uint32_t target = from + off;
    if ((((from ^ target) & 0xFFFFFF) >> 16) == 0) regs.insn_ptr += int32_t(off);
    else far_branch(from, target);
}

// Same for a 32-bit displacement (BSR.L, Bcc.L): only a short move stays a pointer add.
inline void branch_long(uint32_t from, uint32_t off) {
    const uint32_t target = from + off;
    if ((((from ^ target) & 0xFFFFFF) >> 16) == 0 && off + 0x10000u < 0x20000u) regs.insn_ptr += int32_t(off);
    else far_branch(from, target);
}

// ---- ADDQ / SUBQ: quick value from bits 9-11 (0 stands for 8), destination in bits 0-2 ----
template <bool Sub, int Sz, int Dm, int V> inline uint32_t quick(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t q = static_cast<uint32_t>(imm8_table[(opcode >> 9) & 7]);
    if constexpr (Dm == fr::Areg) {
        // Whole register for .W and .L alike, no flags.
        uint32_t& a = fr::areg(opcode);
        a = Sub ? a - q : a + q;
        I.end();
        return 8;
    } else {
        constexpr uint32_t cycles = Dm == fr::Dreg ? (Sz == fr::L ? 8 : 4)
                                                   : (Sz == fr::L ? 12 : 8) + fr::ea_time<Dm, Sz>;
        auto d = fr::operand<Dm, Sz>(I, opcode & 7);
        uint32_t v;
        if (!d.read(v)) return cycles;
        I.commit(d, Sub ? fr::sub_flags<Sz>(q, v) : fr::add_flags<Sz>(q, v));
        return cycles;
    }
}

// ---- Scc: 0xFF or 0x00 into a byte that is never read ----
template <int Cc, int Dm, int V> inline uint32_t scc(uint32_t opcode) {
    constexpr uint32_t cycles = Dm == fr::Dreg ? 4 : 8 + fr::ea_time<Dm, fr::B>;
    fr::Insn<V> I(opcode);
    auto d = fr::operand<Dm, fr::B>(I, opcode & 7);
    d.prepare();
    I.commit(d, fr::cond<Cc>() ? 0xFFu : 0x00u);
    return cycles;
}

// ---- DBcc: 12 condition true, 10 branch, 14 counter expired ----
template <int Cc, int V> inline uint32_t dbcc(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    I.cursor = 4;
    if (fr::cond<Cc>()) {
        I.end();
        return 12;
    }
    uint32_t& d = fr::dreg(opcode);
    const uint32_t c = d & 0xFFFF;
    d = (d & 0xFFFF0000u) | ((c - 1) & 0xFFFF);
    if (c == 0) {
        I.end();
        return 14;
    }
    const uint32_t disp = fr::sext16(I.word(2));
    if constexpr (V == fr::form_prefetch) {
        if (disp & 1) {
            I.address_error(I.addr + disp + 4, 2);
            return 12;
        }
    }
    branch_near(I.addr, 2 + disp);
    if constexpr (V == fr::form_prefetch) I.refill();
    return 10;
}

// ---- TRAPcc (68020 lists): exception 7 stacks the next instruction's address ----
// (as CHK2 and FTRAPcc do), so a handler that returns with RTE goes on after the TRAPcc.
template <int Cc, int Sm> inline uint32_t trapcc(uint32_t) {
    constexpr int len = 2 + 2 * fr::ext_words<Sm, fr::L>;
    constexpr uint32_t cycles = Sm == fr::imm1 ? 8 : Sm == fr::imm2 ? 12 : 4;
    regs.insn_ptr += len;
    if (fr::cond<Cc>()) Exception(7, m68k_getpc());
    return cycles;
}

// ---- Bcc / BRA with a word (Word) or byte displacement ----
template <int Cc, bool Word, int V> inline uint32_t bcc(uint32_t opcode) {
    constexpr uint32_t not_taken = Word ? 12 : 8;
    fr::Insn<V> I(opcode);
    if (!fr::cond<Cc>()) {
        I.cursor = Word ? 4 : 2;
        I.end();
        return not_taken;
    }
    const uint32_t disp = Word ? fr::sext16(I.word(2)) : fr::sext8(opcode);
    if constexpr (V == fr::form_prefetch) {
        if (disp & 1) {
            I.address_error(I.addr + 2 + disp, 2);
            return not_taken;
        }
    }
    branch_near(I.addr, 2 + disp);
    if constexpr (V == fr::form_prefetch) I.refill();
    return 10;
}

// ---- displacement byte 0xFF: address error when taken (68000 lists), Bcc.L (68020 lists) ----
template <int Cc, int V> inline uint32_t bcc_ff(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    if constexpr (V == fr::form_full) {
        if (!fr::cond<Cc>()) {
            regs.insn_ptr += 6;
            return 12;
        }
        branch_long(I.addr, 2 + ((I.word(2) << 16) | I.word(4)));
        return 10;
    } else {
        // Two bytes long; the address-error frame stacks the instruction's address + 4.
        regs.insn_ptr += 2;
        if (!fr::cond<Cc>()) {
            if constexpr (V == fr::form_prefetch) I.refill();
            return 12;
        }
        I.address_error(I.addr + 3, 4);
        return 12;
    }
}

// ---- BSR.W (#word), BSR.B (opcode byte), BSR.L (#long): push the return address, branch ----
template <int Sm, int V> inline uint32_t bsr(uint32_t opcode) {
    constexpr int len = Sm == fr::imm1 ? 4 : Sm == fr::imm2 ? 6 : 2;
    fr::Insn<V> I(opcode);
    uint32_t disp;
    if constexpr (Sm == fr::imm1) disp = fr::sext16(I.word(2));
    else if constexpr (Sm == fr::imm2) disp = (I.word(2) << 16) | I.word(4);
    else disp = fr::sext8(opcode);
    if constexpr (V == fr::form_prefetch) {
        if (disp & 1) {
            I.address_error(I.addr + 2 + disp, 2);
            return 18;
        }
    }
    uint32_t& sp = regs.registers[15];
    sp -= 4;
    put_long(sp, I.addr + len);
    // After a bus error in the push, the move starts from where Exception left insn_ptr.
    const uint32_t from = m68k_getpc();
    if constexpr (Sm == fr::imm2) branch_long(from, 2 + disp);
    else branch_near(from, 2 + disp);
    if constexpr (V == fr::form_prefetch) I.refill();
    return 18;
}

// ---- MOVEQ ----
template <int V> inline uint32_t moveq(uint32_t opcode) {
    fr::Insn<V> I(opcode);
    const uint32_t v = fr::sext8(opcode);
    fr::dreg(opcode >> 9) = v;
    fr::flags_logic<fr::L>(v);
    I.end();
    return 4;
}

} // namespace l57

// Each definition forwards to its semantic template (the call may hold commas).
#define VINTARIUM_L57(DEF, ...)                                                            \
    template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<DEF, Sz, Sm, Dm, Rep, V> { \
        static uint32_t run(uint32_t opcode) { return l57::__VA_ARGS__(opcode); }          \
    };

VINTARIUM_L57(83, quick<false, fr::W, fr::Areg, V>) // ADDQ.W #q,An
VINTARIUM_L57(84, quick<false, fr::L, fr::Areg, V>) // ADDQ.L #q,An
VINTARIUM_L57(85, quick<false, Sz, Dm, V>) // ADDQ #q,<ea>
VINTARIUM_L57(86, quick<true, fr::W, fr::Areg, V>) // SUBQ.W #q,An
VINTARIUM_L57(87, quick<true, fr::L, fr::Areg, V>) // SUBQ.L #q,An
VINTARIUM_L57(88, quick<true, Sz, Dm, V>) // SUBQ #q,<ea>
VINTARIUM_L57(89, dbcc<(Rep >> 8) & 15, V>) // DBcc Dn,label
VINTARIUM_L57(90, scc<(Rep >> 8) & 15, Sm, V>) // Scc <ea> (its one operand)
VINTARIUM_L57(91, trapcc<(Rep >> 8) & 15, fr::imm1>) // TRAPcc.W #word
VINTARIUM_L57(92, trapcc<(Rep >> 8) & 15, fr::imm2>) // TRAPcc.L #long
VINTARIUM_L57(93, trapcc<(Rep >> 8) & 15, fr::no_mode>) // TRAPcc
VINTARIUM_L57(94, bsr<fr::imm1, V>) // BSR.W
VINTARIUM_L57(95, bsr<fr::immi, V>) // BSR.B
VINTARIUM_L57(96, bsr<fr::imm2, V>) // BSR.L
VINTARIUM_L57(97, bcc<(Rep >> 8) & 15, true, V>) // Bcc.W, BRA.W
VINTARIUM_L57(98, bcc<(Rep >> 8) & 15, false, V>) // Bcc.B, BRA.B
VINTARIUM_L57(99, bcc_ff<(Rep >> 8) & 15, V>) // Bcc with displacement byte 0xFF
VINTARIUM_L57(100, moveq<V>) // MOVEQ #d8,Dn

#undef VINTARIUM_L57
