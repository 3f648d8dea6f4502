// MC68901 MFP: register file, timer periods and arming, end-of-interrupt bookkeeping.
#include "chips/mfp.h"

#include <cinttypes>
#include <cstdio>

#include "core/blockio.h"
#include "chips/env.h"
#include "core/cpu.h"
#include "core/events.h"
#include "core/interrupts.h"

// Emulates the register bank of the MFP and turns its four timers into event times within a frame.
// Word and long accesses are split into the byte accesses, which decode the address in one switch
// each. A control write stores the period first and then calls arm() or stop(); mfp_timer_event()
// raises the request when the event time falls due and arms the timer again. Pending and
// in-service bits sit in the shared register structure, and maxintv has to follow the in-service
// bits. Saving and restoring use one block with a fixed field order.
mfp_registers mfp;
int32_t ta_event, tb_event, tc_event, td_event;
int32_t timera_reload, timerb_reload, timerc_reload, timerd_reload;
uint8_t fakeTBD;
int32_t seiv, kbdevent, pendingdelay, cc;
int32_t mfp_frames_left[4];

namespace {

constexpr int32_t FRAME = CYCLES_PER_FRAME; // 160256

// Both tables are indexed by timer number, so their order must match the enum values MFP_TIMER_A
// (0) to MFP_TIMER_D (3).
int32_t* const event_time[4] = {&nextta, &nexttb, &nexttc, &nexttd};
int32_t* const period_of[4] = {&ta_event, &tb_event, &tc_event, &td_event};

// Event time (cycles + period) mod frame; a period of more than a frame also records how many
// passes of that frame position must go by before the timer really expires.
void arm(int t) {
    int32_t period = *period_of[t];
    int64_t target = int64_t(cycles) + period;
    *event_time[t] = int32_t(target % FRAME);
    // With cycles 100000 and period 200000 the target is 300000: position 139744 still lies ahead
    // in this frame, so that pass must be skipped and the count is 1. With period 100000 the
    // position is 39744, already passed, so the count falls to 0 and the next frame's pass is the
    // expiry.
    int32_t frames = 0;
    if (period > 0 && target >= FRAME) {
        int64_t pos = target % FRAME;
        frames = int32_t(target / FRAME);
        if (pos <= cycles) frames -= 1; // this frame's pass is already behind us
    }
    mfp_frames_left[t] = frames < 0 ? 0 : frames;
}

// Leaves the period untouched, so an enable write can arm the timer later without computing it
// again.
void stop(int t) {
    *event_time[t] = EVENT_NEVER;
    mfp_frames_left[t] = 0;
}

void bus_error(const char* what, uint32_t addr) {
    std::printf("Bus error @MFP %s = %" PRIx32 "\n", what, addr);
    Exception(2, addr);
}

// Highest channel still in service after an in-service bit was cleared.
void lower_maxintv() {
    // Tested from channel 13 down to channel 4, so the first bit found is the highest priority; -1
    // means that none of these six is in service.
    if (mfp.isra & MFP_A_TIMER_A) maxintv = MFP_CH_TIMER_A;
    else if (mfp.isra & MFP_A_TIMER_B) maxintv = MFP_CH_TIMER_B;
    else if (mfp.isrb & MFP_B_FDC) maxintv = MFP_CH_FDC;
    else if (mfp.isrb & MFP_B_ACIA) maxintv = MFP_CH_ACIA;
    else if (mfp.isrb & MFP_B_TIMER_C) maxintv = MFP_CH_TIMER_C;
    else if (mfp.isrb & MFP_B_TIMER_D) maxintv = MFP_CH_TIMER_D;
    else maxintv = -1;
}

void write_tacr(uint8_t v) {
    mfp.tacr = v;
    // The period has to be stored before arm(), which reads it through period_of.
    ta_event = mfp_period(v & 7, uint32_t(timera_reload));
    if ((mfp.iera & MFP_A_TIMER_A) && v) arm(MFP_TIMER_A);
    else stop(MFP_TIMER_A);
    // Stopping the timer also drops its pending and in-service bits, so maxintv must be worked out
    // again or it could keep naming Timer A.
    if (v == 0) {
        mfp.ipra &= ~MFP_A_TIMER_A;
        mfp.isra &= ~MFP_A_TIMER_A;
        lower_maxintv();
    }
}

void write_tbcr(uint8_t v) {
    mfp.tbcr = v & 0x0F;
    // Tested on the raw value, because bit 4 is already gone from the stored register.
    if (v == 0x10) mfp.tbdr = 0;
    tb_event = mfp_period(v & 7, uint32_t(timerb_reload));
    if ((mfp.iera & MFP_A_TIMER_B) && !(v & 0x08) && (v & 0x0F)) arm(MFP_TIMER_B);
    else stop(MFP_TIMER_B);
    if (v & 0x08) return; // 8 counts raster lines; 9-15 neither time nor count
    if (v == 0) {
        mfp.ipra &= ~MFP_A_TIMER_B;
        mfp.isra &= ~MFP_A_TIMER_B;
        lower_maxintv();
    }
}

// One register serves Timers C and D; a write updates each timer whose half changed (rewriting the
// same value counts as a Timer C change).
void write_tcdcr(uint8_t v) {
    uint8_t old = mfp.tcdcr;
    mfp.tcdcr = v;
    // Going from 0x51 to 0x50 changes the low half alone: Timer D stops while Timer C keeps its
    // running event time. Writing 0x50 over 0x50 changes neither half, so change_c becomes true
    // and Timer C starts a fresh period.
    bool change_d = ((v ^ old) & 0x0F) != 0;
    bool change_c = ((v ^ old) & 0xF0) != 0 || !change_d;
    if (change_c) {
        tc_event = mfp_period((v >> 4) & 7, uint32_t(timerc_reload));
        if ((mfp.ierb & MFP_B_TIMER_C) && (v & 0x70)) arm(MFP_TIMER_C);
        else stop(MFP_TIMER_C);
        if ((v >> 4) == 0) {
            mfp.iprb &= ~MFP_B_TIMER_C;
            mfp.isrb &= ~MFP_B_TIMER_C;
            lower_maxintv();
            stop(MFP_TIMER_C);
        }
    }
    if (change_d) {
        td_event = mfp_period(v & 7, uint32_t(timerd_reload));
        if ((mfp.ierb & MFP_B_TIMER_D) && (v & 7)) arm(MFP_TIMER_D);
        else stop(MFP_TIMER_D);
        if ((v & 0x0F) == 0) {
            mfp.iprb &= ~MFP_B_TIMER_D;
            mfp.isrb &= ~MFP_B_TIMER_D;
            lower_maxintv();
            stop(MFP_TIMER_D);
        }
    }
}

void write_iera(uint8_t v) {
    // A channel that is disabled loses its pending request at once; in-service bits are not
    // touched.
    mfp.ipra &= v;
    mfp.iera = v;
    // The timer is armed from the current cycles, so any write that leaves its channel enabled
    // restarts the full period of a running timer, even if the bit was set before.
    if ((v & MFP_A_TIMER_B) && mfp.tbcr && !(mfp.tbcr & 0x08)) arm(MFP_TIMER_B);
    else {
        // Also reached when the channel is enabled but the timer is stopped or counts raster
        // lines; the pending bit is cleared in those cases too.
        stop(MFP_TIMER_B);
        mfp.ipra &= ~MFP_A_TIMER_B;
    }
    if ((v & MFP_A_TIMER_A) && mfp.tacr) arm(MFP_TIMER_A);
    else {
        stop(MFP_TIMER_A);
        mfp.ipra &= ~MFP_A_TIMER_A;
    }
}

void write_ierb(uint8_t v) {
    mfp.iprb &= v;
    mfp.ierb = v;
    // The prescaler bits decide whether the timer runs. The period was stored by the control or
    // data write and is used here as it stands.
    if ((v & MFP_B_TIMER_C) && (mfp.tcdcr & 0x70)) arm(MFP_TIMER_C);
    else {
        stop(MFP_TIMER_C);
        mfp.iprb &= ~MFP_B_TIMER_C;
    }
    if ((v & MFP_B_TIMER_D) && (mfp.tcdcr & 0x07)) arm(MFP_TIMER_D);
    else {
        stop(MFP_TIMER_D);
        mfp.iprb &= ~MFP_B_TIMER_D;
    }
}

// Data registers: the visible counter takes the value only while its timer is stopped; the reload
// value and the period change at once, the event time at the next expiry.
void write_data(int t, uint8_t v) {
    switch (t) {
    case MFP_TIMER_A:
        if (mfp.tacr == 0) mfp.tadr = v;
        timera_reload = v;
        ta_event = mfp_period(mfp.tacr & 7, v);
        break;
    case MFP_TIMER_B:
        if (mfp.tbcr == 0) mfp.tbdr = v;
        timerb_reload = v;
        tb_event = mfp_period(mfp.tbcr & 7, v);
        break;
    case MFP_TIMER_C:
        // A value up to 15 means that the upper half, which belongs to Timer C, is zero and the
        // timer is stopped.
        if (mfp.tcdcr <= 15) mfp.tcdr = v;
        timerc_reload = v;
        // Setting 5 with data 192 gives 10016 * 192 / 48 = 40064 cycles, exactly a quarter of a
        // frame. Data 0 counts as 256 ticks.
        tc_event = mfp_period((mfp.tcdcr >> 4) & 7, v);
        break;
    default:
        if ((mfp.tcdcr & 0x0F) == 0) mfp.tddr = v;
        timerd_reload = v;
        td_event = mfp_period(mfp.tcdcr & 7, v);
        break;
    }
}

} // namespace

