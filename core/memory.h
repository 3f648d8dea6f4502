// The 24-bit address space: 64 KB pages served by memory banks.
#pragma once
#include <cstdint>
#include <cstdio>

struct memory_bank {
    uint32_t (*lget)(uint32_t addr);
    uint32_t (*wget)(uint32_t addr);
    uint32_t (*bget)(uint32_t addr);
    void (*lput)(uint32_t addr, uint32_t value);
    void (*wput)(uint32_t addr, uint32_t value);
    void (*bput)(uint32_t addr, uint32_t value);
    uint8_t* (*xlate)(uint32_t addr);
    int (*check)(uint32_t addr, uint32_t size);
};

extern memory_bank* mem_banks[65536];
extern memory_bank chipmem_bank, tosmem_bank, cartmem_bank, hardmem_bank, VoidMem_bank;

extern uint8_t* chipmemory;
extern uint8_t* tosmemory;
extern uint8_t* cartmemory;
extern uint32_t chipmem_size;
extern uint32_t tosmem_start, tosmem_size;
extern int32_t address_space_24;

// RAM sizes of the machine (ST RAM from address 0).
constexpr uint32_t MM_512K = 0x80000, MM_1M = 0x100000, MM_2M = 0x200000, MM_4M = 0x400000;
constexpr uint32_t MM_14M = 0xE00000;
// TOS images: 192 KB at 0xFC0000 up to TOS 1.4, 256 KB at 0xE00000 from TOS 1.62 on.
constexpr uint32_t MM_TOS192 = 0x30000, MM_TOS192_START = 0xFC0000;
constexpr uint32_t MM_TOS256 = 0x40000, MM_TOS256_START = 0xE00000;

// Spare bytes after each host buffer so word/long accesses and fetches at its end stay inside.
constexpr uint32_t MEM_GUARD = 64;

// Big-endian host-memory helpers (no unaligned host loads).
inline uint32_t do_get_mem_word(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
inline uint32_t do_get_mem_long(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void do_put_mem_word(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void do_put_mem_long(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// RAM is read straight from its buffer, as its bank does; every other access goes through the
// page's bank (RAM writes keep their bus-error and redraw checks there).
inline uint32_t get_long(uint32_t a) {
    a &= 0xFFFFFF;
    memory_bank* b = mem_banks[a >> 16];
    return b == &chipmem_bank ? do_get_mem_long(chipmemory + a) : b->lget(a);
}
inline uint32_t get_word(uint32_t a) {
    a &= 0xFFFFFF;
    memory_bank* b = mem_banks[a >> 16];
    return b == &chipmem_bank ? do_get_mem_word(chipmemory + a) : b->wget(a);
}
inline uint32_t get_byte(uint32_t a) {
    a &= 0xFFFFFF;
    memory_bank* b = mem_banks[a >> 16];
    return b == &chipmem_bank ? chipmemory[a] : b->bget(a);
}
inline void put_long(uint32_t a, uint32_t v) {
    a &= 0xFFFFFF;
    mem_banks[a >> 16]->lput(a, v);
}
inline void put_word(uint32_t a, uint32_t v) {
    a &= 0xFFFFFF;
    mem_banks[a >> 16]->wput(a, v);
}
inline void put_byte(uint32_t a, uint32_t v) {
    a &= 0xFFFFFF;
    mem_banks[a >> 16]->bput(a, v);
}
inline uint8_t* get_real_address(uint32_t a) {
    a &= 0xFFFFFF;
    return mem_banks[a >> 16]->xlate(a);
}

constexpr uint32_t CART_SIZE = 0x20000; // cartridge area 0xFA0000-0xFBFFFF

void memory_init();
void ramreset();
void chipmem_lput2(uint32_t addr, uint32_t value);

// Points `count` pages from `first` at `bank`; pages below 256 go into all 256 images of the
// 24-bit space while address_space_24 is set.
void map_banks(memory_bank* bank, int first, int count);
// Building blocks of memory_init, also used by tests: every page to the I/O bank; a fresh zeroed
// RAM of `size` bytes with the empty pages below 4 MB; the 0xFF-filled cartridge area.
void map_all_io();
bool map_ram(uint32_t size);
bool map_cartridge();
// Host buffers followed by a guard tail of MEM_GUARD bytes of ILLEGAL opcodes (0x4AFC).
uint8_t* alloc_membuf(uint32_t size, uint8_t fill);
void free_membuf(uint8_t* p);

// Frozen-state blocks: 0 when every transfer succeeded.
int32_t freeze_info(std::FILE* f);
int32_t unfreeze_info(std::FILE* f);
int32_t freeze_memory(std::FILE* f);
int32_t unfreeze_memory(std::FILE* f);
