// A hard-disk image "HDD-C.dmg": the parameter block from its boot sector, then Getbpb and a
// few Rwabs requests. The input's first 16 bytes are four requests (flag word, count, first
// sector, buffer page); the rest is the start of the image, boot sector first.
#include <unistd.h>

#include "chips/hdd.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "tests/fuzz/fuzz_target.h"

namespace {
constexpr size_t REQUESTS = 16;
constexpr uint32_t FRAME = 0x7F00; // the BIOS frame on the supervisor stack
} // namespace

VINTARIUM_FUZZ_TARGET(hdd) {
    fuzz::machine();
    if (size < REQUESTS) return 0;
    if (size >= REQUESTS + 512) bpb_from_bootsector(data + REQUESTS);
    const auto p = fuzz::put_file("HDD-C.dmg", data + REQUESTS, size - REQUESTS);
    if (!open_hdd()) return 0;
    regs.registers[15] = FRAME;
    put_word(FRAME + 4, 2); // Getbpb(2)
    hbdp();
    for (size_t r = 0; r < REQUESTS; r += 4) {
        put_word(FRAME + 4, data[r] & 3); // read or write, other bits set
        put_long(FRAME + 6, uint32_t(data[r + 3]) << 12); // buffer anywhere in RAM
        put_word(FRAME + 10, data[r + 1] & 0x3F); // sector count
        put_word(FRAME + 12, uint32_t(data[r + 2]) << 2); // first sector
        put_word(FRAME + 14, 2 + (data[r] >> 7)); // C: or D:
        hdd();
    }
    close_hdd();
    return 0;
}
