// TOS ROM images (version check, size and place, mapping) and the cartridge image.
#include "core/tos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/ext.h"
#include "core/memory.h"
#include "core/host.h"

int32_t tos = 0;
int32_t emutos = 0;
std::string tospath = "nothing";
int32_t cartconfig = 0;
// No build of the hard-disk driver is known yet: byte sums of at most 0x20000 bytes stay below
// 0x1FE0001, so these never match.
uint32_t hdd_driver_sums[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};

namespace {

uint8_t* own_rom = nullptr;

struct rom_layout {
    uint32_t size, start;
};

// Header value 10 x major + minor of the version bytes at offsets 2 and 3.
bool layout_for(uint32_t value, rom_layout& out) {
    switch (value) {
    case 10: case 12: case 14: out = {MM_TOS192, MM_TOS192_START}; return true;
    case 25: case 26: case 108: out = {MM_TOS256, MM_TOS256_START}; return true;
    default: return false;
    }
}

[[noreturn]] void end_now() {
    std::fflush(stdout);
    std::_Exit(1);
}

} // namespace

void tosnum() {
    tos = 0;
    switch (get_word((tosmem_start + 2) & 0xFFFFFF)) {
    case 0x0104: tos = 14; break;
    case 0x0102: tos = 12; break;
    case 0x0100: tos = 10; break;
    case 0x0206: tos = 26; break;
    case 0x0205: tos = 25; break;
    case 0x0162: tos = 16; break;
    default: break;
    }
}

int32_t load_tosstart(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    uint8_t head[48];
    if (std::fread(head, 1, sizeof head, f) != sizeof head) { // too short to be a TOS image
        std::fclose(f);
        return 0;
    }
    rom_layout lay{};
    if (!layout_for(10u * head[2] + head[3], lay)) {
        std::fclose(f);
        return 0;
    }
    uint8_t* image = alloc_membuf(lay.size, 0);
    if (!image) {
        std::fclose(f);
        Error(6);
    }
    bool ok = std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        std::fread(image, 1, lay.size, f); // a shorter file fills only its length
        ok = !std::ferror(f);
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        free_membuf(image); // the loaded ROM stays as it was
        return 0;
    }

    // Accepted: the new image replaces the old one; pages of another ROM place return to I/O.
    if (tosmemory && tosmem_start != lay.start)
        map_banks(&hardmem_bank, int(tosmem_start >> 16), int(tosmem_size >> 16));
    free_membuf(own_rom); // only a buffer of ours: a test rig may lend tosmemory its own
    own_rom = tosmemory = image;
    tosmem_size = lay.size;
    tosmem_start = lay.start;
    emutos = (10u * head[2] + head[3] == 12 && head[44] == 'E') ? 1 : 0;
    update_menu();
    map_banks(&tosmem_bank, int(tosmem_start >> 16), int(tosmem_size >> 16));
    tosnum();
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    tospath = ec ? path : abs.string();
    return 1;
}

void tos_search() {
    std::string first = tospath;
    std::error_code ec;
    if (!std::filesystem::path(first).is_absolute() || !std::filesystem::is_regular_file(first, ec))
        first = app_file("tos.img").string();
    for (;;) {
        tos = 0;
        if (load_tosstart(first) && tos) return;
        if (!locate()) end_now();
        file_reply reply;
        if (!NavStandardGetFile(reply, 1)) end_now();
        if (!load_tosstart(reply.path)) end_now();
        if (tos) return;
    }
}

int32_t load_cartstart() {
    std::memset(cartmemory, 0xFF, CART_SIZE);
    std::FILE* f = std::fopen(app_file("cart.img").string().c_str(), "rb");
    if (!f) return 0;
    const size_t n = std::fread(cartmemory, 1, CART_SIZE, f);
    const bool close_failed = std::fclose(f) != 0;
    if (n == 0) {
        std::printf("Cartridge found and loaded at 0xfa0000\n");
        cartconfig = 2;
    } else {
        uint32_t sum = 0;
        for (size_t i = 0; i < n; ++i) sum += cartmemory[i];
        if (sum == hdd_driver_sums[0] || sum == hdd_driver_sums[1]) {
            // The driver proper follows a 28-byte header; its first 40 bytes move to the start.
            for (uint32_t i = 0; i < 40; ++i) put_byte(0xFA0000 + i, get_byte(0xFA0000 + i + 28));
            cartconfig = 1;
            std::printf("HDD.SYS driver found and loaded at 0xfa0000\n");
        } else {
            std::printf("Cartridge found and loaded at 0xfa0000\n");
            cartconfig = 2;
        }
    }
    if (close_failed) {
        std::printf("Cartridge not found \n");
        return 0;
    }
    return 1;
}
