// Shifter registers, border detection and the video address counter.
#include "chips/shifter.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/blockio.h"
#include "core/cpu.h"
#include "core/events.h"
#include "core/settings.h"
#include "core/host.h"

// Emulates the video registers: screen base, sync mode, resolution, palette and the address
// counter. The moment of a write matters as much as its value, so sync and resolution writes are
// recorded by raster line and frame to detect opened borders and mixed resolutions. Palette writes
// call videocptr_inc() to find the position within the line and store a copy of the colour indices
// for it. The same function derives the video counter from cycles whenever a program reads it.
// Saving and restoring use a block of fixed byte offsets.
shifter_registers shifter;

uint32_t load_base = 0;
uint32_t video_base = 0;
int32_t video_cptr = 0, palpix = 0;
int32_t frame50 = 0, raster50 = 0, frame60 = 0, raster60 = 0;
int32_t overscantop = 0, overscanlow = 0, overscanleft = 0, overscanright = 0;
int32_t rasterleft0 = 0, rasterleft2 = 0, rasterright0 = 0, rasterright2 = 0;
int32_t mixedframelow = 0, mixedframemed = 0;
int32_t render = 0;
int32_t resize = 0;

// index1 holds the current colour indices, index2 one copy of them per position in the line, and
// chgt marks the positions where a colour changed.
int32_t index1[16];
int32_t index2[INDEX2_ROWS * 16];
int32_t chgt[INDEX2_ROWS];
rgb_colour rgb;

namespace {

constexpr uint32_t PAL_FIRST = 0xFF8240, PAL_LAST = 0xFF825F;

bool in_palette(uint32_t a) { return a >= PAL_FIRST && a <= PAL_LAST; }

void bus_error_if_strict(uint32_t addr) {
    if (betterbus) Exception(2, addr);
}

// Which lines the picture spans once the top and bottom borders are open or closed.
void set_window_from_borders() {
    // An open top border starts the picture 29 lines earlier (64 to 35) and adds the same 29 lines
    // to its height, so the lower edge stays put. With both borders open the height is 200 + 29 +
    // 38 = 267 lines.
    vis = overscantop ? 35 : 64;
    nvisi = 200 + (overscantop ? 29 : 0) + (overscanlow ? 38 : 0);
}

void sync_write(uint32_t v) {
    // Bit 1 chooses which pair is updated; the other pair keeps the line and frame of the last
    // write of the opposite kind.
    if (v & 2) {
        raster60 = raster;
        frame60 = frames;
    } else {
        raster50 = raster;
        frame50 = frames;
    }
    // 60 Hz and 50 Hz in the same frame, the 50 Hz write on the same line or the line after:
    // the Shifter misses the end (or the start) of the display and the border opens.
    if (frame50 == frame60 && int64_t(raster60) - int64_t(raster50) <= 1) {
        if (raster60 >= 263) overscanlow = 1;
        if (raster60 <= 43) overscantop = 1;
    }
    set_window_from_borders();
    shifter.sync_mode = uint8_t(v);
}

// Monochrome and back within a line's first 90 or last 82 cycles opens the side borders.
void side_border_write(uint32_t v) {
    // raster counts from 1 here, so its line starts at (raster - 1) * CYCLES_PER_LINE. With 512
    // cycles per line, raster 100 and cycles 50700 give position 12, inside the left window.
    const int32_t pos = cycles + CYCLES_PER_LINE - raster * CYCLES_PER_LINE;
    // Remembers the line of the latest 0 and the latest 2. When both fall on the same line, both
    // side borders open, whichever window the pair was seen in.
    auto record = [v](int32_t& r0, int32_t& r2) {
        if (v == 0) r0 = raster;
        if (v == 2) r2 = raster;
        if (r0 == r2) overscanleft = overscanright = 1;
    };
    if (pos < 90) record(rasterleft0, rasterleft2);
    else if (pos > 430) record(rasterright0, rasterright2);
}

void resolution_write(uint32_t value) {
    if (value <= 1 && shifter.resolution <= 1) {
        // Rewriting the current resolution must not close the borders or reopen the screen.
        if (value == shifter.resolution) return;
        shifter.resolution = uint16_t(value);
        overscanlow = overscantop = 0;
        nvisi = 200;
        cpal = 1;
        if (value == 1) mixedframemed = frames;
        else mixedframelow = frames;
        // Both resolutions were selected during the same frame, so the picture mixes them.
        if (mixedframelow == mixedframemed) render = 1;
        vmode = int32_t(value);
        // Comes after vmode is set, so the screen is opened with the new mode already in place.
        open_screen();
    } else if (vmode == 2) {
        // A colour machine cannot become monochrome from the program, nor the reverse.
        shifter.resolution = 2;
    }
}

// `row_step` is 1 for the second word of a long write: its colour lands at the next position.
void colour_write(uint32_t k, uint32_t word, int32_t row_step) {
    word &= 0xFFFF;
    // An unchanged colour ends here, with no redraw request and no new index row.
    if (uint32_t(shifter.palette[k]) == word) return;
    shifter.palette[k] = int32_t(word);
    cpal = updatevideo = 1;
    if (render > 1) return;
    rgb = st_colour(word);
    // Sets palpix to the current position in the line, which the lines below use as the row
    // number; it must run before row_step is added.
    videocptr_inc();
    palpix += row_step;
    // A long write at position 127 would put its second colour at 128, so the position is held at
    // the last one.
    if (palpix > 127) palpix = 127;
    index1[k] = Color2Index(rgb.red, rgb.green, rgb.blue);
    // Copies all sixteen indices, so index1 must already contain the new colour.
    copypal();
    chgt[palpix] = 1;
}

void set_base_byte(uint8_t& reg, uint32_t v) {
    reg = uint8_t(v);
    // The low byte is always 0: high 0x07 and mid 0x80 give 0x078000. video_base is not changed
    // here, so the address counter goes on from the old base.
    load_base = uint32_t(shifter.base_high) << 16 | uint32_t(shifter.base_mid) << 8;
}

} // namespace

