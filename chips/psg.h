// YM2149 sound chip, bus side: register select/data ports at 0xFF8800-0xFF88FF, the register mirror
// that answers reads, port A (floppy drive and side select) and port B (printer capture file).
#pragma once
#include <cstdint>
#include <cstdio>

struct psg_mirror {
    int32_t slot[16]; // registers in slot order 0,1,8,2,3,9,4,5,10,6,7,11,12,13,-,15
    uint8_t shape_written; // set by every envelope shape write
};

extern psg_mirror Snd;
extern int32_t YM_select;
extern int32_t snd_porta; // saved in the floppy controller's frozen-state block
extern int32_t printcount;
extern uint8_t ff8800, ff8802;

// Mirror slot of a register number (register 14 has none: it lives in snd_porta).
constexpr int psg_slot[16] = {0, 1, 3, 4, 6, 7, 9, 10, 2, 5, 8, 11, 12, 13, 14, 15};
// Bits each register keeps.
constexpr uint8_t psg_mask[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                  0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

uint32_t PSG_GetB(uint32_t addr);
uint32_t PSG_GetW(uint32_t addr);
uint32_t PSG_GetL(uint32_t addr);
void PSG_PutB(uint32_t addr, uint32_t value);
void PSG_PutW(uint32_t addr, uint32_t value);
void PSG_PutL(uint32_t addr, uint32_t value);
int32_t freeze_psg(std::FILE* f);
int32_t unfreeze_psg(std::FILE* f);

// Printer capture "Printer Output" in the application folder: opened (truncated) at the first
// port B write of a run, buffered, written out at every frame end (PSG_PrinterFlush) and closed
// by PSG_PrinterClose at shut-down. A failed open or write is reported once, with the reason.
void PSG_PrinterFlush();
void PSG_PrinterClose();