void MFP_Reset() {
    mfp.gpip = 0xFF;
    mfp.aer = 0;
    mfp.iera = mfp.ierb = mfp.ipra = mfp.iprb = mfp.isra = mfp.isrb = 0;
    // Bit 3 of 0x48 is set, which agrees with seiv = 1 below; a write to the vector register
    // derives seiv from that same bit.
    mfp.vr = 0x48;
    mfp.tacr = mfp.tbcr = mfp.tcdcr = 0;
    mfp.tadr = mfp.tbdr = mfp.tcdr = mfp.tddr = 1;
    ta_event = tb_event = tc_event = td_event = -1;
    timera_reload = timerb_reload = timerc_reload = timerd_reload = 0;
    for (int t = 0; t < 4; ++t) stop(t);
    nextkbd = EVENT_NEVER;
    pending_event = EVENT_NEVER;
    nextraster = CYCLES_PER_LINE;
    pending = 0;
    fakeTBD = 0;
    seiv = 1;
    maxintv = 0;
    MFP_calibre();
}

int MFP_Init() {
    MFP_Reset();
    return 0;
}

void MFP_calibre() {
    cc = 320000;
    // Taken from cycles_per_instruction at the moment of the call; a later change of that value
    // does not carry over by itself.
    kbdevent = cycles_per_instruction * 1024;
}