rgb_colour st_colour(uint32_t w) {
    rgb_colour c;
    // The three factors scale each 3-bit level to the same 16-bit range: 0x777 gives 65534 for
    // red, green and blue, just within uint16_t. Bits outside 0x777 are ignored.
    c.red = uint16_t(uint32_t(double(w & 0x700) * 36.5708));
    c.green = uint16_t(uint32_t(double(w & 0x070) * 585.1339));
    c.blue = uint16_t(uint32_t(double(w & 0x007) * 9362.1428));
    return c;
}

int init_shifter(int mode) {
    shifter.resolution = uint16_t(mode);
    vmode = mode;
    mixedframelow = 0;
    // Differs from mixedframelow, so the first resolution change is not taken for a mixed frame by
    // the initial values alone.
    mixedframemed = 1;
    cpal = updatevideo = 1;
    overscantop = overscanlow = overscanleft = overscanright = 0;
    // Four different lines no raster reaches, so no side border opens.
    rasterleft2 = 2501;
    rasterleft0 = 802;
    rasterright2 = 5099;
    rasterright0 = 731;
    // Different frame numbers for the two sync records keep the top and bottom borders closed at
    // the start.
    frame50 = 1;
    raster60 = 1;
    frame60 = 5;
    render = 0;
    shifter.counter_high = 0x00;
    shifter.counter_mid = 0x80;
    shifter.counter_low = 0x07;
    palpix = 0;
    open_screen();
    return 0;
}

void videocptr_inc() {
    palpix = 0;
    uint32_t counter;
    if (Fastvideo) {
        // 7840 is 49 * 160, so raster 49 reads the first byte at video_base. The position within
        // the line is ignored and palpix stays 0.
        counter = video_base + uint32_t(raster) * 160u - 7840u;
    } else {
        const int64_t c = int64_t(cycles) + 1;
        // The second modulo keeps the result non-negative even for negative cycles; dividing by 4
        // turns a line of 512 cycles into positions 0-127.
        palpix = int32_t(((c % CYCLES_PER_LINE) + CYCLES_PER_LINE) % CYCLES_PER_LINE / 4);
        uint32_t offset = 0;
        // Above the first visible line the offset stays 0 and the counter rests at video_base.
        if (int64_t(cycles) >= int64_t(vis) * CYCLES_PER_LINE) {
            const int64_t cl = c - int64_t(vis) * CYCLES_PER_LINE;
            const int64_t line = cl / CYCLES_PER_LINE;
            int64_t x = cl % CYCLES_PER_LINE;
            if (x < 96) x = 96;
            if (x > 416) x = 416;
            const uint32_t in_line = uint32_t((x - 96) / 2) & ~1u;
            offset = line < nvisi ? uint32_t(line) * 160u + in_line : uint32_t(nvisi) * 160u;
        }
        counter = video_base + offset;
    }
    video_cptr = int32_t(counter);
    shifter.counter_high = uint8_t(counter >> 16);
    shifter.counter_mid = uint8_t(counter >> 8);
    shifter.counter_low = uint8_t(counter);
}

