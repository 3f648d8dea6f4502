// The DMA chip at 0xFF8604-0xFF860D with the WD1772 floppy controller behind it. Commands run at
// once against the selected drive's image file; only the completion interrupt may come later.
#pragma once
#include <cstdint>
#include <cstdio>

// Registers: bus writes replace bits 0-7 and keep bits 8-15; reads give bits 0-7.
extern int32_t dma_mode; // 0x10 sector count, else 0x08 hard-disk latch, else bits 1-2 pick the FDC register
extern int32_t dma_scr; // sector count, cleared after every completed transfer
extern int32_t dma_car; // hard-disk controller latch
extern int32_t dma_sr; // bit 0: 1 = no DMA error
extern int32_t fdc_command, fdc_track, fdc_sector, fdc_data, fdc_status;
extern int32_t fdc_int; // 1 after force interrupt 0xD8: status reads keep the line active
extern uint8_t DMAH, DMAM, DMAL;
extern uint8_t dir; // last step direction: 0 in, 1 out

// The transfer buffer, shared with the hard-disk sector service.
constexpr uint32_t BUFFERDMA_SIZE = 100000;
// Longest piece moved through the buffer at once: 195 sectors (99840 bytes).
constexpr uint32_t DMA_PIECE = 195 * 512;
extern uint8_t bufferdma[BUFFERDMA_SIZE];

// Sector transfers between an image file at `pos` and RAM at `addr` through bufferdma, a piece at
// a time, for the floppy DMA and the hard-disk port. The caller first checks with dma_fits_ram
// that the whole RAM range lies in RAM. False on a host failure (errno says why).
bool dma_fits_ram(uint32_t addr, int64_t len);
bool read_sectors(int fd, int64_t pos, int64_t len, uint32_t addr);
bool write_sectors(int fd, int64_t pos, int64_t len, uint32_t addr);

// FDC status bits.
constexpr int32_t FDC_BUSY = 0x01, FDC_TRACK0 = 0x04, FDC_RNF = 0x10, FDC_SPINUP = 0x20, FDC_WPROT = 0x40,
                  FDC_MOTOR = 0x80;
// Delay of the completion interrupt with slowfdc, in cycles.
constexpr int32_t FDC_DELAY = 2000;

uint32_t DMA_GetB(uint32_t addr);
uint32_t DMA_GetW(uint32_t addr);
uint32_t DMA_GetL(uint32_t addr);
void DMA_PutB(uint32_t addr, uint32_t value);
void DMA_PutW(uint32_t addr, uint32_t value);
void DMA_PutL(uint32_t addr, uint32_t value);

// Controller and DMA registers cleared (no command, track 0, DMA address 0, last step inwards).
void fdc_reset();
void executefdc();
// Drive chosen by sound-chip port A bits 1-2 (active low): 0 A, 1 B, -1 none or both.
int fdc_selected_drive();
uint32_t dma_address();

// Frozen-state block "fdc" (563 bytes): 0 when every transfer succeeded. The reader applies the
// registers only when the whole block was read and checks out, then re-inserts the saved images
// (fdc_restore_drives) unless the follow-up actions are deferred.
int32_t freeze_fdc(std::FILE* f);
int32_t unfreeze_fdc(std::FILE* f);
// Gives each drive what the last applied block names: whatever a drive holds is ejected, then
// the state's image goes in when state_image_allowed and add_drive accept it, else the drive
// stays empty with a line and an alert. The registers stay as restored; each inserted drive's
// head stands at the track register. A line says what each drive holds afterwards.
void fdc_restore_drives();
