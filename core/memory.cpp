// The 24-bit address space: RAM, TOS ROM, cartridge, I/O and empty banks, and the memory map.
#include "core/memory.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/blockio.h"
#include "core/cpu.h"
#include "core/ext.h"
#include "core/tos.h"
#include "core/host.h"
#include "core/settings.h"

// Serves 68000 memory accesses by page: the upper address bits pick an entry of mem_banks, and
// that bank's functions read, write or translate the address. memory_init builds the map in
// layers, first the I/O bank on every page, then RAM, empty pages and cartridge over it, so a
// later mapping replaces an earlier one. RAM, ROM and cartridge are host buffers holding
// big-endian bytes in 68000 order. The state functions at the end compare a saved setup with the
// running machine and move the buffers' contents to and from a file.
memory_bank* mem_banks[65536];

// RAM starts at address 0, so its functions index chipmemory with the bare address; the ROM and
// cartridge functions subtract their start address first.
uint8_t* chipmemory = nullptr;
uint8_t* tosmemory = nullptr;
uint8_t* cartmemory = nullptr;
// A starting value: memory_init and map_ram replace it with the size they really obtained, which
// may be less than was tried first.
uint32_t chipmem_size = MM_4M;
uint32_t tosmem_start = MM_TOS192_START, tosmem_size = MM_TOS192;
// While nonzero, map_banks repeats the pages below 256 through the whole table, so the top address
// byte makes no difference to which bank is found.
int32_t address_space_24 = 1;

