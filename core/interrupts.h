// Interrupt requests (pend_*), the delivery check and the processor's interrupt entry.
#pragma once
#include <cstdint>

extern int32_t pending, idone, maxintv, mfp_inter, lastint_no;

void pend_ta();
void pend_tb();
void pend_tc();
void pend_td();
void pend_ikbd();
void pend_fdc();
void pend_vbl();
void pend_hbl();
int ispending();
void checkpend();
void Interrupt(int level);
