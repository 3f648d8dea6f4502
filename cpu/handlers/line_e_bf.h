// Handler semantics of the 68020 bit-field definitions 149-156 (BFTST ... BFINS); lists 0-2 only.
#pragma once
#include <bit>

#include "cpu/handlers/frame.h"
#include "cpu/handlers/line0_run.h"
#include "cpu/handlers/op.h"

namespace le {

// Implements eight bit-field operations in one template, with the operation, operand mode and list
// form fixed at compile time. Each run decodes offset and width from the extension word, brings
// the field down to the low bits, and sets N and Z from it with V and C cleared. It then stores a
// result in a data register, merges a new field back in place, or only tests. Bit offset 0 is the
// most significant bit.
enum BfOp { bf_tst, bf_extu, bf_chg, bf_exts, bf_clr, bf_ffo, bf_set, bf_ins };

// A field of w (1-32) bits at a signed bit offset: in a data register (rotated view) or in the
// 40-bit memory window formed by the long at A and the byte at A + 4.
template <BfOp O, int M, int V> inline uint32_t bitfield(uint32_t opcode) {
    constexpr uint32_t cycles = M == fr::Dreg ? 8u : 4u + fr::ea_time<M, fr::W>;
    fr::Insn<V> I(opcode);
    // Taken before the operand is built, because this word precedes the address's own extension
    // words in the instruction stream.
    const uint32_t ext = I.take_word();
    auto e = fr::operand<M, fr::L>(I, opcode & 7);
    const uint32_t offset = (ext & 0x800) ? fr::dreg(ext >> 6) : (ext >> 6) & 31u;
    uint32_t w = ((ext & 0x20) ? fr::dreg(ext) : ext) & 31u;
    // Widths are modulo 32, so 0 encodes a full 32-bit field and w - 1 below never underflows.
    if (w == 0) w = 32;
    const uint64_t wmask = (uint64_t(1) << w) - 1;

    uint32_t field, rot = 0, addr = 0, b = 0;
    uint64_t window = 0;
    if constexpr (M == fr::Dreg) {
        // Rotation puts the field at the top and lets it wrap from bit 0 to bit 31.
        rot = std::rotl(fr::dreg(opcode), int(offset & 31u));
        field = uint32_t(uint64_t(rot) >> (32 - w));
    } else {
        addr = e.address() + uint32_t(int32_t(offset) >> 3); // arithmetic: negative offsets reach below
        // Offset -3 gives byte step -1 and b = 5, since -8 + 5 = -3.
        b = offset & 7u;
        const uint32_t l = get_long(addr);
        const uint32_t byte = get_byte(addr + 4) & 0xFFu;
        window = (uint64_t(l) << 8) | byte;
        field = uint32_t((window >> (40 - b - w)) & wmask);
    }

    const uint32_t rn = ext >> 12;
    // BFINS takes its flags from the value being inserted; the others use the field as it was
    // before modification.
    const uint32_t tested = O == bf_ins ? uint32_t(fr::dreg(rn) & wmask) : field;
    regflags.negative = (tested >> (w - 1)) & 1u;
    regflags.zero = tested == 0 ? 1u : 0u;
    regflags.overflow = 0;
    regflags.carry = 0;

    if constexpr (O == bf_extu) {
        fr::dreg(rn) = field;
    } else if constexpr (O == bf_exts) {
        fr::dreg(rn) = regflags.negative ? field | uint32_t(~wmask) : field;
    } else if constexpr (O == bf_ffo) {
        // The leading zeros outside the field are discounted: w = 8 and field 0x10 give 27 - 24 =
        // 3. An empty field yields offset + w.
        const uint32_t k = field ? uint32_t(std::countl_zero(field)) - (32 - w) : w;
        fr::dreg(rn) = offset + k;
    } else if constexpr (O == bf_chg || O == bf_clr || O == bf_set || O == bf_ins) {
        const uint64_t r = O == bf_chg ? (~uint64_t(field) & wmask) : O == bf_clr ? 0 : O == bf_set ? wmask : tested;
        if constexpr (M == fr::Dreg) {
            const uint32_t top = uint32_t(wmask << (32 - w));
            rot = (rot & ~top) | uint32_t(r << (32 - w));
            fr::dreg(opcode) = std::rotr(rot, int(offset & 31u));
        } else {
            const uint32_t s = 40 - b - w;
            window = (window & ~(wmask << s)) | (r << s);
            put_long(addr, uint32_t(window >> 8));
            // The fifth byte is written only when the field reaches it: b = 6, w = 30 ends at bit
            // 36.
            if (b + w > 32) put_byte(addr + 4, uint32_t(window));
        }
    }
    I.end();
    return cycles;
}

} // namespace le

// The operand's mode arrives as Dm for all these definitions.
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<149, Sz, Sm, Dm, Rep, V> : hx::Run<le::bitfield<le::bf_tst, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<150, Sz, Sm, Dm, Rep, V> : hx::Run<le::bitfield<le::bf_extu, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<151, Sz, Sm, Dm, Rep, V> : hx::Run<le::bitfield<le::bf_chg, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<152, Sz, Sm, Dm, Rep, V> : hx::Run<le::bitfield<le::bf_exts, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<153, Sz, Sm, Dm, Rep, V> : hx::Run<le::bitfield<le::bf_clr, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<154, Sz, Sm, Dm, Rep, V> : hx::Run<le::bitfield<le::bf_ffo, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<155, Sz, Sm, Dm, Rep, V> : hx::Run<le::bitfield<le::bf_set, Dm, V>> {};
template <int Sz, int Sm, int Dm, int Rep, int V>
struct Op<156, Sz, Sm, Dm, Rep, V> : hx::Run<le::bitfield<le::bf_ins, Dm, V>> {};
