// TOS ROM images (version check, size and place, mapping) and the cartridge image.
#include "core/tos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "hdd_driver_image.h"

#include "core/ext.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/host.h"

int32_t tos = 0;
int32_t emutos = 0;
std::string tospath = "nothing";
int32_t cartconfig = 0;
std::string tos_refusal;
// The first slot is free for another build of the driver (byte sums of at most 0x20000 bytes stay
// below 0x1FE0001, so 0xFFFFFFFF never matches); the second is the driver built into the program.
uint32_t hdd_driver_sums[2] = {0xFFFFFFFFu, HDD_DRIVER_SUM};
static_assert(sizeof hdd_driver_image <= CART_SIZE);

namespace {

uint8_t* own_rom = nullptr;

struct rom_layout {
    uint32_t size, start;
};

// Header value 10 x major + minor of the version bytes at offsets 2 and 3.
bool layout_for(uint32_t value, rom_layout& out) {
    switch (value) {
    case 10:
    case 12:
    case 14: out = {MM_TOS192, MM_TOS192_START}; return true;
    case 25:
    case 26:
    case 108: out = {MM_TOS256, MM_TOS256_START}; return true;
    default: return false;
    }
}

// The image file sizes the loader knows: 192 KB and 256 KB.
bool known_size(long size) { return size == MM_TOS192 || size == MM_TOS256; }

int32_t refuse_tos(const std::string& path, const std::string& why) {
    tos_refusal = why;
    std::printf("TOS image not loaded: %s: %s\n", path.c_str(), why.c_str());
    return 0;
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
    std::string why;
    std::FILE* f = fopen_regular(path, "rb", &why);
    if (!f) return refuse_tos(path, why);
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (!known_size(size)) {
        std::fclose(f);
        return refuse_tos(path, "a TOS image holds 196608 or 262144 bytes, this file " +
                                    std::to_string(size < 0 ? 0 : size));
    }
    uint8_t head[48];
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, f) != sizeof head) {
        std::fclose(f);
        return refuse_tos(path, "it cannot be read");
    }
    rom_layout lay{};
    if (!layout_for(10u * head[2] + head[3], lay)) {
        std::fclose(f);
        return refuse_tos(path, "its header names no known TOS version");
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
        return refuse_tos(path, "it cannot be read");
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
    // The remembered image first; when it cannot be used, say so and fall back to "tos.img".
    const std::string fallback = app_file("tos.img").string();
    if (tospath != "nothing" && tospath != fallback) {
        tos = 0;
        if (std::filesystem::path(tospath).is_absolute() && load_tosstart(tospath) && tos) return;
        std::printf("The remembered TOS image %s could not be used; trying %s\n", tospath.c_str(), fallback.c_str());
    }
    look_for_file(fallback);
    for (;;) {
        tos = 0;
        if (load_tosstart(fallback) && tos) return;
        if (!locate()) end_now();
        file_reply reply;
        if (!NavStandardGetFile(reply, 1)) end_now();
        if (!load_tosstart(reply.path)) end_now();
        if (tos) return;
    }
}

int32_t load_cartstart() {
    std::memset(cartmemory, 0xFF, CART_SIZE);
    const std::string path = app_file("cart.img").string();
    std::string why;
    size_t n = 0;
    const bool own = look_for_file(path) != file_presence::absent;
    if (own) {
        std::FILE* f = fopen_regular(path, "rb", &why);
        if (f) {
            n = std::fread(cartmemory, 1, CART_SIZE, f);
            if (std::ferror(f)) why = "it cannot be read";
            if (std::fclose(f) != 0 && why.empty()) why = "it cannot be read";
        }
        if (!f || !why.empty()) {
            // A cartridge that cannot be read is not loaded: the area stays empty, cartconfig as it was.
            std::memset(cartmemory, 0xFF, CART_SIZE);
            std::printf("Cartridge not loaded: %s: %s\n", path.c_str(), why.c_str());
            return 0;
        }
    } else {
        // No cartridge of the user's own: the hard-disk driver built into the program.
        std::memcpy(cartmemory, hdd_driver_image, sizeof hdd_driver_image);
        n = sizeof hdd_driver_image;
    }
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
    return own ? 1 : 0;
}