uint32_t MFP_GetB(uint32_t addr) {
    switch (addr & 0xFFFFFF) {
    case 0xFFFA01: {
        // The FDC and ACIA lines keep their stored state and the others are built anew. With vmode
        // 2 and the ACIA line low this gives 0x20 | 0x4F = 0x6F; in a colour mode with both lines
        // high it gives 0xFF.
        uint8_t v = uint8_t((mfp.gpip & (GPIP_FDC | GPIP_ACIA)) | 0x4F | (vmode == 2 ? 0 : GPIP_MONO));
        if (printer) v &= ~GPIP_PRINTER;
        mfp.gpip = v;
        return v;
    }
    case 0xFFFA03: return mfp.aer;
    case 0xFFFA05: return mfp.ddr;
    case 0xFFFA07: return mfp.iera;
    case 0xFFFA09: return mfp.ierb;
    // The extra bit is Timer A's pending bit; it is added to the value returned and not stored.
    case 0xFFFA0B: return tos >= 21 ? (mfp.ipra | 0x20u) : mfp.ipra;
    case 0xFFFA0D: return mfp.iprb;
    case 0xFFFA0F: return mfp.isra;
    case 0xFFFA11: return mfp.isrb;
    case 0xFFFA13: return mfp.imra;
    case 0xFFFA15: return mfp.imrb;
    case 0xFFFA17: return mfp.vr;
    case 0xFFFA19: return mfp.tacr;
    case 0xFFFA1B: return mfp.tbcr;
    case 0xFFFA1D: return mfp.tcdcr;
    // Reading has a side effect: the visible counter drops by one per read and wraps from 0 to
    // 255, so a program polling it sees it move. It is not computed from the elapsed cycles.
    case 0xFFFA1F: return mfp.tadr--;
    case 0xFFFA21:
        // A stopped or line-counting Timer B shows its real counter; a timer running on the
        // prescaler shows the separate fakeTBD countdown, which leaves tbdr unchanged.
        if (mfp.tbcr == 0 || (mfp.tbcr & 0x08)) return mfp.tbdr;
        return fakeTBD--;
    case 0xFFFA23: return mfp.tcdr--;
    case 0xFFFA25: return mfp.tddr--;
    case 0xFFFA27: return mfp.scr;
    case 0xFFFA29: return mfp.ucr;
    case 0xFFFA2B: return mfp.rsr;
    case 0xFFFA2D: return mfp.tsr;
    case 0xFFFA2F: return mfp.udr;
    default: bus_error("Get byte", addr); return 0;
    }
}

