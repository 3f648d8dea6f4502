// Blitter registers at 0xFF8A00-0xFF8A3F. Not built yet: the minimal bodies in core/stubs.cpp
// read 0 and ignore writes, so the Blitter setting has no effect.
#pragma once
#include <cstdint>
#include <cstdio>

extern int32_t blit; // 1 while a transfer runs: the I/O decoder then passes nothing on
uint32_t BLIT_GetB(uint32_t addr);
uint32_t BLIT_GetW(uint32_t addr);
uint32_t BLIT_GetL(uint32_t addr);
void BLIT_PutB(uint32_t addr, uint32_t value);
void BLIT_PutW(uint32_t addr, uint32_t value);
void BLIT_PutL(uint32_t addr, uint32_t value);

// Frozen-state block "blitter" (116 bytes): 0 when every transfer succeeded.
int32_t freeze_blitter(std::FILE* f);
int32_t unfreeze_blitter(std::FILE* f);
