// The status line: drive lights, TOS field, pause marker and frame rate under the picture.
#include "host/status.h"

#include <algorithm>
#include <cstdio>

#include "core/events.h"
#include "core/ext.h"
#include "core/tos.h"
#include "host/events.h"
#include "host/platform/platform.h"
#include "host/prefs.h"

// Paints the twelve-row strip under the picture directly into the window surface. status_layout
// derives the rectangles from wline and wcol, so it has to run after a size change and before
// DrawStatus, which repaints the whole strip. light, draw_fps and status_field then repaint single
// fields on top. light also starts a countdown in erlight and inclight, which light_step advances
// until the lights go out. In full screen target gives null and nothing is painted.
qd_rect status, rfps, rskip, rcpr;
int32_t erlight = 0, inclight = 0;

namespace {

// Takes 16-bit channels and keeps the high byte of each: 50000 >> 8 is 195, so BAND is 0xC3C3C3.
constexpr uint32_t rgb16(uint32_t r, uint32_t g, uint32_t b) { return (r >> 8) << 16 | (g >> 8) << 8 | (b >> 8); }
constexpr uint32_t BAND = rgb16(50000, 50000, 50000);
constexpr uint32_t BEZEL = rgb16(30000, 30000, 30000);
constexpr uint32_t LIGHT_OFF = rgb16(40000, 40000, 40000);
constexpr uint32_t GREEN = rgb16(0, 65535, 0);
constexpr uint32_t RED = rgb16(65535, 0, 0);
constexpr uint32_t INDICATOR = rgb16(0, 50000, 0);
constexpr uint32_t BLACK = 0;

// The window surface while the status line is shown; null in full screen or without a window.
plat::Surface* target() {
    if (fullscreen) return nullptr;
    plat::Surface* s = plat::window_surface();
    return s && s->pixels ? s : nullptr;
}

// Right and bottom are exclusive, and the rectangle is clipped to the surface. The clipping
// matters: rfps reaches down to wline + 20, but the window has only wline + 12 rows.
void fill(plat::Surface& s, const qd_rect& r, uint32_t colour) {
    const int32_t top = std::max(r.top, 0), bottom = std::min(r.bottom, s.height);
    const int32_t left = std::max(r.left, 0), right = std::min(r.right, s.width);
    if (left >= right) return;
    for (int32_t y = top; y < bottom; y++)
        std::fill(s.pixels + size_t(y) * size_t(s.stride) + left, s.pixels + size_t(y) * size_t(s.stride) + right,
                  colour);
}

// A one-pixel pen line, both ends included.
void line(plat::Surface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    // The + 1 turns inclusive ends into the exclusive edges fill expects; without it a straight
    // line would have no area.
    fill(s, {std::min(y0, y1), std::min(x0, x1), std::max(y0, y1) + 1, std::max(x0, x1) + 1}, colour);
}

// Lights are 20 by 6 pixels and 65 apart, so unit 2 spans x 170 to 190.
qd_rect light_rect(uint32_t unit) {
    const int32_t u = int32_t(unit);
    return {wline + 4, 40 + 65 * u, wline + 10, 60 + 65 * u};
}

void paint_lights_off(plat::Surface& s) {
    for (uint32_t u = 0; u < 3; u++) fill(s, light_rect(u), LIGHT_OFF);
}

int32_t baseline() { return wline + 10; }

} // namespace

void status_layout() {
    status = {wline, 0, wline + 12, wcol};
    // The figure replaces the dashes of "FPS: ---", which start before x 298 in a narrow font.
    const int32_t dashes = 237 + plat::text_width("Skip: -  FPS: ");
    rfps = {wline + 1, std::min<int32_t>(298, dashes), wline + 20, 320};
    rskip = {wline + 1, 260, wline + 20, 270};
    // Covers "Exp:%03d" from x 235 up to the mouse indicator.
    rcpr = {wline + 1, 235, wline + 20, 260};
}

