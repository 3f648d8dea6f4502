// Hard-disk call port at 0xFFF700-0xFFF7FF and the hard-disk images "HDD-C.dmg" and "HDD-D.dmg".
// The 68000 driver in the cartridge area writes 0x45 (Rwabs) or 0x46 (Getbpb) to 0xFFF700 with
// the BIOS frame on its stack; the services read the frame and answer in D0.
#pragma once
#include <cstdint>
#include <string>

// One BIOS parameter block, in the order the driver hands it to TOS.
struct hdd_bpb {
    uint16_t recsiz, clsiz, clsizb, rdlen, fsiz, fatrec, datrec, numcl, bflags;
};

extern int32_t hddcpresent, hdddpresent; // 1 while the image of C: or D: is open
extern hdd_bpb c_bpb, d_bpb; // all zero for a missing or unusable image
extern int32_t hard_disk_available; // 1: the menus enable the hard-disk commands

constexpr uint32_t HDD_SIZE = 20971520; // the image create_hd makes: 40960 sectors
constexpr uint32_t HDD_BPB_ADDR = 0xFA0300; // where Getbpb leaves the block
constexpr const char* HDD_NEW_IMAGE = "HDD (Empty).dmg"; // the file create_hd makes

uint32_t hdd_GetW(uint32_t addr);
void hdd_PutB(uint32_t addr, uint32_t value);
void hdd_PutW(uint32_t addr, uint32_t value);
void hdd_PutL(uint32_t addr, uint32_t value);

void hdd(); // Rwabs from the frame at A7
void hbdp(); // Getbpb from the frame at A7
// Opens the images in the application folder afresh; 1 when C: is open.
int open_hdd();
// Opens those of the two images that are not open yet, so that an image put there since the
// start serves after a reset; 1 when C: is open.
int reopen_hdd();
// Closes both images (program end; tests).
void close_hdd();
// Both parameter blocks from the open images' boot sectors.
void readbs();
// The parameter block of a 512-byte boot sector; all zero when it gives no usable file system.
hdd_bpb bpb_from_bootsector(const uint8_t* bs);
// Makes "HDD (Empty).dmg": 1 made, 0 failed, -1 the user kept an existing file.
int create_hd();
// The new image's boot sector into the start of bufferdma.
void proto();
