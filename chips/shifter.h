// Shifter: video base and counter, sync mode, resolution and the 16 colour registers at
// 0xFF8200-0xFF82FF, with the border-opening and mixed-resolution detection.
#pragma once
#include <cstdint>
#include <cstdio>

struct shifter_registers {
    uint8_t base_high; // 0xFF8201
    uint8_t base_mid; // 0xFF8203
    uint8_t counter_high; // 0xFF8205
    uint8_t counter_mid; // 0xFF8207
    uint8_t counter_low; // 0xFF8209
    uint8_t sync_mode; // 0xFF820A, bit 1 set = 60 Hz
    uint16_t resolution; // 0xFF8260: 0 low, 1 medium, 2 monochrome
    int32_t palette[16]; // 0xFF8240-0xFF825E, the word last written in the low 16 bits
};
static_assert(sizeof(shifter_registers) == 72);

extern shifter_registers shifter;

extern uint32_t load_base; // base written through the registers, shown from the next VBL
extern uint32_t video_base; // base of the displayed screen
extern int32_t video_cptr, palpix;
extern int32_t frame50, raster50, frame60, raster60;
extern int32_t overscantop, overscanlow, overscanleft, overscanright;
extern int32_t rasterleft0, rasterleft2, rasterright0, rasterright2;
extern int32_t mixedframelow, mixedframemed;
extern int32_t render; // 1 while the frame mixes low and medium resolution (a saved setting)
extern int32_t resize; // only saved and restored

// Host colours of the 16 entries; index1[0] is also the border colour.
extern int32_t index1[16];
constexpr int INDEX2_ROWS = 160; // one row of 16 per beam position (0-127 used)
extern int32_t index2[INDEX2_ROWS * 16]; // filled by colour writes, read by nothing
extern int32_t chgt[INDEX2_ROWS];
struct rgb_colour {
    uint16_t red, green, blue;
};
extern rgb_colour rgb;

int init_shifter(int mode);
uint32_t SHIFTER_GetB(uint32_t addr);
uint32_t SHIFTER_GetW(uint32_t addr);
uint32_t SHIFTER_GetL(uint32_t addr);
void SHIFTER_PutB(uint32_t addr, uint32_t value);
void SHIFTER_PutW(uint32_t addr, uint32_t value);
void SHIFTER_PutL(uint32_t addr, uint32_t value);
void videocptr_inc();
void printpal();
void copypal();

// ST colour word to 16-bit host colour components (3 bits per gun; the STE fourth bit is ignored).
rgb_colour st_colour(uint32_t word);

// Frozen-state block: 108 bytes, little-endian, field by field. Both return 0 on success.
// The reader checks the block and changes nothing when it is short or out of range.
int32_t freeze_shifter(std::FILE* f);
int32_t unfreeze_shifter(std::FILE* f);
constexpr uint32_t SHIFTER_BLOCK_SIZE = 108;
