// The shared handler frame: operands of the twelve addressing modes, the instruction stream, the
// condition-code rules, the sixteen conditions and the privilege test. Every instruction handler
// template (cpu/handlers/<group>.h) is written on top of it, so a handler only states semantics.
//
// List forms (the V argument of Op<>, the digit in a handler's name):
//   0  68000 behaviour; indexed operands (d8(An,Xn), d8(PC,Xn)) use the 68020 formats with the
//      full extension word, and insn_ptr is stepped past each indexed operand's words before its
//      address is resolved (so exceptions after that point stack the later address).
//   3  68000/68010 brief index word (scale and bit 8 ignored); insn_ptr moves once, at the end.
//   4  as 3 (the 68000 list's own handlers: MOVE from SR, RTE).
//   5  prefetch model: the first extension word comes from regs.prefetch, word and long memory
//      operands at odd addresses raise the address error, and the refill (advance + reload of
//      prefetch) comes just before the final memory write.
//
// Template arguments: an instruction with ONE operand (NEG, CLR, TST, Scc, JMP, PEA, the memory
// shifts ...) has it as its SOURCE: Sm is its mode and Dm is 16 (no_mode), whatever letter the
// definition text uses ("NEG.z d[!Areg]"). With two operands Sm is the first, Dm the second
// ("BTST #1,s": Sm = imm1, Dm = the effective address; "MVMLE.W #1,d": Sm = imm1, Dm = the EA).
//
// Rules the frame keeps for every handler:
//   - All extension words of all operands are read when the operands are constructed, in stream
//     order, BEFORE any data access. Construct every operand first. A bus error in the source read
//     then cannot make the destination's address come from the exception handler's code.
//   - Step order: source address, (odd check), read, (An)+/-(An) update; destination address,
//     (odd check), update at once for a write-only destination, or after its read for a
//     read-modify-write; flags; final write; advance. read()/prepare()/commit() do these steps.
//   - Addresses are formed in 32 bits; only the bank access cuts them to 24 bits.
//   - A fault (only list form 5 has any) returns false from read()/prepare(): the handler then
//     returns its normal cycle count at once. For the other forms these return a constant true.
//
// Usage, MOVE.W <ea>,<ea> (definition 37):
//
//   template <int Sm, int Dm, int Rep, int V> struct Op<37, fr::W, Sm, Dm, Rep, V> {
//       static constexpr uint32_t cycles = 4 + fr::ea_time<Sm, fr::W> + fr::ea_time<Dm, fr::W>;
//       static uint32_t run(uint32_t opcode) {
//           fr::Insn<V> I(opcode);
//           auto s = fr::operand<Sm, fr::W>(I, opcode & 7);          // reads source ext words
//           auto d = fr::operand<Dm, fr::W>(I, (opcode >> 9) & 7);   // then destination's
//           uint32_t v;
//           if (!s.read(v)) return cycles;      // address, read, (An)+/-(An) step
//           if (!d.prepare()) return cycles;    // address, step (write-only destination)
//           fr::flags_logic<fr::W>(v);
//           I.commit(d, v);                     // write + advance, in the list form's order
//           return cycles;
//       }
//   };
//
// A read-modify-write (ADD.W Dn,<ea>):  s.read(sv); if (!d.read(dv)) return c;
//   r = fr::add_flags<fr::W>(sv, dv); I.commit(d, r);
// A handler whose result goes only to flags or a register ends with I.end() (advance; list form 5
// also refills). A handler that must stack the next instruction's address (CHK, TRAP, DIVU by 0)
// calls I.end() before Exception(). Control transfers set insn_ptr themselves (m68k_setpc, or
// insn_ptr = I.start + 2 + disp for relative branches) and call I.refill() in form 5.
#pragma once
#include <cstdint>

#include "core/cpu.h"
#include "core/memory.h"