namespace {

// --- RAM ---
uint32_t chipmem_lget(uint32_t a) { return do_get_mem_long(chipmemory + a); }
uint32_t chipmem_wget(uint32_t a) { return do_get_mem_word(chipmemory + a); }
uint32_t chipmem_bget(uint32_t a) { return chipmemory[a]; }

// Writes to 0-4 are bus errors with betterbus (still carried out); writes inside the displayed
// screen memory ask for a redraw. Only the first byte's address is tested.
inline void ram_write_checks(uint32_t a, const char* size) {
    if (a <= 4 && betterbus) {
        std::printf("%s put bus error %" PRIx32 " \n", size, a);
        Exception(2, a);
    }
    // Only marks the change. The frame end turns updatevideo into drawnext and clears it, so
    // thousands of screen writes in one frame cost a single redraw request.
    if (video_base <= a && a <= video_base + uint32_t(videosize)) updatevideo = 1;
}

void chipmem_lput(uint32_t a, uint32_t v) {
    ram_write_checks(a, "long");
    do_put_mem_long(chipmemory + a, v);
}
void chipmem_wput(uint32_t a, uint32_t v) {
    ram_write_checks(a, "word");
    do_put_mem_word(chipmemory + a, v);
}
void chipmem_bput(uint32_t a, uint32_t v) {
    ram_write_checks(a, "byte");
    chipmemory[a] = uint8_t(v);
}
uint8_t* chipmem_xlate(uint32_t a) { return chipmemory + a; }
int chipmem_check(uint32_t a, uint32_t n) { return a + n < chipmem_size; }

// --- ROM ---
uint32_t tosmem_lget(uint32_t a) { return do_get_mem_long(tosmemory + (a - tosmem_start)); }
uint32_t tosmem_wget(uint32_t a) { return do_get_mem_word(tosmemory + (a - tosmem_start)); }
uint32_t tosmem_bget(uint32_t a) { return tosmemory[a - tosmem_start]; }
// ROM contents never change here: the value is not even named, and exception 2 is raised whatever
// betterbus says, unlike the check for low RAM.
void tosmem_lput(uint32_t a, uint32_t) {
    std::printf("Bus error @ Long Put Tos = %" PRIx32 "\n", a);
    Exception(2, a);
}
void tosmem_wput(uint32_t a, uint32_t) {
    std::printf("Bus error @ Word Put Tos = %" PRIx32 "\n", a);
    Exception(2, a);
}
void tosmem_bput(uint32_t a, uint32_t) {
    std::printf("Bus error @ Byte Put Tos = %" PRIx32 "\n", a);
    Exception(2, a);
}
uint8_t* tosmem_xlate(uint32_t a) { return tosmemory + (a - tosmem_start); }
// The unsigned subtraction tests both bounds at once, because an end below tosmem_start wraps to a
// huge number. With ROM at 0xFC0000, a = 0xFC0000 and n = 4 gives 4, which is below 0x30000; a =
// 0xFBFF00 and n = 4 gives 0xFFFFFF04, which fails.
int tosmem_check(uint32_t a, uint32_t n) { return a + n - tosmem_start < tosmem_size; }

// --- Cartridge (writable) ---
constexpr uint32_t CART_START = 0xFA0000;
// Offsets count from CART_START, so address 0xFB0000 reads byte 0x10000 of the buffer, the start
// of its second page.
uint32_t cartmem_lget(uint32_t a) { return do_get_mem_long(cartmemory + (a - CART_START)); }
uint32_t cartmem_wget(uint32_t a) { return do_get_mem_word(cartmemory + (a - CART_START)); }
uint32_t cartmem_bget(uint32_t a) { return cartmemory[a - CART_START]; }
// Cartridge writes are stored with no bus-error or redraw check, so the area can differ from what
// was loaded; freeze_memory saves it along with RAM for that reason.
void cartmem_lput(uint32_t a, uint32_t v) { do_put_mem_long(cartmemory + (a - CART_START), v); }
void cartmem_wput(uint32_t a, uint32_t v) { do_put_mem_word(cartmemory + (a - CART_START), v); }
void cartmem_bput(uint32_t a, uint32_t v) { cartmemory[a - CART_START] = uint8_t(v); }
uint8_t* cartmem_xlate(uint32_t a) { return cartmemory + (a - CART_START); }
int cartmem_check(uint32_t a, uint32_t n) { return a + n - CART_START < CART_SIZE; }

// --- I/O: everything goes to the address decoder ---
uint32_t hardmem_lget(uint32_t a) { return Get_MM(a, 0); }
// The second argument is the access size passed to the decoder: 0 for long, 1 for word, 2 for
// byte.
uint32_t hardmem_wget(uint32_t a) { return Get_MM(a, 1); }
uint32_t hardmem_bget(uint32_t a) { return Get_MM(a, 2); }
void hardmem_lput(uint32_t a, uint32_t v) { Put_MM(a, 0, v); }
void hardmem_wput(uint32_t a, uint32_t v) { Put_MM(a, 1, v); }
void hardmem_bput(uint32_t a, uint32_t v) { Put_MM(a, 2, v); }
// I/O and empty pages have no host bytes behind them, so callers of get_real_address must be ready
// for null.
uint8_t* null_xlate(uint32_t) { return nullptr; }
int hardmem_check(uint32_t a, uint32_t n) { return a + n - 0xFF0000 < 0xF00000; }

// --- Empty pages ---
uint32_t void_get(uint32_t) { return 0; }
// Empty pages read as 0 and swallow writes without a bus error, which sets them apart from pages
// left on the I/O bank.
void void_put(uint32_t, uint32_t) {}
int void_check(uint32_t, uint32_t) { return 0; }

// Host buffers with a guard tail of MEM_GUARD bytes holding ILLEGAL (0x4AFC) words: accesses that
// run over a buffer's end stay inside the allocation, and code that runs sequentially off the end
// traps at once instead of walking on through host memory.
uint8_t* alloc_guarded(uint32_t size, uint8_t fill) {
    // The sum is made in size_t. A failed allocation returns null with nothing written, and each
    // caller has to test for it.
    auto* p = static_cast<uint8_t*>(std::malloc(size_t(size) + MEM_GUARD));
    if (p) {
        std::memset(p, fill, size);
        for (uint32_t i = 0; i < MEM_GUARD; i += 2) do_put_mem_word(p + size + i, 0x4AFC);
    }
    return p;
}

} // namespace

// Entries follow the member order of memory_bank; two swapped functions of the same type would
// still compile. The inline readers in memory.h recognise this bank by its address and read
// chipmemory directly, so a change to the RAM read functions must be repeated there.
memory_bank chipmem_bank = {chipmem_lget, chipmem_wget, chipmem_bget,  chipmem_lput,
                            chipmem_wput, chipmem_bput, chipmem_xlate, chipmem_check};
memory_bank tosmem_bank = {tosmem_lget, tosmem_wget, tosmem_bget,  tosmem_lput,
                           tosmem_wput, tosmem_bput, tosmem_xlate, tosmem_check};
memory_bank cartmem_bank = {cartmem_lget, cartmem_wget, cartmem_bget,  cartmem_lput,
                            cartmem_wput, cartmem_bput, cartmem_xlate, cartmem_check};
memory_bank hardmem_bank = {hardmem_lget, hardmem_wget, hardmem_bget, hardmem_lput,
                            hardmem_wput, hardmem_bput, null_xlate,   hardmem_check};
memory_bank VoidMem_bank = {void_get, void_get, void_get, void_put, void_put, void_put, null_xlate, void_check};

