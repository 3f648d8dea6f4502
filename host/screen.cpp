// The emulator window and the screen renderers.
#include "host/screen.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "chips/shifter.h"
#include "core/events.h"
#include "core/files.h"
#include "core/ext.h"
#include "core/memory.h"
#include "host/dialogs.h"
#include "host/platform/platform.h"
#include "host/prefs.h"
#include "host/status.h"

#include "host/events.h"
#include "host/menus.h"

int32_t cmode = 0, drawbig = 0;
int32_t wcol = 320, wline = 200;
int32_t owcol = 0, owline = 0, beforefull = 0;
int32_t oldDepth = 0;
int32_t videosize = 32000;
qd_rect res, Bounds;
int32_t leftPos = 0, topPos = 0;
int32_t updatevideo = 0, drawnext = 0, cpal = 0, cpalnext = 0;
std::vector<uint32_t> bufferv32;
std::vector<uint16_t> bufferv16;
int32_t qdborder[BORDER_LINES], dirborder[BORDER_LINES];

namespace {

constexpr const char* WINDOW_TITLE = "Vintarium: AtariST Screen";
// Fits both raster buffers: BUFFERV32_BYTES / 4 is 800000 pixels and BUFFERV16_BYTES / 2 is
// 500000.
constexpr uint32_t RESET_PIXELS = 369000;

// The offscreen picture of the frame renderer, wcol x wline at the host depth.
std::vector<uint32_t> newWorld32;
std::vector<uint16_t> newWorld16;

struct mode_size {
    int32_t width, height;
};
constexpr mode_size MODE_SIZES[5] = {{384, 267}, {768, 534}, {640, 400}, {640, 400}, {768, 534}};

void reset_buffers() {
    if (!bufferv32.empty()) std::fill_n(bufferv32.begin(), RESET_PIXELS, 0xFFFFFFFFu);
    if (!bufferv16.empty()) std::fill_n(bufferv16.begin(), RESET_PIXELS, uint16_t(0));
    std::memset(index2, 0, 2048 * sizeof index2[0]);
    std::fill(std::begin(qdborder), std::end(qdborder), BORDER_DIRTY);
}

// Repeating the top three bits at the bottom lets 5 bits reach the full 8-bit range: 31 becomes
// 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
uint32_t to_rgb32(uint16_t p) {
    auto expand5 = [](uint32_t c) { return (c << 3) | (c >> 2); };
    return expand5((p >> 10) & 31) << 16 | expand5((p >> 5) & 31) << 8 | expand5(p & 31);
}

// Copies a packed wcol x wline picture into the window's picture area at its real stride.
template <typename Pixel> void copy_to_window(const Pixel* src, int32_t src_stride) {
    plat::Surface* s = plat::window_surface();
    if (!s || !s->pixels || !src) return;
    // The surface may be smaller than the picture, or taller by the status line, so only the part
    // common to both is written.
    const int32_t rows = std::min(wline, s->height), cols = std::min(wcol, s->width);
    for (int32_t y = 0; y < rows; y++) {
        const Pixel* in = src + size_t(y) * size_t(src_stride);
        uint32_t* out = s->pixels + size_t(y) * size_t(s->stride);
        if constexpr (std::is_same_v<Pixel, uint32_t>) std::memcpy(out, in, size_t(cols) * sizeof(uint32_t));
        else
            for (int32_t x = 0; x < cols; x++) out[x] = to_rgb32(in[x]);
    }
}

// Byte b of one plane spread over the eight nibbles of a word, leftmost pixel in the lowest: four
// planes OR-ed at shifts 0-3 give eight colour indices, two to a byte.
constexpr std::array<uint32_t, 256> make_spread4() {
    std::array<uint32_t, 256> t{};
    // For example 0x80 sets only the leftmost pixel and gives 0x00000001, while 0x01 gives
    // 0x10000000.
    for (uint32_t b = 0; b < 256; b++)
        for (uint32_t j = 0; j < 8; j++) t[b] |= ((b >> (7 - j)) & 1) << (4 * j);
    return t;
}
constexpr std::array<uint32_t, 256> spread4 = make_spread4();

// The sixteen colours as pixel pairs: entry i is colour (i & 15) then colour (i >> 4), so one byte
// of spread indices writes two pixels. Rebuilt only when the colours change.
template <typename Pixel> struct colour_pairs {
    Pixel colour[16] = {};
    Pixel pair[256][2] = {};
    bool built = false;
    void use(const Pixel pal[16]) {
        // Comparing sixteen colours is cheap enough to do on each raster line; the 256 pairs are
        // rebuilt only on a difference.
        if (built && std::equal(pal, pal + 16, colour)) return;
        std::copy_n(pal, 16, colour);
        for (int i = 0; i < 256; i++) {
            // Index byte 0x21 therefore writes colour 1 on the left and colour 2 on its right.
            pair[i][0] = colour[i & 15];
            pair[i][1] = colour[i >> 4];
        }
        built = true;
    }
};

// Each Pixel type has one static table, shared by both renderers. The returned reference shows new
// colours after the next call with another palette, so use it before calling again.
template <typename Pixel> const colour_pairs<Pixel>& pairs_of(const Pixel pal[16]) {
    static colour_pairs<Pixel> pairs;
    pairs.use(pal);
    return pairs;
}

template <typename Pixel> inline void eight_from_nibbles(uint32_t idx, const colour_pairs<Pixel>& cp, Pixel* out) {
    for (int k = 0; k < 4; k++) std::memcpy(out + 2 * k, cp.pair[(idx >> (8 * k)) & 0xFF], sizeof cp.pair[0]);
}

// 32 pixels of 4 planes from 16 bytes of ST RAM: two 16-pixel runs of four interleaved plane words.
template <typename Pixel> void decode_low(const uint8_t* p, const colour_pairs<Pixel>& cp, Pixel out[32]) {
    for (int g = 0; g < 4; g++) {
        // Plane words are big-endian, so the even byte holds the left eight pixels. g = 0 to 3
        // starts at bytes 0, 1, 8 and 9, and the same eight pixels of the next planes lie 2, 4 and
        // 6 bytes further on.
        const uint8_t* b = p + (g >> 1) * 8 + (g & 1);
        eight_from_nibbles(spread4[b[0]] | spread4[b[2]] << 1 | spread4[b[4]] << 2 | spread4[b[6]] << 3, cp,
                           out + 8 * g);
    }
}

// 32 pixels of 2 planes from 8 bytes.
template <typename Pixel> void decode_medium(const uint8_t* p, const colour_pairs<Pixel>& cp, Pixel out[32]) {
    for (int g = 0; g < 4; g++) {
        // With two planes a 16-pixel run takes 4 bytes, so g = 0 to 3 starts at bytes 0, 1, 4 and
        // 5, and the indices stay within 0 to 3.
        const uint8_t* b = p + (g >> 1) * 4 + (g & 1);
        eight_from_nibbles(spread4[b[0]] | spread4[b[2]] << 1, cp, out + 8 * g);
    }
}

// Normal is 384 pixels wide with one host row per raster line. Medium and Doubled are 768 wide
// with two; Medium repeats only the rows, Doubled repeats the pixels sideways as well.
enum class Layout { Normal, Medium, Doubled };

// One picture line; `avail` is how many source bytes lie inside RAM. Groups that would leave
// RAM are painted in the border colour.
template <typename Pixel>
void picture_line(Layout lay, Pixel* row0, Pixel* row1, int32_t width, const uint8_t* src, uint64_t avail, Pixel g,
                  bool paint_border, const colour_pairs<Pixel>& cp) {
    const int32_t border = lay == Layout::Normal ? 32 : 64;
    auto fill = [&](int32_t from, int32_t to) {
        from = std::max(from, 0);
        to = std::min(to, width);
        for (int32_t x = from; x < to; x++) {
            row0[x] = g;
            if (row1) row1[x] = g;
        }
    };
    int32_t x = 0;
    // An open left border moves the start of decoding to x 0, but the source offset still begins
    // at 0.
    if (!overscanleft) {
        if (paint_border) fill(0, border);
        x = border;
    }
    uint64_t off = 0;
    Pixel run[32];
    if (lay == Layout::Doubled) {
        // Always 320 ST pixels, each a 2 x 2 block.
        for (int grp = 0; grp < 10; grp++, off += 16) {
            // src is null when avail is 0. No group passes this test then, so the pointer is not
            // used.
            if (off + 16 <= avail) decode_low(src + off, cp, run);
            else std::fill_n(run, 32, g);
            for (int i = 0; i < 32; i++, x += 2) row0[x] = row0[x + 1] = row1[x] = row1[x + 1] = run[i];
        }
        if (!overscanright && paint_border) fill(x, x + 64);
        return;
    }
    // With both borders closed, Normal decodes x 32 to 352: ten groups of 16 bytes, or 160 bytes.
    // Medium decodes x 64 to 704: twenty groups of 8, again 160. Start and end are multiples of
    // 32, so whole groups stay inside the row.
    const int32_t end = overscanright ? width : width - border;
    const uint64_t group = lay == Layout::Normal ? 16 : 8;
    for (; x < end; x += 32, off += group) {
        if (off + group > avail) std::fill_n(row0 + x, 32, g);
        else if (lay == Layout::Normal) decode_low(src + off, cp, row0 + x);
        else decode_medium(src + off, cp, row0 + x);
        if (row1) std::copy_n(row0 + x, 32, row1 + x);
    }
    if (!overscanright && paint_border) fill(width - border, width);
}

template <typename Pixel> void raster_line(int32_t n, Pixel* buf, size_t buf_pixels) {
    Layout lay;
    if (shifter.resolution == 1) lay = Layout::Medium;
    else if (shifter.resolution == 0) lay = drawbig ? Layout::Doubled : Layout::Normal;
    else return;
    const int32_t width = lay == Layout::Normal ? 384 : 768, rows = lay == Layout::Normal ? 1 : 2;
    // The frame buffer must have the layout's shape (a restored state might not match it).
    if (wcol != width || wline != 267 * rows || buf_pixels < size_t(width) * size_t(wline)) return;

    const Pixel g = Pixel(index1[0]);
    Pixel pal[16];
    for (int i = 0; i < 16; i++) pal[i] = Pixel(index1[i]);
    // Lines outside qdborder have no remembered colour, so their border counts as stale each time.
    const bool in_cache = n >= 0 && n < BORDER_LINES;
    const bool border_stale = !in_cache || qdborder[n] != int32_t(g);
    const bool has_row = n >= 35 && n <= 301;
    Pixel* row0 = has_row ? buf + size_t(n - 35) * size_t(rows) * size_t(width) : nullptr;
    Pixel* row1 = has_row && rows == 2 ? row0 + width : nullptr;
    auto fill_rows = [&] {
        std::fill_n(row0, width, g);
        if (row1) std::fill_n(row1, width, g);
    };

    if (has_row && n < vis) {
        if (border_stale) fill_rows();
    } else if (n >= vis && n < vis + nvisi) {
        if (has_row) {
            // A picture line takes 160 bytes, so line vis + 10 starts 1600 bytes after video_base.
            // The test below keeps the unsigned subtraction from wrapping when the start lies past
            // the end of RAM.
            const uint64_t src = uint64_t(video_base) + uint64_t(n - vis) * 160u;
            const uint64_t avail = src < chipmem_size ? chipmem_size - src : 0;
            picture_line<Pixel>(lay, row0, row1, width, avail ? chipmemory + src : nullptr, avail, g, border_stale,
                                pairs_of(pal));
        }
    } else if (has_row && n >= vis + nvisi) {
        if (border_stale) fill_rows();
    }
    // An opened border holds for one raster line: these go back to their starting values even when
    // the line has no row in the buffer.
    overscanleft = overscanright = 0;
    rasterleft2 = 601;
    rasterleft0 = 603;
    rasterright0 = 418;
    rasterright2 = 788;
    // Stored after painting, so that the next frame can skip the border fill while colour 0 stays
    // the same.
    if (in_cache) qdborder[n] = int32_t(g);
}

template <typename Pixel> void drawraster_b(int32_t n, std::vector<Pixel>& buf) {
    if (buf.empty()) return;
    if (uint64_t(video_base) + 32000 > chipmem_size) return;
    if (n == 1 && cpal > 0) {
        cpalnext = 1;
        cpal = 0;
    }
    if (cpalnext || drawnext) raster_line<Pixel>(n, buf.data(), buf.size());
    // Line_Draw_b tests these flags itself, so they may be cleared only after it returns.
    if (n == 312) {
        Line_Draw_b();
        cpalnext = 0;
        drawnext = 0;
    }
}

template <typename Pixel> void frame_draw(std::vector<Pixel>& world, bool depth32, Pixel white) {
    // Four planes at 640x400 take 320 * 400 = 128000 bytes; the other screens take 32000.
    videosize = fixscreen ? 128000 : 32000;
    const int32_t layout = fixscreen ? 4 : shifter.resolution;
    // Comes before the redraw test, so the drive lights still go out while the picture stands
    // still.
    light_step();
    const bool pending = depth32 ? (drawnext || cpalnext) : (drawnext || cpal);
    // The signed test rejects zero and addresses with the top bit set, and the 64-bit sum cannot
    // wrap round past the RAM check.
    if (int32_t(video_base) > 0 && uint64_t(video_base) + uint64_t(videosize) <= chipmem_size && pending) {
        if (!depth32) update_palette();
        // The offscreen picture follows the depth even when a depth change kept the window.
        if (world.size() != size_t(wcol) * size_t(wline)) world.assign(size_t(wcol) * size_t(wline), 0);
        // The loops below write 640x400 pixels, which would run past the end of a 384x267 picture.
        const bool fits = wcol >= 640 && wline >= 400;
        if (fits && (layout == 4 || layout == 2)) {
            const uint8_t* ram = chipmemory + video_base;
            if (layout == 4) {
                Pixel pal[16];
                for (int i = 0; i < 16; i++) pal[i] = Pixel(index1[i]);
                const colour_pairs<Pixel>& cp = pairs_of(pal);
                // Twenty groups of 32 pixels make 640 per row from 320 bytes. The target row
                // advances by wcol, which can be wider than 640.
                for (int y = 0; y < 400; y++)
                    for (int grp = 0; grp < 20; grp++)
                        decode_low(ram + y * 320 + grp * 16, cp, &world[size_t(y) * size_t(wcol) + size_t(grp) * 32]);
            } else {
                // Colour word 0 nonzero: set bits black on white; zero: white on black.
                const Pixel set = shifter.palette[0] ? Pixel(0) : white,
                            clear = shifter.palette[0] ? white : Pixel(0);
                // Maps a screen byte to eight finished pixels, bit 7 leftmost, so that 80 copies
                // make a 640-pixel row. It is refilled on each draw because colour word 0 may have
                // swapped set and clear.
                static Pixel byte_pixels[256][8];
                for (int b = 0; b < 256; b++)
                    for (int j = 0; j < 8; j++) byte_pixels[b][j] = (b >> (7 - j)) & 1 ? set : clear;
                for (int y = 0; y < 400; y++) {
                    Pixel* out = &world[size_t(y) * size_t(wcol)];
                    for (int x = 0; x < 80; x++)
                        std::memcpy(out + 8 * x, byte_pixels[ram[y * 80 + x]], sizeof byte_pixels[0]);
                }
            }
            // Only copies; Screen_Draw presents the window afterwards, once the pause pattern has
            // been laid on top.
            copy_to_window(world.data(), wcol);
        }
    }
    cpal = 0;
    drawnext = 0;
    if (depth32) updatevideo = 0;
}

} // namespace

