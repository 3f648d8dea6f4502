// MC68901 multi-function peripheral.
#pragma once
#include <cstdint>

struct mfp_registers {
    uint8_t gpip, aer, ddr, iera, ierb, ipra, iprb, isra, isrb, imra, imrb, vr;
    uint8_t tacr, tbcr, tcdcr, tadr, tbdr, tcdr, tddr, scr, ucr, rsr, tsr, udr;
};
static_assert(sizeof(mfp_registers) == 24);

extern mfp_registers mfp;
extern int32_t timerb_reload;

int MFP_Init();
void MFP_Reset();