std::string status_tos_text() {
    if (emutos) return "EmuTos    ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "Tos:%2d", int(tos));
    return buf;
}

std::string fps_text(uint32_t delta) {
    uint32_t v = std::min<uint32_t>(delta, 999);
    if (v >= 49 && v <= 51) v = 50;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03u", unsigned(v));
    return buf;
}

void DrawStatus() {
    plat::Surface* s = target();
    if (!s) return;
    fill(*s, status, BAND);
    line(*s, 0, wline, wcol, wline, BLACK);
    const int32_t y = baseline();
    plat::draw_text(*s, 5, y, "Disk A:", BLACK);
    plat::draw_text(*s, 70, y, "Disk B:", BLACK);
    plat::draw_text(*s, 135, y, "HDD  :", BLACK);
    const std::string tos_text = status_tos_text();
    plat::draw_text(*s, 200, y, tos_text, BLACK);
    if (pause1) plat::draw_text(*s, 200 + plat::text_width(tos_text), y, "  **Paused**", BLACK);
    else plat::draw_text(*s, 237, y, "Skip: -  FPS: ---", BLACK);
    // Runs after the "Skip:" text, because it erases that label and writes its own in the same
    // place.
    if (joymode) draw_joystick_mode();
    // Draws an edge along the left and top of each light, one pixel outside light_rect, so
    // repainting a light leaves it intact.
    for (int32_t u = 0; u < 3; u++) {
        line(*s, 39 + 65 * u, wline + 9, 39 + 65 * u, wline + 3, BEZEL);
        line(*s, 39 + 65 * u, wline + 3, 59 + 65 * u, wline + 3, BEZEL);
    }
    paint_lights_off(*s);
    inclight = 0;
    plat::window_invalidate();
}

void light(uint32_t unit, int32_t kind) {
    if (fullscreen) return;
    // Any other kind paints in the pen colour, which is black after every light.
    const uint32_t colour = kind == 0 ? GREEN : kind == 1 ? RED : kind == 3 ? LIGHT_OFF : BLACK;
    plat::Surface* s = target();
    if (s && unit < 3) {
        fill(*s, light_rect(unit), colour);
        plat::window_invalidate();
    }
    // Kind 3 switches a light off without starting a countdown. The others start one, even for a
    // unit that has no light, and resetting inclight keeps a busy drive's light on.
    if (kind != 3) erlight = 1;
    inclight = 0;
}

void light_step() {
    if (erlight != 1) return;
    // The first five steps only count; the sixth finds inclight at 5 and switches the lights off.
    if (inclight++ >= 5) {
        erlight = 0;
        inclight = 0;
        if (plat::Surface* s = target()) {
            paint_lights_off(*s);
            plat::window_invalidate();
        }
    }
    // Bit 7 drops on the first step after a light comes on, not when the lights go out.
    fdc_status &= ~0x80;
}

void draw_fps() {
    if (deltatick == 0 || fullscreen) return;
    plat::Surface* s = target();
    if (!s) return;
    // Text is drawn over what is there, so the old digits and dashes are wiped first.
    fill(*s, rfps, BAND);
    fill(*s, rskip, BAND);
    plat::draw_text(*s, 300, baseline(), fps_text(deltatick), BLACK);
    plat::draw_text(*s, 262, baseline(), "0", flagmouse ? INDICATOR : BLACK);
    plat::window_invalidate();
}

void status_field(const qd_rect& field, int32_t x, const std::string& text) {
    plat::Surface* s = target();
    if (!s) return;
    fill(*s, field, BAND);
    plat::draw_text(*s, x, baseline(), text, BLACK);
    plat::window_invalidate();
}

// While paused, DrawStatus shows the pause marker instead of the "Skip:" text, so there is no
// label to replace.
void draw_joystick_mode() {
    if (!pause1) status_field(rcpr, 237, joymode ? "Joy:" : "Skip:");
}