// Packs 16-bit channels for the current oldDepth: full red gives 0xFF0000 at 32 bits and 0x7C00 at
// 16, the five-bit fields that to_rgb32 unpacks. Other depths give 0.
int32_t Color2Index(uint16_t red, uint16_t green, uint16_t blue) {
    if (oldDepth == 32) return int32_t(uint32_t(red >> 8) << 16 | uint32_t(green >> 8) << 8 | uint32_t(blue >> 8));
    if (oldDepth == 16) return int32_t(uint32_t(red >> 11) << 10 | uint32_t(green >> 11) << 5 | uint32_t(blue >> 11));
    return 0;
}

void update_palette() {
    for (int i = 0; i < 16; i++) {
        const rgb_colour c = st_colour(uint32_t(shifter.palette[i]));
        index1[i] = Color2Index(c.red, c.green, c.blue);
    }
}

int Screen_Init() {
    plat::show_cursor(true);
    MenuBarInit_();
    Screen_PrintInit();
    // Sized once for all layouts: the largest, 768 x 534, needs 410112 pixels, and both buffers
    // hold more.
    bufferv32.assign(BUFFERV32_BYTES / 4, 0);
    bufferv16.assign(BUFFERV16_BYTES / 2, 0);
    std::fill(std::begin(qdborder), std::end(qdborder), 0);
    std::fill(std::begin(dirborder), std::end(dirborder), 0);
    testvideo();
    reset_buffers();
    return 0;
}

