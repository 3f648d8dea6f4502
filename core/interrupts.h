// Interrupt requests (pend_*), the delivery check and the processor's interrupt entry.
#pragma once
#include <cstdint>
#include <cstdio>

extern int32_t pending, idone, maxintv, mfp_inter, lastint_no;

// No request pending, none delivered.
void interrupts_reset();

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
// Deliver a pending blank request without the pending test; nothing in the machine calls them.
int int_vbl();
int int_hbl();

// Frozen-state block "newmfp": pending, idone as little-endian 32-bit words.
int32_t freeze_newmfp(std::FILE* f);
int32_t unfreeze_newmfp(std::FILE* f);