// Registers sit at odd addresses, so the upper byte of the word reads as 0 and the even address is
// never decoded.
uint32_t MFP_GetW(uint32_t addr) { return MFP_GetB(addr + 1); }

uint32_t MFP_GetL(uint32_t addr) { return (MFP_GetB(addr + 1) << 16) | MFP_GetB(addr + 3); }

void MFP_PutB(uint32_t addr, uint32_t value) {
    uint8_t v = uint8_t(value);
    switch (addr & 0xFFFFFF) {
    // Bits can be set here but not cleared, and the monitor bit 7 is masked out.
    case 0xFFFA01: mfp.gpip |= v & 0x7F; break;
    case 0xFFFA03: mfp.aer = v; break;
    case 0xFFFA05: mfp.ddr = v; break;
    case 0xFFFA07: write_iera(v); break;
    case 0xFFFA09: write_ierb(v); break;
    case 0xFFFA0B: mfp.ipra &= v; break;
    case 0xFFFA0D: mfp.iprb &= v; break;
    case 0xFFFA0F:
        // Writing 0 clears a bit and writing 1 keeps it: 0xDF ends service for Timer A (bit 5)
        // alone. maxintv then falls to the next channel still in service.
        mfp.isra &= v;
        lower_maxintv();
        break;
    case 0xFFFA11:
        mfp.isrb &= v;
        lower_maxintv();
        break;
    case 0xFFFA13: mfp.imra = v; break;
    case 0xFFFA15: mfp.imrb = v; break;
    case 0xFFFA17:
        mfp.vr = v;
        seiv = (v >> 3) & 1;
        // A write to the vector register discards all pending and in-service bits, whatever the
        // value.
        mfp.ipra = mfp.iprb = mfp.isra = mfp.isrb = 0;
        break;
    case 0xFFFA19: write_tacr(v); break;
    case 0xFFFA1B: write_tbcr(v); break;
    case 0xFFFA1D: write_tcdcr(v); break;
    case 0xFFFA1F: write_data(MFP_TIMER_A, v); break;
    case 0xFFFA21: write_data(MFP_TIMER_B, v); break;
    case 0xFFFA23: write_data(MFP_TIMER_C, v); break;
    case 0xFFFA25: write_data(MFP_TIMER_D, v); break;
    case 0xFFFA27: mfp.scr = v; break;
    case 0xFFFA29: mfp.ucr = v; break;
    case 0xFFFA2B: mfp.rsr = v; break;
    case 0xFFFA2D: mfp.tsr = v; break;
    case 0xFFFA2F: mfp.udr = v; break;
    default: bus_error("put byte", addr); break;
    }
    // Follows every byte write, since the write may have moved an event time or changed pending
    // bits.
    next();
}

