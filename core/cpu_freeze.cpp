// Frozen-state block "newcpu": the processor and the scheduler's frame position and event times.
#include "core/cpu_freeze.h"

#include <cstring>

#include "core/blockio.h"
#include "core/cpu.h"
#include "core/events.h"
#include "core/freeze.h"
#include "core/host.h"
#include "core/interrupts.h"
#include "core/linea.h"
#include "core/memory.h"
#include "core/settings.h"

namespace {

uint32_t restored_pc = 0;

void write_cpu(block_writer& w, const cpu_state& s) {
    for (uint32_t r : s.registers) w.u32(r);
    w.u32(s.usp);
    w.u32(s.isp);
    w.u32(s.msp);
    w.u16(s.sr);
    for (uint8_t b : {s.trace1, s.trace0, s.supervisor, s.master, s.spare, s.stop_state}) w.u8(b);
    w.i32(s.intmask);
    w.u32(s.pc);
    w.u32(0); // insn_ptr and insn_base: host pointers, rebuilt from the program counter
    w.u32(0);
    w.u32(s.vbr);
    w.u32(s.sfc);
    w.u32(s.dfc);
    for (double d : s.fp_regs) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        w.u32(uint32_t(bits));
        w.u32(uint32_t(bits >> 32));
    }
    w.u32(s.fpcr);
    w.u32(s.fpsr);
    w.u32(s.fpiar);
    w.u32(s.special_flags);
    w.bytes(s.prefetch, 4);
}

cpu_state read_cpu(block_reader& r) {
    cpu_state s{};
    for (uint32_t& v : s.registers) v = r.u32();
    s.usp = r.u32();
    s.isp = r.u32();
    s.msp = r.u32();
    s.sr = r.u16();
    for (uint8_t* b : {&s.trace1, &s.trace0, &s.supervisor, &s.master, &s.spare, &s.stop_state}) *b = r.u8();
    s.intmask = r.i32();
    s.pc = r.u32();
    r.u32(); // the host-pointer slots mean nothing in the file
    r.u32();
    s.vbr = r.u32();
    s.sfc = r.u32();
    s.dfc = r.u32();
    for (double& d : s.fp_regs) {
        const uint64_t lo = r.u32(), hi = r.u32();
        const uint64_t bits = lo | (hi << 32);
        std::memcpy(&d, &bits, sizeof d);
    }
    s.fpcr = r.u32();
    s.fpsr = r.u32();
    s.fpiar = r.u32();
    s.special_flags = r.u32();
    r.bytes(s.prefetch, 4);
    return s;
}

// Values the processor itself can hold: mode bits 0 or 1, an interrupt mask 0-7.
bool cpu_sane(const cpu_state& s) {
    for (uint8_t b : {s.trace1, s.trace0, s.supervisor, s.master, s.stop_state})
        if (b > 1) return false;
    return in_range(s.intmask, 0, 7);
}

} // namespace

int32_t freeze_newcpu(std::FILE* f) {
    MakeSR(); // the saved status word carries the condition codes
    block_writer w{f};
    w.u32(abase);
    for (int32_t v : {flagmouse, nvisi, cycles_per_instruction, blanking, vis, int32_t(0) /* mcycles */, nexttc,
                      nextta, nexttb, nexttd, nextraster, nexthbl, nextevent, nextkbd, lastcycles})
        w.i32(v);
    write_cpu(w, regs);
    write_cpu(w, lastint_regs);
    for (int32_t v : {lastint_no, oldmask, needtocheckint, adone, fixvdi, int32_t(0) /* new_top */}) w.i32(v);
    w.u32(m68k_getpc());
    return w.status;
}

int32_t unfreeze_newcpu(std::FILE* f) {
    block_reader r{f};
    const uint32_t ab = r.u32();
    int32_t v[15];
    for (int32_t& x : v) x = r.i32();
    const cpu_state cpu = read_cpu(r), last = read_cpu(r);
    int32_t t[6];
    for (int32_t& x : t) x = r.i32();
    const uint32_t pc = r.u32();
    if (r.status != 0) return r.status;

    const auto [fm, nv, cpi, blank, vs, mcyc, tc, ta, tb, td, nras, nhbl, nev, nkbd, lastc] = v;
    const auto [lno, omask, ncheck, ad, fvdi, ntop] = t;
    (void)mcyc;
    (void)ntop;
    bool ok = cpu_sane(cpu) && cpu_sane(last) && in_range(fm, 0, 1) && in_range(vs, 0, 313) && in_range(nv, 0, 313) &&
              in_range(cpi, 1, 64) && in_range(blank, 0, 1) && in_range(lno, 0, 7) && in_range(omask, 0, 7) &&
              in_range(ncheck, 0, 1) && in_range(fvdi, 0, 1) && in_range(lastc, -1, FRAME_END);
    // The event times are only compared with the frame position: any value is taken.
    if (!ok) return -1;

    abase = ab;
    flagmouse = fm;
    nvisi = nv;
    cycles_per_instruction = cpi;
    blanking = blank;
    vis = vs;
    nexttc = tc;
    nextta = ta;
    nexttb = tb;
    nexttd = td;
    nextraster = nras;
    nexthbl = nhbl;
    nextevent = nev;
    nextkbd = nkbd;
    lastcycles = lastc;
    regs = cpu;
    lastint_regs = last;
    // The condition codes live beside the record: they come back from the saved status word.
    regflags.carry = cpu.sr & 1;
    regflags.overflow = (cpu.sr >> 1) & 1;
    regflags.zero = (cpu.sr >> 2) & 1;
    regflags.negative = (cpu.sr >> 3) & 1;
    regflags.extend = (cpu.sr >> 4) & 1;
    lastint_no = lno;
    oldmask = omask;
    needtocheckint = ncheck;
    adone = ad;
    fixvdi = fvdi;
    // The ST's reset mirrors the ROM's first two longs at RAM 0 and 4; the memory block that
    // follows in the file writes RAM again.
    chipmem_lput2(0, get_long(tosmem_start));
    chipmem_lput2(4, get_long(tosmem_start + 4));
    restored_pc = pc;
    if (!frozen_followups_deferred) newcpu_resume();
    return 0;
}

void newcpu_resume() { m68k_setpc(restored_pc); }