namespace fr {

// Addressing-mode numbers of the instruction table (Sm, Dm template arguments).
enum : int {
    Dreg = 0,
    Areg = 1,
    Aind = 2,
    Aipi = 3,
    Apdi = 4,
    Ad16 = 5,
    Ad8r = 6,
    absw = 7,
    absl = 8,
    PC16 = 9,
    PC8r = 10,
    Immd = 11,
    imm0 = 12,
    imm1 = 13,
    imm2 = 14,
    immi = 15,
    no_mode = 16
};
// Sizes (Sz template argument).
enum : int { B = 0, W = 1, L = 2, N = 3 };
// List forms (V template argument).
enum : int { form_full = 0, form_brief = 3, form_own = 4, form_prefetch = 5 };

// ---- sizes and sign extension -------------------------------------------------------------
template <int Sz> constexpr uint32_t mask = Sz == B ? 0xFFu : Sz == W ? 0xFFFFu : 0xFFFFFFFFu;
template <int Sz> constexpr uint32_t msb = Sz == B ? 0x80u : Sz == W ? 0x8000u : 0x80000000u;
template <int Sz> constexpr int bytes = Sz == B ? 1 : Sz == W ? 2 : 4;

constexpr uint32_t sext8(uint32_t v) { return (v & 0x80u) ? (v | 0xFFFFFF00u) : (v & 0xFFu); }
constexpr uint32_t sext16(uint32_t v) { return (v & 0x8000u) ? (v | 0xFFFF0000u) : (v & 0xFFFFu); }
// Sign-extends the low Sz bits of v to 32 bits.
template <int Sz> constexpr uint32_t sext(uint32_t v) {
    if constexpr (Sz == B) return sext8(v);
    else if constexpr (Sz == W) return sext16(v);
    else return v;
}
// Top bit of v at size Sz, as 0 or 1.
template <int Sz> constexpr uint32_t top(uint32_t v) { return (v & msb<Sz>) ? 1u : 0u; }

// ---- addressing-mode properties ------------------------------------------------------------
constexpr bool is_indexed(int m) { return m == Ad8r || m == PC8r; }
constexpr bool is_memory(int m) { return m >= Aind && m <= PC8r; }
constexpr bool is_pcrel(int m) { return m == PC16 || m == PC8r; }

// Extension words an operand takes from the stream (brief format for the indexed modes).
template <int M, int Sz>
constexpr int ext_words = (M == Ad16 || M == Ad8r || M == absw || M == PC16 || M == PC8r || M == imm0 || M == imm1)
                              ? 1
                          : (M == absl || M == imm2) ? 2
                          : M == Immd                ? (Sz == L ? 2 : 1)
                                                     : 0;

// Effective-address time of the 68000 tables (byte/word; long).
template <int M, int Sz>
constexpr uint32_t ea_time = [] {
    constexpr bool l = Sz == L;
    switch (M) {
    case Aind:
    case Aipi: return l ? 8u : 4u;
    case Apdi: return l ? 10u : 6u;
    case Ad16:
    case absw:
    case PC16: return l ? 12u : 8u;
    case Ad8r:
    case PC8r: return l ? 14u : 10u;
    case absl: return l ? 16u : 12u;
    case Immd: return l ? 8u : 4u;
    default: return 0u;
    }
}();

// Step of (An)+ and -(An) for register n at size Sz (A7 keeps even for bytes).
template <int Sz> inline uint32_t step(uint32_t n) {
    if constexpr (Sz == B) return static_cast<uint32_t>(areg_byteinc[n & 7]);
    else return static_cast<uint32_t>(bytes<Sz>);
}

// ---- registers ------------------------------------------------------------------------------
inline uint32_t& dreg(uint32_t n) { return regs.registers[n & 7]; }
inline uint32_t& areg(uint32_t n) { return regs.registers[8 + (n & 7)]; }
template <int Sz> inline uint32_t get_d(uint32_t n) { return dreg(n) & mask<Sz>; }
// Writes the low Sz bits of Dn; the other bits keep their value.
template <int Sz> inline void set_d(uint32_t n, uint32_t v) {
    uint32_t& r = dreg(n);
    r = (r & ~mask<Sz>) | (v & mask<Sz>);
}

// ---- memory through the banks (address cut to 24 bits here) -----------------------------------
template <int Sz> inline uint32_t load(uint32_t a) {
    if constexpr (Sz == B) return get_byte(a) & 0xFFu;
    else if constexpr (Sz == W) return get_word(a) & 0xFFFFu;
    else return get_long(a);
}
template <int Sz> inline void store(uint32_t a, uint32_t v) {
    if constexpr (Sz == B) put_byte(a, v);
    else if constexpr (Sz == W) put_word(a, v);
    else put_long(a, v);
}

// ---- indexed addresses ----------------------------------------------------------------------
// Index register of an extension word: bits 15-12 pick D0-D7/A0-A7, bit 11 long or sign-extended
// word; with scaled, bits 10-9 shift it left (68020 formats).
inline uint32_t index_value(uint32_t ext, bool scaled) {
    uint32_t x = regs.registers[(ext >> 12) & 15];
    if (!(ext & 0x800)) x = sext16(x);
    if (scaled) x <<= (ext >> 9) & 3;
    return x;
}
// Displacement words of a full-format extension word (bit 8 set), read from p.
struct Full020 {
    uint32_t bd = 0, od = 0;
    int bytes = 0; // stream bytes consumed after the index word
};
inline Full020 full020_words(uint32_t ext, const uint8_t* p) {
    Full020 f;
    auto take = [&](uint32_t sel) -> uint32_t {
        if (sel == 2) {
            uint32_t w = sext16(do_get_mem_word(p + f.bytes));
            f.bytes += 2;
            return w;
        }
        if (sel == 3) {
            uint32_t l = do_get_mem_long(p + f.bytes);
            f.bytes += 4;
            return l;
        }
        return 0;
    };
    if (ext & 0x100) {
        f.bd = take((ext >> 4) & 3);
        f.od = take(ext & 3);
    }
    return f;
}
// Address of a 68020 index word whose displacement words were read into f (memory indirection
// reads a long through the banks).
inline uint32_t resolve020(uint32_t base, uint32_t ext, const Full020& f) {
    uint32_t idx = index_value(ext, true);
    if (!(ext & 0x100)) return base + sext8(ext) + idx;
    if (ext & 0x80) base = 0;
    if (ext & 0x40) idx = 0;
    base += f.bd;
    if ((ext & 3) == 0) return base + idx;
    if (!(ext & 4)) return get_long(base + idx) + f.od;
    return get_long(base) + idx + f.od;
}

// ---- the instruction being executed ---------------------------------------------------------
template <int V> struct Insn {
    uint8_t* const start; // host address of the opcode at entry
    const uint32_t opcode;
    const uint32_t addr; // 68000 address of the opcode
    int cursor = 2; // stream offset of the next unread extension word (= length so far)
    int stepped = 0; // bytes insn_ptr has already been moved (form 0 indexed operands)

    explicit Insn(uint32_t op)
        : start(regs.insn_ptr),
          opcode(op),
          addr(regs.pc + static_cast<uint32_t>(regs.insn_ptr - regs.insn_base)) {}

    // Stream word at offset off (form 5 takes the first extension word from prefetch).
    uint32_t word(int off) const {
        if constexpr (V == form_prefetch) {
            if (off == 2) return (uint32_t(regs.prefetch[2]) << 8) | regs.prefetch[3];
        }
        return do_get_mem_word(start + off);
    }
    uint32_t take_word() {
        uint32_t w = word(cursor);
        cursor += 2;
        return w;
    }
    uint32_t take_long() {
        uint32_t h = take_word();
        return (h << 16) | take_word();
    }
    int length() const { return cursor; }

    // Moves insn_ptr to offset off of the instruction (form 0 indexed operands).
    void step_to(int off) {
        if (off > stepped) {
            regs.insn_ptr += off - stepped;
            stepped = off;
        }
    }
    // Reloads prefetch from the four bytes at insn_ptr.
    static void refill() {
        for (int k = 0; k < 4; k++) regs.prefetch[k] = regs.insn_ptr[k];
    }
    // Advances insn_ptr past the whole instruction (form 5: and refills). Call once; a second call
    // does nothing.
    void end() {
        if (stepped == cursor) return;
        regs.insn_ptr += cursor - stepped;
        stepped = cursor;
        if constexpr (V == form_prefetch) refill();
    }
    // The final write and the advance, in the list form's order.
    template <class D> void commit(D& d, uint32_t v) {
        if constexpr (V == form_prefetch) {
            end();
            d.write(v);
        } else {
            d.write(v);
            end();
        }
    }
    // Privilege test: in user mode raises exception 8 (stacking this instruction's address) and
    // returns false; the handler then returns its normal count having changed nothing.
    bool require_supervisor() const {
        if (regs.supervisor) return true;
        Exception(8, 0);
        return false;
    }
    // Address error of form 5: records the fault and raises exception 3. end_off is the stream
    // offset just past the faulting operand's extension words.
    void address_error(uint32_t fault, int end_off) const {
        last_fault_for_exception_3 = fault;
        last_op_for_exception_3 = (last_op_for_exception_3 & 0xFFFF0000u) | (opcode & 0xFFFFu);
        last_addr_for_exception_3 = addr + static_cast<uint32_t>(end_off);
        Exception(3, 0);
    }
};

// ---- operands -------------------------------------------------------------------------------
// One operand of mode M and size Sz. reg: the register number 0-7 (for immi: the value itself).
template <int M, int Sz, int V> struct Ea {
    Insn<V>& in;
    uint32_t reg;
    uint32_t ext = 0; // displacement, index word, absolute address or immediate
    uint32_t base_pc = 0; // PC-relative modes: address of the extension word
    Full020 full; // form 0 indexed: displacement words of a full-format index word
    int end = 0; // stream offset after this operand's words
    uint32_t a = 0; // the effective address, once formed

    Ea(Insn<V>& i, uint32_t r) : in(i), reg(r) {
        if constexpr (is_pcrel(M)) base_pc = in.addr + static_cast<uint32_t>(in.cursor);
        if constexpr (M == Ad16 || M == absw || M == PC16 || M == Ad8r || M == PC8r || M == imm1)
            ext = in.take_word();
        else if constexpr (M == imm0) ext = in.take_word() & 0xFFu;
        else if constexpr (M == absl || M == imm2) ext = in.take_long();
        else if constexpr (M == Immd) ext = Sz == L ? in.take_long() : (in.take_word() & mask<Sz>);
        else if constexpr (M == immi) ext = r;
        if constexpr (is_indexed(M) && V == form_full) {
            full = full020_words(ext, in.start + in.cursor);
            in.cursor += full.bytes;
        }
        end = in.cursor;
    }

    // The address from the registers as they stand now (no side effect, no check).
    uint32_t address() {
        if constexpr (M == Aind || M == Aipi) return areg(reg);
        else if constexpr (M == Apdi) return areg(reg) - step<Sz>(reg);
        else if constexpr (M == Ad16) return areg(reg) + sext16(ext);
        else if constexpr (M == absw) return sext16(ext);
        else if constexpr (M == absl) return ext;
        else if constexpr (M == PC16) return base_pc + sext16(ext);
        else if constexpr (is_indexed(M)) {
            uint32_t base = M == Ad8r ? areg(reg) : base_pc;
            if constexpr (V == form_full) {
                in.step_to(end);
                return resolve020(base, ext, full);
            } else {
                return get_disp_ea_000(base, ext);
            }
        } else {
            static_assert(is_memory(M), "address() of a mode without an address");
            return 0;
        }
    }
    // Forms the address and, in form 5, tests word/long operands for an odd address.
    bool form() {
        a = address();
        if constexpr (V == form_prefetch && Sz != B) {
            if (a & 1) {
                in.address_error(a, end);
                return false;
            }
        }
        return true;
    }
    // (An)+ / -(An) register update.
    void post() {
        if constexpr (M == Aipi) areg(reg) += step<Sz>(reg);
        else if constexpr (M == Apdi) areg(reg) = a;
    }

    // Source or read-modify-write operand: address, read, register update.
    bool read(uint32_t& v) {
        if constexpr (M == Dreg) v = dreg(reg) & mask<Sz>;
        else if constexpr (M == Areg) v = areg(reg) & mask<Sz>;
        else if constexpr (M == Immd || M == imm0 || M == imm1 || M == imm2 || M == immi) v = ext;
        else {
            if (!form()) return false;
            v = load<Sz>(a);
            post();
        }
        return true;
    }
    // Write-only destination: address and register update before the write.
    bool prepare() {
        if constexpr (is_memory(M)) {
            if (!form()) return false;
            post();
        }
        return true;
    }
    // Stores v: Dn keeps its upper bits, An takes all 32 bits, memory at the formed address.
    void write(uint32_t v) {
        if constexpr (M == Dreg) set_d<Sz>(reg, v);
        else if constexpr (M == Areg) areg(reg) = v;
        else {
            static_assert(is_memory(M), "write() to an immediate");
            store<Sz>(a, v);
        }
    }
};

template <int M, int Sz, int V> inline Ea<M, Sz, V> operand(Insn<V>& in, uint32_t reg) {
    return Ea<M, Sz, V>(in, reg);
}

// ---- condition codes ------------------------------------------------------------------------
struct Cc {
    uint32_t c, v; // carry and overflow of an addition/subtraction, 0 or 1
};
template <int Sz> constexpr uint32_t add_result(uint32_t s, uint32_t d) { return (d + s) & mask<Sz>; }
template <int Sz> constexpr Cc add_cv(uint32_t s, uint32_t d) {
    s &= mask<Sz>;
    d &= mask<Sz>;
    uint32_t r = add_result<Sz>(s, d);
    return {s > (~d & mask<Sz>) ? 1u : 0u, top<Sz>((s ^ r) & (d ^ r))};
}
template <int Sz> constexpr uint32_t sub_result(uint32_t s, uint32_t d) { return (d - s) & mask<Sz>; }
template <int Sz> constexpr Cc sub_cv(uint32_t s, uint32_t d) {
    s &= mask<Sz>;
    d &= mask<Sz>;
    uint32_t r = sub_result<Sz>(s, d);
    return {s > d ? 1u : 0u, top<Sz>((s ^ d) & (r ^ d))};
}

template <int Sz> inline void set_nz(uint32_t r) {
    regflags.negative = top<Sz>(r);
    regflags.zero = (r & mask<Sz>) == 0 ? 1u : 0u;
}
// MOVE, MOVEQ, AND, OR, EOR, TST, CLR ...: N and Z from r, V = C = 0, X unchanged.
template <int Sz> inline void flags_logic(uint32_t r) {
    set_nz<Sz>(r);
    regflags.overflow = 0;
    regflags.carry = 0;
}
// d + s at size Sz: all five flags, X = C. Returns the result (masked).
template <int Sz> inline uint32_t add_flags(uint32_t s, uint32_t d) {
    uint32_t r = add_result<Sz>(s, d);
    Cc f = add_cv<Sz>(s, d);
    set_nz<Sz>(r);
    regflags.overflow = f.v;
    regflags.carry = regflags.extend = f.c;
    return r;
}
// Compare d with s (d - s, not stored): N, Z, V, C; X unchanged. Returns the difference (masked).
template <int Sz> inline uint32_t cmp_flags(uint32_t s, uint32_t d) {
    uint32_t r = sub_result<Sz>(s, d);
    Cc f = sub_cv<Sz>(s, d);
    set_nz<Sz>(r);
    regflags.overflow = f.v;
    regflags.carry = f.c;
    return r;
}
// d - s at size Sz: all five flags, X = C. Returns the result (masked).
template <int Sz> inline uint32_t sub_flags(uint32_t s, uint32_t d) {
    uint32_t r = cmp_flags<Sz>(s, d);
    regflags.extend = regflags.carry;
    return r;
}
// ADDX: d + s + X; Z only cleared (stays set through a multi-precision chain), X = C.
template <int Sz> inline uint32_t addx_flags(uint32_t s, uint32_t d) {
    s &= mask<Sz>;
    d &= mask<Sz>;
    uint32_t x = regflags.extend ? 1u : 0u;
    uint32_t r = (d + s + x) & mask<Sz>;
    if (r) regflags.zero = 0;
    regflags.negative = top<Sz>(r);
    regflags.overflow = top<Sz>((s ^ r) & (d ^ r));
    regflags.carry = regflags.extend = top<Sz>(s ^ ((s ^ d) & (d ^ r)));
    return r;
}
// SUBX: d - s - X; Z only cleared, X = C.
template <int Sz> inline uint32_t subx_flags(uint32_t s, uint32_t d) {
    s &= mask<Sz>;
    d &= mask<Sz>;
    uint32_t x = regflags.extend ? 1u : 0u;
    uint32_t r = (d - s - x) & mask<Sz>;
    if (r) regflags.zero = 0;
    regflags.negative = top<Sz>(r);
    regflags.overflow = top<Sz>((s ^ d) & (r ^ d));
    regflags.carry = regflags.extend = top<Sz>(s ^ ((s ^ r) & (d ^ r)));
    return r;
}

// The sixteen conditions (T F HI LS CC CS NE EQ VC VS PL MI GE LT GT LE) from flag words 0/1.
constexpr bool condition(int cc, uint32_t c, uint32_t z, uint32_t n, uint32_t v) {
    switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
    }
}
// One condition, fixed at compile time, on the current flags.
template <int CC> inline bool cond() {
    return condition(CC, regflags.carry, regflags.zero, regflags.negative, regflags.overflow);
}

} // namespace fr
