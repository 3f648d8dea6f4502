// Interrupt requests and their delivery: MFP channels at level 6, vertical blank at 4 and
// horizontal blank at 2, at most one per check.
#include "core/interrupts.h"

#include <cstring>

#include "core/blockio.h"
#include "core/cpu.h"
#include "core/ext.h"

// Requests are collected as bits, in the MFP's ipra and iprb for its channels and in `pending` for
// the two blanks, and SPCFLAG_INT is raised with each one. checkpend then offers the requests in
// priority order to deliver or int_blank, which test the interrupt mask and enter the handler
// through Interrupt. A refused request keeps its bit and stays a candidate for a later check.
int32_t pending = 0, idone = 0, maxintv = 0, mfp_inter = 0, lastint_no = 0;

void interrupts_reset() { pending = idone = maxintv = mfp_inter = lastint_no = 0; }

constexpr uint32_t PEND_VBL = 0x02, PEND_HBL = 0x04;

// Requests are bits, not counts: a second one before delivery merges with the first.
void pend_ta() {
    mfp.ipra |= MFP_A_TIMER_A;
    regs.special_flags |= SPCFLAG_INT;
}
void pend_tb() {
    mfp.ipra |= MFP_A_TIMER_B;
    regs.special_flags |= SPCFLAG_INT;
}
void pend_tc() {
    mfp.iprb |= MFP_B_TIMER_C;
    regs.special_flags |= SPCFLAG_INT;
}
void pend_td() {
    mfp.iprb |= MFP_B_TIMER_D;
    regs.special_flags |= SPCFLAG_INT;
}
void pend_ikbd() {
    mfp.iprb |= MFP_B_ACIA;
    regs.special_flags |= SPCFLAG_INT;
}
void pend_fdc() {
    mfp.iprb |= MFP_B_FDC;
    regs.special_flags |= SPCFLAG_INT;
}
void pend_vbl() {
    pending |= PEND_VBL;
    regs.special_flags |= SPCFLAG_INT;
}
void pend_hbl() {
    pending |= PEND_HBL;
    regs.special_flags |= SPCFLAG_INT;
}

// Looks at neither the enable and mask registers nor the processor's mask, so 1 does not promise
// that checkpend will deliver something.
int ispending() {
    const bool mfp_pending = (mfp.ipra & (MFP_A_TIMER_A | MFP_A_TIMER_B)) ||
                             (mfp.iprb & (MFP_B_FDC | MFP_B_ACIA | MFP_B_TIMER_C | MFP_B_TIMER_D));
    return mfp_pending || (pending & (PEND_VBL | PEND_HBL)) ? 1 : 0;
}

void Interrupt(int level) {
    lastint_regs = regs;
    lastint_no = level;
    // The blanks use autovectors: level 4 gives vector 28, level 2 gives 26. For level 6,
    // mfp_inter must already hold the vector.
    Exception(level == 6 ? mfp_inter : 24 + level, 0);
    mfp_inter = 0;
    // Raised only after Exception, which thus still runs with the interrupted program's mask.
    regs.intmask = level;
    regs.stop_state = 0;
    regs.special_flags &= ~SPCFLAG_STOP;
}

namespace {

// One MFP channel: its number and its bit in register bank A or B.
struct channel {
    int number;
    bool bank_a;
    uint8_t bit;
};
// The order is the priority: checkpend takes the first entry that can be delivered.
constexpr channel channels[] = {
    {MFP_CH_TIMER_A, true, MFP_A_TIMER_A},  {MFP_CH_TIMER_B, true, MFP_A_TIMER_B},
    {MFP_CH_FDC, false, MFP_B_FDC},         {MFP_CH_ACIA, false, MFP_B_ACIA},
    {MFP_CH_TIMER_C, false, MFP_B_TIMER_C}, {MFP_CH_TIMER_D, false, MFP_B_TIMER_D},
};

bool deliver(const channel& c) {
    idone = 0;
    uint8_t& ipr = c.bank_a ? mfp.ipra : mfp.iprb;
    uint8_t& isr = c.bank_a ? mfp.isra : mfp.isrb;
    const uint8_t imr = c.bank_a ? mfp.imra : mfp.imrb;
    const uint8_t ier = c.bank_a ? mfp.iera : mfp.ierb;
    if (c.number == MFP_CH_ACIA) {
        // The ACIAs raise their line again while bytes wait, even if the delivery is refused.
        if (ikbd_inbuf > 0) {
            acia.status_reg |= 0x81;
            mfp.gpip &= ~GPIP_ACIA;
        }
        if (midi_inbuf > 0) {
            midi.status_reg |= 0x81;
            mfp.gpip &= ~GPIP_ACIA;
        }
        if (!(imr & c.bit) || !(ier & c.bit)) return false;
    } else if (!(imr & c.bit)) {
        return false;
    }
    if (mfp.vr & 0x08) {
        // In this mode a channel must be numbered above maxintv, so an equal or lower one waits.
        // Level 6 also needs a processor mask of 5 or less.
        if (maxintv >= c.number || regs.intmask > 5) return false;
        maxintv = c.number;
        isr |= c.bit;
    } else if (regs.intmask > 5) {
        return false;
    }
    // With vr 0x48, channel 5 gives vector 0x45.
    mfp_inter = (mfp.vr & 0xF0) | c.number;
    Interrupt(6);
    ipr &= uint8_t(~c.bit);
    idone = 1;
    return true;
}

// `maxmask` is one below `level`: a vertical blank passes at masks 0 to 3 and waits from 4 up.
bool int_blank(uint32_t bit, int level, int maxmask) {
    idone = 0;
    if (regs.intmask > maxmask) return false;
    mfp_inter = 0;
    Interrupt(level);
    pending &= ~int32_t(bit);
    idone = 1;
    return true;
}

} // namespace

void checkpend() {
    MakeSR();
    for (const channel& c : channels) {
        const uint8_t ier = c.bank_a ? mfp.iera : mfp.ierb;
        const uint8_t imr = c.bank_a ? mfp.imra : mfp.imrb;
        const uint8_t ipr = c.bank_a ? mfp.ipra : mfp.iprb;
        if ((ier & c.bit) && (imr & c.bit) && (ipr & c.bit) && deliver(c)) return;
    }
    if ((pending & PEND_VBL) && int_blank(PEND_VBL, 4, 3)) return;
    if (pending & PEND_HBL) int_blank(PEND_HBL, 2, 1);
}

int int_vbl() { return int_blank(PEND_VBL, 4, 3); }
int int_hbl() { return int_blank(PEND_HBL, 2, 1); }

int32_t freeze_newmfp(std::FILE* f) {
    uint8_t b[8];
    const uint32_t v[2] = {uint32_t(pending), uint32_t(idone)};
    for (int i = 0; i < 2; ++i) le_put32(b + 4 * i, v[i]);
    // Both words are tried even if the first fails, so failure is -1 or -2; callers should test
    // for nonzero.
    return (std::fwrite(b, 1, 4, f) == 4 ? 0 : -1) + (std::fwrite(b + 4, 1, 4, f) == 4 ? 0 : -1);
}

int32_t unfreeze_newmfp(std::FILE* f) {
    uint8_t b[8];
    if (std::fread(b, 1, 8, f) != 8) return -1; // a short block changes nothing
    // Unknown bits are dropped: 0xFF is restored as 0x06.
    pending = int32_t(le_get32(b)) & int32_t(PEND_VBL | PEND_HBL);
    idone = le_get32(b + 4) ? 1 : 0;
    return 0;
}
