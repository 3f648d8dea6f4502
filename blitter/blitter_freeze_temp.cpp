// Stand-in block functions until the Blitter's registers exist: the 116-byte block in its field
// order, written from zeros; the reader reads and checks it and applies nothing.
#include "blitter/blitter.h"
#include "chips/blockio.h"

namespace {
// Field sizes in block order: blit, halftone_ram, halftone, end masks 1-3, NFSR, FXSR, x_count,
// y_count, hop, op, line_num, skewreg, dest and source addresses, halftone offset and
// direction, source and destination increments.
constexpr int FIELD_SIZES[22] = {4, 32, 32, 2, 2, 2, 1, 1, 2, 2, 1, 1, 1, 1, 4, 4, 4, 4, 4, 4, 4, 4};
} // namespace

int32_t freeze_blitter(std::FILE* f) {
    block_writer w{f};
    const uint8_t zeros[32] = {};
    for (int n : FIELD_SIZES) w.bytes(zeros, size_t(n));
    return w.status;
}

int32_t unfreeze_blitter(std::FILE* f) {
    block_reader r{f};
    uint8_t field[32];
    uint8_t blit_word[4] = {};
    for (int i = 0; i < 22; ++i) r.bytes(i == 0 ? blit_word : field, size_t(FIELD_SIZES[i]));
    if (r.status != 0) return r.status;
    // A state is saved between instructions, never inside a transfer.
    return (blit_word[0] | blit_word[1] | blit_word[2] | blit_word[3]) == 0 ? 0 : -1;
}