void MFP_PutW(uint32_t addr, uint32_t value) { MFP_PutB(addr + 1, value & 0xFF); }

void MFP_PutL(uint32_t addr, uint32_t value) {
    MFP_PutB(addr + 1, (value >> 16) & 0xFF);
    MFP_PutB(addr + 3, value & 0xFF);
}

void mfp_timer_event(int t) {
    // Keeps t inside the four-entry tables used below.
    if (t < 0 || t > 3) return;
    if (t == MFP_TIMER_B && mfp.tbcr == 8) return; // counting lines: the raster end raises it
    if (mfp_frames_left[t] > 0) {
        --mfp_frames_left[t]; // same position, next frame
        return;
    }
    switch (t) {
    case MFP_TIMER_A: pend_ta(); break;
    case MFP_TIMER_B: pend_tb(); break;
    case MFP_TIMER_C: pend_tc(); break;
    default: pend_td(); break;
    }
    // Arming after the request is where a period changed by write_data() while the timer ran takes
    // effect.
    arm(t);
}

// unfreeze_mfp() reads the fields in this same order; note that the reload values go C, B, A, D.
int32_t freeze_mfp(std::FILE* f) {
    block_writer w{f};
    w.i32(ta_event);
    w.i32(tb_event);
    w.i32(tc_event);
    w.i32(td_event);
    w.i32(pending_event);
    w.i32(kbdevent);
    w.i32(pendingdelay);
    w.bytes(&mfp, sizeof mfp);
    w.i32(timerc_reload);
    w.i32(timerb_reload);
    w.i32(timera_reload);
    w.i32(timerd_reload);
    w.i32(mfp_inter);
    w.i32(seiv);
    w.i32(maxintv);
    w.u8(fakeTBD);
    return w.status;
}

int32_t unfreeze_mfp(std::FILE* f) {
    block_reader r{f};
    // Everything is read into locals and checked before any global is assigned, so a short or
    // invalid block leaves the running state as it was.
    int32_t periods[4];
    for (int32_t& p : periods) p = r.i32();
    int32_t pev = r.i32(), kev = r.i32(), pdelay = r.i32();
    mfp_registers regs_in{};
    r.bytes(&regs_in, sizeof regs_in);
    // Declarators are initialised from left to right, so these reads follow the order of the
    // block.
    int32_t rc = r.i32(), rb = r.i32(), ra = r.i32(), rd = r.i32();
    int32_t inter = r.i32(), sv = r.i32(), maxv = r.i32();
    uint8_t fake = r.u8();
    if (r.status != 0) return r.status;

    bool ok = true;
    for (int32_t p : periods) ok = ok && in_range(p, -1, MFP_MAX_PERIOD);
    ok = ok && (pev == EVENT_NEVER || in_range(pev, -1, FRAME - 1));
    for (int32_t v : {rc, rb, ra, rd, inter}) ok = ok && in_range(v, 0, 255);
    ok = ok && in_range(sv, 0, 1);
    // These are the channels lower_maxintv() can choose, its -1 for none, and the 0 set by
    // MFP_Reset().
    ok = ok &&
         (maxv == -1 || maxv == 0 || maxv == 4 || maxv == 5 || maxv == 6 || maxv == 7 || maxv == 8 || maxv == 13);
    if (!ok) return -1;

    ta_event = periods[0];
    tb_event = periods[1];
    tc_event = periods[2];
    td_event = periods[3];
    pending_event = pev;
    kbdevent = kev;
    pendingdelay = pdelay;
    mfp = regs_in;
    timerc_reload = rc;
    timerb_reload = rb;
    timera_reload = ra;
    timerd_reload = rd;
    mfp_inter = inter;
    seiv = sv;
    maxintv = maxv;
    fakeTBD = fake;
    for (int32_t& n : mfp_frames_left) n = 0; // not in the block: long periods restart short once
    return 0;
}