uint32_t SHIFTER_GetB(uint32_t addr) {
    addr &= 0xFFFFFF;
    if (in_palette(addr)) {
        const uint32_t w = uint32_t(shifter.palette[(addr - PAL_FIRST) / 2]);
        return (addr & 1) ? (w & 0xFF) : ((w >> 8) & 0xFF);
    }
    if (addr >= 0xFF8261 && addr <= 0xFF8280) return 0xFF;
    switch (addr) {
    case 0xFF8201: return shifter.base_high;
    case 0xFF8203: return shifter.base_mid;
    // The counter is worked out anew for each byte read, so bytes fetched by separate accesses can
    // belong to different moments.
    case 0xFF8205: videocptr_inc(); return shifter.counter_high;
    case 0xFF8207: videocptr_inc(); return shifter.counter_mid;
    case 0xFF8209: videocptr_inc(); return shifter.counter_low;
    case 0xFF820A: return shifter.sync_mode;
    case 0xFF820B:
    case 0xFF820F: return 0xFF;
    case 0xFF820D: std::printf("low byte video counter STe \n"); return 4;
    case 0xFF8260: return shifter.resolution & 0xFF;
    default: break;
    }
    std::printf("Shifter GetB %" PRIx32 "\n", addr);
    bus_error_if_strict(addr);
    return 0;
}

uint32_t SHIFTER_GetW(uint32_t addr) {
    addr &= 0xFFFFFF;
    if (in_palette(addr)) return uint32_t(shifter.palette[(addr - PAL_FIRST) / 2]) & 0xFFFF;
    // Handled here because the byte read knows only the odd addresses of the base registers.
    if (addr == 0xFF8200) return shifter.base_high;
    if (addr == 0xFF8202) return shifter.base_mid;
    return SHIFTER_GetB(addr) << 8 | SHIFTER_GetB(addr + 1);
}

uint32_t SHIFTER_GetL(uint32_t addr) {
    addr &= 0xFFFFFF;
    if (in_palette(addr)) {
        // At 0xFF825E the second word would be a 17th entry: it reads as 0.
        const uint32_t k = (addr - PAL_FIRST) / 2;
        const uint32_t lo = k + 1 < 16 ? uint32_t(shifter.palette[k + 1]) & 0xFFFF : 0;
        return (uint32_t(shifter.palette[k]) & 0xFFFF) << 16 | lo;
    }
    if (addr == 0xFF8200) return uint32_t(shifter.base_high) << 16 | shifter.base_mid;
    return SHIFTER_GetB(addr + 1) << 16 | SHIFTER_GetB(addr + 3);
}

void SHIFTER_PutB(uint32_t addr, uint32_t value) {
    addr &= 0xFFFFFF;
    value &= 0xFF;
    updatevideo = 1;
    switch (addr) {
    case 0xFF8201: set_base_byte(shifter.base_high, value); break;
    case 0xFF8203: set_base_byte(shifter.base_mid, value); break;
    case 0xFF820A: sync_write(value); break;
    case 0xFF8260:
        // Must see the value itself, because resolution_write() does not store a 2 on a colour
        // machine and the border trick depends on it.
        side_border_write(value);
        resolution_write(value);
        break;
    default: std::printf("SHIFTER_PutB %" PRIx32 "\n", addr); break;
    }
}

void SHIFTER_PutW(uint32_t addr, uint32_t value) {
    addr &= 0xFFFFFF;
    value &= 0xFFFF;
    // Tested before updatevideo is set, since colour_write() requests a redraw only when the
    // colour really changes.
    if (in_palette(addr)) {
        colour_write((addr - PAL_FIRST) / 2, value, 0);
        return;
    }
    updatevideo = 1;
    switch (addr) {
    case 0xFF8200: set_base_byte(shifter.base_high, value & 0xFF); break;
    case 0xFF8202: set_base_byte(shifter.base_mid, value & 0xFF); break;
    case 0xFF8260: resolution_write(value); break;
    default: std::printf("SHIFTER_PutW %" PRIx32 "\n", addr); break;
    }
}