void testvideo() {
    int w = 0, h = 0;
    plat::screen_bounds(w, h);
    Bounds = {0, 0, h, w};
    const int32_t depth = plat::screen_depth();
    if (depth != oldDepth) {
        // Must be set before open_screen, which chooses the offscreen picture and the colour
        // format by it.
        oldDepth = depth;
        open_screen();
    }
}

void open_screen() {
    cmode = vmode;
    update_menu();
    drawbig = 0;
    // Full screen scales the normal picture itself by the largest whole factor that fits.
    if (vmode == 0 && ((expand && !fullscreen) || render == 1)) cmode = 4;
    if (fixscreen) cmode = 3;
    if (cmode < 0 || cmode > 4) cmode = 0;
    wcol = MODE_SIZES[cmode].width;
    wline = MODE_SIZES[cmode].height;
    if (cmode == 4) drawbig = 1;
    // Layouts 1 and 4 share a size and a mouse rectangle, as do 2 and 3. A switch within such a
    // pair changes only cmode and drawbig and keeps the window and its buffers.
    if (wcol == owcol && wline == owline && fullscreen == beforefull) return;

    owcol = wcol;
    owline = wline;
    beforefull = fullscreen;
    reset_buffers();
    int sw = 0, sh = 0;
    plat::screen_bounds(sw, sh);
    Bounds = {0, 0, sh, sw};
    status_layout();

    // The twelve extra rows hold the status line, which full screen leaves out.
    const int32_t content_height = fullscreen ? wline : wline + 12;
    if (!plat::window_open(wcol, content_height, WINDOW_TITLE)) Error(1);
    plat::window_set_fullscreen(fullscreen != 0);
    try {
        newWorld32.clear();
        newWorld16.clear();
        if (oldDepth == 16) newWorld16.assign(size_t(wcol) * size_t(wline), 0);
        else newWorld32.assign(size_t(wcol) * size_t(wline), 0);
    } catch (const std::bad_alloc&) {
        Error(8);
    }

    // Rectangles are top, left, bottom, right: layout 0 spans 200 rows by 320 columns, layouts 1
    // and 4 span 400 by 640.
    switch (cmode) {
    case 0: res = {30, 33, 230, 353}; break;
    case 1:
    case 4: res = {59, 65, 459, 705}; break;
    default: res = {1, 1, content_height - 12, 641}; break;
    }
    update_palette();
    DrawStatus();
    MouseCentre();
    // The new window starts black: the picture is drawn again at the next frame even when the ST
    // does not touch its screen.
    updatevideo = 1;
    cpal = 1;
}

