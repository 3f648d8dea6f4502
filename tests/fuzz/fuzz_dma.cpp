// DMA sector reads and writes against a fuzzed floppy image. The input's first 4 KB go to the
// start of a double-density image (boot sector first); the rest is a program of register
// accesses, three bytes each: an operation and a 16-bit value.
#include <unistd.h>

#include "chips/fdc.h"
#include "chips/floppy.h"
#include "chips/psg.h"
#include "tests/fuzz/fuzz_target.h"

namespace {
constexpr size_t IMAGE_HEAD = 4096;
constexpr int32_t IMAGE_SIZE = 737280;
} // namespace

VINTARIUM_FUZZ_TARGET(dma) {
    fuzz::machine();
    const size_t head = size < IMAGE_HEAD ? size : IMAGE_HEAD;
    const auto p = fuzz::put_file("fuzz-dma.st", data, head);
    if (::truncate(p.c_str(), IMAGE_SIZE) != 0) return 0;
    if (!add_drive('A', p.string())) return 0;
    snd_porta = 0x05; // drive A, side 0 (active low)
    for (size_t i = head; i + 3 <= size; i += 3) {
        const uint32_t v = uint32_t(data[i + 1]) << 8 | data[i + 2];
        switch (data[i] & 7) {
        case 0: DMA_PutW(0xFF8606, v); break;
        case 1: DMA_PutW(0xFF8604, v); break;
        case 2: DMA_PutB(0xFF8609 + 2 * (data[i] >> 3 & 3), v); break;
        case 3: snd_porta = int32_t(v & 0xFF); break;
        case 4: DMA_GetW(0xFF8604); break;
        case 5: DMA_GetW(0xFF8606); break;
        case 6: DMA_PutL(0xFF8604, v << 16 | v); break;
        default: DMA_GetB(0xFF8609 + 2 * (data[i] >> 3 & 3)); break;
        }
    }
    rem_drive('A');
    return 0;
}
