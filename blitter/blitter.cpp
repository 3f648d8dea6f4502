// Blitter registers: byte, word and long reads and writes at 0xFF8A00-0xFF8A3D, the start of a
// transfer, and the frozen-state block.
#include "blitter/blitter.h"

#include <cinttypes>

#include "core/blockio.h"

uint16_t halftone[16];
int32_t source_x_inc, source_y_inc;
uint32_t source_addr_reg;
uint16_t end_mask_1, end_mask_2, end_mask_3;
int32_t dest_x_inc, dest_y_inc;
uint32_t dest_addr_reg;
uint16_t x_count, y_count;
uint8_t hop, op, line_num, skewreg, FXSR, NFSR;
uint16_t halftone_ram[16];
int32_t halftone_curroffset, halftone_direction;
int32_t blit = 0;

namespace {

constexpr uint32_t BASE = 0xFF8A00;
constexpr uint32_t HALFTONE_END = 0xFF8A1E; // last address of the halftone words (odd ones select the word below)

int32_t sign_extend(uint32_t v) { return int32_t(int16_t(uint16_t(v))); }

// The increment, mask or count register a word access at `a` reaches, or null.
int32_t* increment_at(uint32_t a) {
    switch (a) {
    case 0xFF8A20: return &source_x_inc;
    case 0xFF8A22: return &source_y_inc;
    case 0xFF8A2E: return &dest_x_inc;
    case 0xFF8A30: return &dest_y_inc;
    default: return nullptr;
    }
}
uint16_t* word_register_at(uint32_t a) {
    switch (a) {
    case 0xFF8A28: return &end_mask_1;
    case 0xFF8A2A: return &end_mask_2;
    case 0xFF8A2C: return &end_mask_3;
    case 0xFF8A36: return &x_count;
    case 0xFF8A38: return &y_count;
    default: return nullptr;
    }
}

// A control byte: bit 7 starts a transfer when there are lines to do. The write returns only
// once the transfer is complete, so no read ever shows bit 7 set.
void start(uint32_t c) {
    if (y_count == 0 || !(c & 0x80)) return;
    source_addr_reg &= ~1u;
    dest_addr_reg &= ~1u;
    line_num = uint8_t(c);
    if (blit) return;
    blit = 1;
    Do_Blit();
    blit = 0;
}

void put_skew(uint32_t v) {
    NFSR = (v >> 6) & 1;
    FXSR = (v >> 7) & 1;
    skewreg = uint8_t(v & 0xCF);
}

} // namespace

void Do_Blit() { (source_x_inc < 0 ? do_hop_op_N : do_hop_op_P)[hop * 16 + op](); }

void BLIT_PutB(uint32_t a, uint32_t v) {
    switch (a) {
    case 0xFF8A3A: hop = uint8_t(v & 3); break;
    case 0xFF8A3B: op = uint8_t(v & 15); break;
    case 0xFF8A3C: start(v & 0xFF); break;
    case 0xFF8A3D: put_skew(v); break;
    default: break; // no byte-wide register here: ignored in silence
    }
}

void BLIT_PutW(uint32_t a, uint32_t v) {
    v &= 0xFFFF;
    if (a >= BASE && a <= HALFTONE_END) {
        halftone[(a - BASE) / 2] = uint16_t(v);
    } else if (int32_t* inc = increment_at(a)) {
        *inc = sign_extend(v);
    } else if (uint16_t* reg = word_register_at(a)) {
        *reg = uint16_t(v);
    } else if (a == 0xFF8A3A) {
        hop = uint8_t((v >> 8) & 3);
        op = uint8_t(v & 15);
    } else if (a == 0xFF8A3C) {
        put_skew(v & 0xFF); // the skew first, so a start in the same word uses it
        start(v >> 8);
    } else {
        BLIT_PutB(a + 1, v & 0xFF);
        BLIT_PutB(a, v >> 8);
    }
}

void BLIT_PutL(uint32_t a, uint32_t v) {
    if (a == 0xFF8A24) {
        source_addr_reg = v & 0xFFFFFF;
    } else if (a == 0xFF8A32) {
        dest_addr_reg = v & 0xFFFFFF;
    } else if (a >= BASE && a <= HALFTONE_END) {
        const uint32_t k = (a - BASE) / 2;
        halftone[k] = uint16_t(v >> 16);
        if (k < 15) halftone[k + 1] = uint16_t(v); // at the last word the low half is dropped
    } else {
        BLIT_PutW(a, v >> 16);
        BLIT_PutW(a + 2, v & 0xFFFF);
    }
}