void drawraster(int32_t line) {
    if (oldDepth == 32) drawraster32_b(line);
    else if (oldDepth == 16) drawraster16_b(line);
}

void drawraster32_b(int32_t line) { drawraster_b(line, bufferv32); }
void drawraster16_b(int32_t line) { drawraster_b(line, bufferv16); }

// Ends a raster frame. The lights count down first, even if nothing is redrawn; the window is
// presented only when a redraw is pending and the buffer for the current depth holds a full
// picture.
void Line_Draw_b() {
    light_step();
    if (int32_t(video_base) <= 0 || uint64_t(video_base) + 32000 > chipmem_size || !(drawnext || cpalnext)) return;
    if (oldDepth == 32 && bufferv32.size() >= size_t(wcol) * size_t(wline)) copy_to_window(bufferv32.data(), wcol);
    else if (oldDepth == 16 && bufferv16.size() >= size_t(wcol) * size_t(wline))
        copy_to_window(bufferv16.data(), wcol);
    else return;
    plat::window_present();
}

void Screen_Draw32() { frame_draw<uint32_t>(newWorld32, true, 0xFFFFFF); }
void Screen_Draw16() { frame_draw<uint16_t>(newWorld16, false, 0x7FFF); }

void Screen_Draw() {
    if (oldDepth == 32) Screen_Draw32();
    else if (oldDepth == 16) Screen_Draw16();
    plat::Surface* s = plat::window_surface();
    // The pattern goes only onto the window surface, so the offscreen picture keeps its pixels.
    if (pause1 && s && s->pixels) {
        // The 50% grey pattern in copy mode over the picture and the status line.
        for (int y = 0; y < s->height; y++)
            for (int x = 0; x < s->width; x++)
                s->pixels[size_t(y) * size_t(s->stride) + size_t(x)] = (x + y) & 1 ? 0xFFFFFF : 0;
    }
    plat::window_present();
}

