// Host input to the keyboard processor: key codes to ST scan codes, mouse packets and buttons,
// and the host keys that stand in for the two joysticks.
#include <array>

#include "chips/env.h"
#include "chips/ikbd.h"
#include "core/host.h"

int32_t fire0, right0, left0, down0, up0, fire1, right1, left1, down1, up1;

namespace {

// ST scan code of each host virtual key 0-127; 0 where the key has none. The original host's Help,
// Home, forward Delete and End keys (0x72, 0x73, 0x75, 0x77) give the ST's Insert, Clr/Home,
// Delete and Undo, which no other key reaches.
constexpr std::array<uint8_t, 128> keycodes = {
    0x1E, 0x1F, 0x20, 0x21, 0x23, 0x22, 0x2C, 0x2D, 0x2E, 0x2F, 0x2B, 0x30, 0x10, 0x11, 0x12, 0x13, // 0x00
    0x15, 0x14, 0x02, 0x03, 0x04, 0x05, 0x07, 0x06, 0x0D, 0x0A, 0x08, 0x0C, 0x09, 0x0B, 0x1B, 0x18, // 0x10
    0x16, 0x1A, 0x17, 0x19, 0x1C, 0x26, 0x24, 0x28, 0x25, 0x27, 0x29, 0x33, 0x35, 0x31, 0x32, 0x34, // 0x20
    0x0F, 0x39, 0x60, 0x0E, 0,    0x01, 0,    0,    0,    0,    0,    0,    0x1D, 0x38, 0,    0x2A, // 0x30
    0,    0x71, 0,    0x66, 0,    0x4E, 0,    0x63, 0,    0,    0,    0x65, 0x72, 0,    0x4A, 0, // 0x40
    0,    0x64, 0x70, 0x6D, 0x6E, 0x6F, 0x6A, 0x6B, 0x6C, 0x67, 0,    0x68, 0x69, 0,    0,    0, // 0x50
    0x3F, 0x40, 0x41, 0x3D, 0x42, 0x43, 0,    0x36, 0,    0,    0,    0,    0,    0x44, 0,    0x62, // 0x60
    0,    0,    0x52, 0x47, 0,    0x53, 0x3E, 0x61, 0x3C, 0,    0x3B, 0x4B, 0x4D, 0x50, 0x48, 0, // 0x70
};

uint8_t mouse_header() { return uint8_t(0xF8 | (btn[0] ? 2 : 0) | (btn[1] ? 1 : 0)); }

void send_motion(int32_t dx, int32_t dy) {
    const uint8_t packet[3] = {mouse_header(), uint8_t(dx), uint8_t(dy)};
    ikbd_send_packet(packet, 3);
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The keys whose press the ST got last, by scan code.
std::array<bool, 128> st_key_down{};

void send_key(uint32_t message, int down, int32_t delay = 0) {
    int sc = kc_decode(int((message >> 8) & 0xFF));
    if (sc < 0) return;
    st_key_down[size_t(sc)] = down != 0;
    ikbd_send_later(uint8_t(sc | (down ? 0 : 0x80)), delay);
}

struct joystick_keys {
    int32_t fire, right, left, down, up;
};
// Host keys by joytype 1-3 for joysticks 0 and 1 (ANSI layout: Option, J G H Y / Q ; K L O, ...).
constexpr joystick_keys joy_table[3][2] = {
    {{58, 38, 5, 4, 16}, {12, 41, 40, 37, 31}},
    {{58, 41, 40, 37, 31}, {82, 88, 86, 84, 91}},
    {{58, 41, 40, 37, 31}, {59, 124, 123, 125, 126}},
};

} // namespace

int kc_decode(int hostcode) {
    if (hostcode < 0 || hostcode >= 127) return -1;
    uint8_t sc = keycodes[size_t(hostcode)];
    return sc ? sc : -1;
}

void ikbd_key(uint32_t message, int down) { ikbd_key_later(message, down, 0); }

void ikbd_key_later(uint32_t message, int down, int32_t delay) {
    if (joymode) return;
    send_key(message, down, delay);
}

void ikbd_arrow(uint32_t message, int down) { send_key(message, down); }

void ikbd_release_keys() {
    for (size_t sc = 0; sc < st_key_down.size(); sc++)
        if (st_key_down[sc]) {
            st_key_down[sc] = false;
            ikbd_send_later(uint8_t(sc | 0x80), 0); // behind a press still held for later
        }
}

void ikbd_forget_keys() { st_key_down.fill(false); }

void ikbd_send_relmouse() {
    send_motion(px - ox, py - oy);
    ox = px;
    oy = py;
}

// Motion beyond -128..127 goes out as several packets whose parts add up to the whole.
void ikbd_adjust(int32_t dx, int32_t dy) {
    dx = clamp(dx, -32767, 32767);
    dy = clamp(dy, -32767, 32767);
    if (ikbd.y_origin_top != 1) dy = -dy;
    while (dx < -128 || dx > 127 || dy < -128 || dy > 127) {
        int32_t part_x = clamp(dx, -128, 127), part_y = clamp(dy, -128, 127);
        send_motion(part_x, part_y);
        dx -= part_x;
        dy -= part_y;
    }
    if (dx || dy) send_motion(dx, dy);
    ox = px;
    oy = py;
}

void ikbd_button(int button, int down) {
    if (button < 1 || button > 2) return;
    btn[button - 1] = down ? 1 : 0;
    if (ikbd.mouse_mode == 1) ikbd_send_relmouse();
    if (ikbd.buttons_as_keys == 1 || ikbd.mouse_mode == 3)
        ikbd_send(uint8_t((0x74 + button - 1) | (down ? 0 : 0x80)));
}

void ikbd_pointer(int32_t x, int32_t y) {
    px = x;
    py = y;
    ikbd_send_relmouse();
}

void ikbd_force() {
    px = ox;
    py = oy;
    ikbd_send_relmouse();
}

int isPressed(int hostcode) {
    if (hostcode < 0 || hostcode > 127) return 0;
    uint8_t map[16] = {};
    plat::get_keys(map);
    return (map[hostcode >> 3] >> (hostcode & 7)) & 1;
}

void init_joy() {
    int type = (joytype >= 1 && joytype <= 3) ? joytype : 1;
    const joystick_keys& j0 = joy_table[type - 1][0];
    const joystick_keys& j1 = joy_table[type - 1][1];
    fire0 = j0.fire, right0 = j0.right, left0 = j0.left, down0 = j0.down, up0 = j0.up;
    fire1 = j1.fire, right1 = j1.right, left1 = j1.left, down1 = j1.down, up1 = j1.up;
}