uint8_t* alloc_membuf(uint32_t size, uint8_t fill) { return alloc_guarded(size, fill); }
// Buffers come from malloc, so they must be released here and not with delete; null is accepted.
void free_membuf(uint8_t* p) { std::free(p); }

// Overwrites whatever the pages pointed at before, so the order of calls decides the final map. A
// count of zero or less changes nothing, and pages past the end of the table are skipped.
void map_banks(memory_bank* bank, int first, int count) {
    if (count <= 0) return;
    for (int p = first; p < first + count; ++p) {
        if (p < 256 && address_space_24) {
            // Page 0xFA, for example, is written to entries 0x00FA, 0x01FA and so on up to 0xFFFA.
            for (int img = 0; img < 256; ++img) mem_banks[(img << 8) | p] = bank;
        } else if (p < 65536) {
            mem_banks[p] = bank;
        }
    }
}

// Makes the I/O decoder the fallback: a page that no later call claims still reaches its unmapped
// row, which can raise a bus error.
void map_all_io() {
    for (auto& b : mem_banks) b = &hardmem_bank;
}

namespace {
// The RAM buffer this unit allocated; a test rig may point chipmemory at a buffer of its own,
// which is never freed here.
uint8_t* own_ram = nullptr;

// Takes ownership of the new buffer and frees the previous one, so host pointers into the old RAM,
// such as those from chipmem_xlate, are dead after this call.
void adopt_ram(uint8_t* ram) {
    std::free(own_ram);
    own_ram = chipmemory = ram;
}
} // namespace

// Allocates before touching anything, so on failure the old RAM, its size and the map all stay as
// they were.
bool map_ram(uint32_t size) {
    uint8_t* ram = alloc_guarded(size, 0);
    if (!ram) return false;
    adopt_ram(ram);
    chipmem_size = size;
    map_banks(&chipmem_bank, 0, 1);
    // Covers pages 0x08 to 0x3F and must come before the RAM mapping below, or it would hide RAM
    // above 512 KB. With 1 MB, size >> 16 is 16, so RAM takes pages 0x00 to 0x0F and 0x10 to 0x3F
    // stay empty.
    map_banks(&VoidMem_bank, 0x08, 0x38);
    map_banks(&chipmem_bank, 0, int(size >> 16));
    return true;
}

bool map_cartridge() {
    // A second call keeps the existing buffer and its contents and only maps the two pages again.
    if (!cartmemory) cartmemory = alloc_guarded(CART_SIZE, 0xFF);
    if (!cartmemory) return false;
    map_banks(&cartmem_bank, 0xFA, 2);
    return true;
}

void memory_init() {
    map_all_io();
    // The original held a spare block while allocating RAM so that some memory stayed free.
    void* spare = std::malloc(0x60000);
    static constexpr uint32_t sizes[] = {MM_4M, MM_2M, MM_1M, MM_512K};
    uint32_t got = 0;
    uint8_t* ram = nullptr;
    // 14 MB is tried only when the option asks for it. If it is off or the allocation fails, got
    // stays 0 and the loop works down from 4 MB to 512 KB, stopping at the first size that
    // succeeds.
    if (mem14mb && (ram = alloc_guarded(MM_14M, 0))) got = MM_14M;
    for (uint32_t s : sizes) {
        if (got) break;
        if ((ram = alloc_guarded(s, 0))) got = s;
    }
    if (!got) Error(2);
    adopt_ram(ram);
    chipmem_size = got;
    switch (got) {
    case MM_14M: std::printf("14Mb ST RAM\n"); break;
    case MM_4M: std::printf("4Mb ST RAM\n"); break;
    case MM_2M: std::printf("2Mb ST RAM\n"); break;
    case MM_1M: std::printf("1Mb ST RAM\n"); break;
    default: std::printf("512Ko ST RAM\n"); break;
    }
    std::free(spare);

    tos_search();

    map_banks(&chipmem_bank, 0, 1);
    map_banks(&VoidMem_bank, 0x08, 0x38);
    // With 14 MB this maps pages 0x00 to 0xDF, ending just below 0xE00000, where the 256 KB TOS
    // images start.
    map_banks(&chipmem_bank, 0, int(chipmem_size >> 16));
    if (!map_cartridge()) Error(2);
    load_cartstart();
    DrawStatus();
}

// Clears the contents only; the buffer, its size and the page map stay in place.
void ramreset() {
    if (chipmemory && chipmem_size) std::memset(chipmemory, 0, chipmem_size);
}