// Forgets the remembered border colours, so the next raster pass that draws a line repaints its
// border.
void clearborder() {
    std::fill(std::begin(qdborder), std::end(qdborder), BORDER_DIRTY);
    std::fill(std::begin(dirborder), std::end(dirborder), BORDER_DIRTY);
}

void buffers_init() { reset_buffers(); }
void Screen_Reset() { DrawStatus(); }
void restore_depth() {}
void Screen_PrintInit() {}
void Screen_PrintSetup() {}
void Screen_Print() {}
void Screen_Copy() {}
void Screen_Dump() {}

// Reads the window surface, not the emulated RAM, so the image holds what was last copied or
// painted there, including a pause pattern.
bool write_screenshot(const std::string& path, std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    plat::Surface* s = plat::window_surface();
    if (!s || !s->pixels) return fail("there is no picture");
    const int32_t w = std::min(wcol, s->width), h = std::min(wline, s->height);
    if (w <= 0 || h <= 0) return fail("there is no picture");
    std::FILE* f = fopen_regular(path, "wb", why); // a FIFO given as the target never blocks
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Allocated before setjmp, so an error jump from libpng does not skip its construction or
    // destruction.
    std::vector<uint8_t> row(size_t(w) * 3);
    // libpng reports errors by jumping back to the setjmp below. volatile keeps the value defined
    // after that jump, and it stays false unless png_write_end has returned.
    volatile bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < h; y++) {
            const uint32_t* in = s->pixels + size_t(y) * size_t(s->stride);
            for (int32_t x = 0; x < w; x++) {
                row[size_t(x) * 3] = uint8_t(in[x] >> 16);
                row[size_t(x) * 3 + 1] = uint8_t(in[x] >> 8);
                row[size_t(x) * 3 + 2] = uint8_t(in[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Buffered data may reach the disk only now, so a failed close counts as a failed screenshot
    // even when encoding succeeded.
    const bool closed = std::fclose(f) == 0;
    if (!closed || !ok) return fail(closed ? "the picture could not be encoded" : host_error(errno));
    return true;
}