void SHIFTER_PutL(uint32_t addr, uint32_t value) {
    addr &= 0xFFFFFF;
    // Stops at 0xFF825D because a long at 0xFF825E would write entry 16, one past the end of the
    // palette.
    if (addr >= PAL_FIRST && addr <= 0xFF825D) {
        const uint32_t k = (addr - PAL_FIRST) / 2;
        colour_write(k, value >> 16, 0);
        colour_write(k + 1, value & 0xFFFF, 1);
        return;
    }
    updatevideo = 1;
    switch (addr) {
    case 0xFF8200:
        // Stored directly; the call below then rebuilds load_base once from both new bytes.
        shifter.base_high = uint8_t(value >> 16);
        set_base_byte(shifter.base_mid, value & 0xFF);
        break;
    case 0xFF8260: resolution_write(value); break;
    default: std::printf("Shifter PutL %" PRIx32 "\n", addr); break;
    }
}

void printpal() {
    for (int32_t w : shifter.palette) std::printf("%d  ", int(w));
    std::printf("\n");
}

void copypal() {
    // Limits the row so that the copy stays inside index2 for any palpix.
    const int32_t row = palpix < 0 ? 0 : (palpix >= INDEX2_ROWS ? INDEX2_ROWS - 1 : palpix);
    std::memcpy(&index2[row * 16], index1, sizeof index1);
}

// ---- Frozen-state block ----

int32_t freeze_shifter(std::FILE* f) {
    // Nine 32-bit values fill bytes 0-35, then come six register bytes, the resolution at 42 and
    // the palette at 44-107. Zeroing the buffer gives any remaining bytes a fixed value.
    uint8_t b[SHIFTER_BLOCK_SIZE] = {};
    const int32_t head[9] = {video_cptr, vmode, cpal, overscanlow, raster50, raster60, frame50, frame60, resize};
    for (int i = 0; i < 9; i++) le_put32(b + 4 * i, uint32_t(head[i]));
    uint8_t* r = b + 36;
    r[0] = shifter.base_high;
    r[1] = shifter.base_mid;
    r[2] = shifter.counter_high;
    r[3] = shifter.counter_mid;
    r[4] = shifter.counter_low;
    r[5] = shifter.sync_mode;
    le_put16(r + 6, shifter.resolution);
    for (int i = 0; i < 16; i++) le_put32(r + 8 + 4 * i, uint32_t(shifter.palette[i]));
    return std::fwrite(b, 1, sizeof b, f) == sizeof b ? 0 : -1;
}

int32_t unfreeze_shifter(std::FILE* f) {
    uint8_t b[SHIFTER_BLOCK_SIZE];
    if (std::fread(b, 1, sizeof b, f) != sizeof b) return -1;
    const uint8_t* r = b + 36;
    const int32_t svmode = int32_t(le_get32(b + 4));
    const uint32_t sres = le_get16(r + 6);
    // The screen is reopened from these later in the restore: a colour mode must go with a
    // colour resolution, monochrome with monochrome, and every colour must be a 16-bit word.
    if (svmode < 0 || svmode > 2 || sres > 2 || (svmode == 2) != (sres == 2)) return -1;
    for (int i = 0; i < 16; i++)
        if (le_get32(r + 8 + 4 * i) > 0xFFFF) return -1;
    // Assignment begins only after the length, mode and colour checks, so a rejected block changes
    // nothing.
    video_cptr = int32_t(le_get32(b));
    vmode = svmode;
    cpal = int32_t(le_get32(b + 8));
    overscanlow = int32_t(le_get32(b + 12));
    raster50 = int32_t(le_get32(b + 16));
    raster60 = int32_t(le_get32(b + 20));
    frame50 = int32_t(le_get32(b + 24));
    frame60 = int32_t(le_get32(b + 28));
    resize = int32_t(le_get32(b + 32));
    shifter.base_high = r[0];
    shifter.base_mid = r[1];
    shifter.counter_high = r[2];
    shifter.counter_mid = r[3];
    shifter.counter_low = r[4];
    shifter.sync_mode = r[5];
    shifter.resolution = uint16_t(sres);
    for (int i = 0; i < 16; i++) shifter.palette[i] = int32_t(le_get32(r + 8 + 4 * i));
    return 0;
}
