// I/O address decoder: the I/O bank hands every access here; an ordered table of address ranges
// sends it to the chip that answers (size code 0 long, 1 word, 2 byte).
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int32_t MM_LONG = 0, MM_WORD = 1, MM_BYTE = 2;

// Registers the decoder answers itself; nothing resets them at a machine reset.
extern uint8_t memconfig; // 0xFF8001 memory configuration
extern uint16_t memff8922; // STE registers, kept for the frozen state only
extern uint16_t mem8924;
extern uint16_t memff8900;

uint32_t Get_MM(uint32_t addr, int32_t size);
void Put_MM(uint32_t addr, int32_t size, uint32_t value);

// Frozen-state block "mmu", 7 bytes: memconfig, mem8924, memff8922, memff8900.
int32_t freeze_mmu(std::FILE* f);
int32_t unfreeze_mmu(std::FILE* f);

// Which row answers an access now ("MFP", "Shifter", "STE", "unmapped", "user", "blit", ...).
const char* mm_route(uint32_t addr, int32_t size, bool write);