uint32_t BLIT_GetB(uint32_t a) {
    switch (a) {
    case 0xFF8A3A: return hop;
    case 0xFF8A3B: return op;
    case 0xFF8A3C: return line_num & 0x3Fu;
    case 0xFF8A3D: return skewreg;
    default: std::printf("BLIT_GetB %" PRIx32 "\n", a); return 0;
    }
}

uint32_t BLIT_GetW(uint32_t a) {
    if (a >= BASE && a <= HALFTONE_END) return halftone[(a - BASE) / 2];
    if (const int32_t* inc = increment_at(a)) return uint32_t(*inc) & 0xFFFF;
    if (const uint16_t* reg = word_register_at(a)) return *reg;
    if (a == 0xFF8A3C) return (uint32_t(line_num & 0x3F) << 8) | skewreg;
    std::printf("BLIT_GetW %" PRIx32 "\n", a);
    return 0;
}

uint32_t BLIT_GetL(uint32_t a) {
    if (a == 0xFF8A24) return source_addr_reg;
    if (a == 0xFF8A32) return dest_addr_reg;
    const uint32_t high = BLIT_GetW(a);
    return (high << 16) | BLIT_GetW(a + 2);
}

namespace {

// The 16 halftone words as one 32-byte field, little-endian.
void put_words(block_writer& w, const uint16_t (&words)[16]) {
    uint8_t b[32];
    for (int i = 0; i < 16; ++i) le_put16(b + 2 * i, words[i]);
    w.bytes(b, sizeof b);
}
void get_words(block_reader& r, uint16_t (&words)[16]) {
    uint8_t b[32] = {};
    r.bytes(b, sizeof b);
    for (int i = 0; i < 16; ++i) words[i] = le_get16(b + 2 * i);
}

} // namespace

int32_t freeze_blitter(std::FILE* f) {
    block_writer w{f};
    w.i32(blit);
    put_words(w, halftone_ram);
    put_words(w, halftone);
    w.u16(end_mask_1);
    w.u16(end_mask_2);
    w.u16(end_mask_3);
    w.u8(NFSR);
    w.u8(FXSR);
    w.u16(x_count);
    w.u16(y_count);
    w.u8(hop);
    w.u8(op);
    w.u8(line_num);
    w.u8(skewreg);
    w.u32(dest_addr_reg);
    w.u32(source_addr_reg);
    w.i32(halftone_curroffset);
    w.i32(halftone_direction);
    w.i32(source_x_inc);
    w.i32(source_y_inc);
    w.i32(dest_x_inc);
    w.i32(dest_y_inc);
    return w.status;
}

int32_t unfreeze_blitter(std::FILE* f) {
    block_reader r{f};
    const int32_t running = r.i32();
    uint16_t ht_ram[16], ht[16];
    get_words(r, ht_ram);
    get_words(r, ht);
    const uint16_t m1 = r.u16(), m2 = r.u16(), m3 = r.u16();
    const uint8_t nfsr = r.u8(), fxsr = r.u8();
    const uint16_t xc = r.u16(), yc = r.u16();
    const uint8_t h = r.u8(), o = r.u8(), line = r.u8(), skew = r.u8();
    const uint32_t dest = r.u32(), src = r.u32();
    const int32_t offset = r.i32(), direction = r.i32();
    const int32_t sxi = r.i32(), syi = r.i32(), dxi = r.i32(), dyi = r.i32();
    if (r.status != 0) return r.status;
    // A saved state never holds a running transfer, and hop and op select table entries.
    if (running != 0 || h > 3 || o > 15) return -1;

    blit = running;
    for (int i = 0; i < 16; ++i) halftone_ram[i] = ht_ram[i], halftone[i] = ht[i];
    end_mask_1 = m1;
    end_mask_2 = m2;
    end_mask_3 = m3;
    NFSR = nfsr;
    FXSR = fxsr;
    x_count = xc;
    y_count = yc;
    hop = h;
    op = o;
    line_num = line;
    skewreg = skew;
    dest_addr_reg = dest;
    source_addr_reg = src;
    halftone_curroffset = offset;
    halftone_direction = direction;
    source_x_inc = sxi;
    source_y_inc = syi;
    dest_x_inc = dxi;
    dest_y_inc = dyi;
    return 0;
}