// Bypasses the bank, so a write to address 0 raises no bus error and screen memory is not marked
// for redraw. The address is neither masked nor checked: it must lie in RAM.
void chipmem_lput2(uint32_t addr, uint32_t value) { do_put_mem_long(chipmemory + addr, value); }

// ---- Frozen-state blocks "info" and "memory" ----

namespace {

constexpr uint32_t INFO_MAGIC = 0x00314168;

// One host write or read; 0 on success, -1 otherwise (the original summed such codes).
int32_t xfer_write(std::FILE* f, const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n ? 0 : -1; }
int32_t xfer_read(std::FILE* f, void* p, size_t n) { return std::fread(p, 1, n, f) == n ? 0 : -1; }

int32_t write_le32(std::FILE* f, uint32_t v) {
    uint8_t b[4];
    le_put32(b, v);
    return xfer_write(f, b, 4);
}

void restore_refused(const char* text) {
    ParamAString(text);
    DisplayError(130);
}

} // namespace

int32_t freeze_info(std::FILE* f) {
    return write_le32(f, INFO_MAGIC) + write_le32(f, chipmem_size) + write_le32(f, uint32_t(tos)) +
           write_le32(f, uint32_t(cartconfig));
}

// Compares only and changes nothing in the machine. The tests run in order and the first mismatch
// picks the message, so a state that differs in both TOS and RAM size reports the TOS.
int32_t unfreeze_info(std::FILE* f) {
    // Four little-endian words: the magic at 0, the RAM size at 4, the TOS number at 8 and the
    // cartridge setup at 12.
    uint8_t b[16];
    const int32_t r = xfer_read(f, b, 16);
    const char* refuse = nullptr;
    if (r != 0) {
        refuse = "Cant restore Saved State, Invalid file";
    } else if (le_get32(b) != INFO_MAGIC) {
        refuse = "Cant restore Saved State, Invalid file";
    } else if (int32_t(le_get32(b + 8)) != tos) {
        switch (int32_t(le_get32(b + 8))) {
        case 10: refuse = "Saved State needs TOS 1.0"; break;
        case 12: refuse = "Cant restore Saved State, Saved State needs TOS 1.2"; break;
        case 14: refuse = "Cant restore Saved State, Saved State needs TOS 1.4"; break;
        case 16: refuse = "Cant restore Saved State, Saved State needs TOS 1.6"; break;
        case 25: refuse = "Cant restore Saved State, Saved State needs TOS 2.5"; break;
        default: refuse = "Cant restore Saved State, Saved State and current TOS are different"; break;
        }
    } else if (le_get32(b + 4) != chipmem_size) {
        refuse = "Cant restore Saved State, Memory configuration is different...";
    } else if (int32_t(le_get32(b + 12)) != cartconfig) {
        refuse = le_get32(b + 12) == 1 ? "Cant restore Saved State, the Hard disk Driver is not loaded"
                                       : "Cant restore Saved State, Cartridge Port configuration is different";
    }
    if (refuse) {
        restore_refused(refuse);
        return (r != 0 ? r : 0) + 1;
    }
    return 0;
}

// The ROM itself is not saved, only its number, size and start, which unfreeze_memory compares
// with the ROM in use.
int32_t freeze_memory(std::FILE* f) {
    int32_t r = write_le32(f, uint32_t(tos)) + write_le32(f, tosmem_size) + write_le32(f, tosmem_start);
    r += xfer_write(f, chipmemory, chipmem_size);
    r += xfer_write(f, cartmemory, CART_SIZE);
    return r;
}

int32_t unfreeze_memory(std::FILE* f) {
    // Staged: nothing is applied unless the whole block is there and agrees with the machine.
    uint8_t head[12];
    if (xfer_read(f, head, 12) != 0) return -1;
    const int32_t stos = int32_t(le_get32(head));
    const uint32_t ssize = le_get32(head + 4), sstart = le_get32(head + 8);
    if (stos != tos || ssize != tosmem_size || sstart != tosmem_start) return -1;
    // Sized by the running machine, because the block does not record the RAM size; unfreeze_info
    // is where that size is compared.
    std::vector<uint8_t> ram(chipmem_size), cart(CART_SIZE);
    if (xfer_read(f, ram.data(), ram.size()) != 0) return -1;
    if (xfer_read(f, cart.data(), cart.size()) != 0) return -1;
    // Copies into the existing buffers instead of replacing them, so the page map and host
    // pointers into RAM stay valid.
    std::memcpy(chipmemory, ram.data(), chipmem_size);
    std::memcpy(cartmemory, cart.data(), CART_SIZE);
    return 0;
}
