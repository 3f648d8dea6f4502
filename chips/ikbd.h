// Keyboard ACIA (MC6850 at 0xFFFC00/0xFFFC02), the keyboard processor behind it with its paced
// output queue and command parser, and the host input that feeds it (keys, mouse, joystick keys).
#pragma once
#include <cstdint>
#include <cstdio>

struct acia_registers {
    uint8_t control_reg, status_reg, tx_data, rx_data;
};

struct ikbd_state {
    int32_t mouse_mode; // 0 off, 1 relative, 2 absolute, 3 keycode, 69 after a position query
    int32_t buttons_as_keys; // mouse buttons also reported as key codes 0x74/0x75
    int32_t button_action;
    int32_t joystick_mode; // 0 off, 1 fire monitoring, 2 event reporting, 3 interrogation
    int32_t output_enabled;
    int32_t y_origin_top; // 1: Y counts from the top
    int32_t spare;
};

// A host date and time record: year (full), month, day, hour, minute, second, day of week.
struct host_date {
    uint16_t year, month, day, hour, minute, second, dayofweek;
};

constexpr int32_t IKBD_RING = 16384;
constexpr int32_t MOUSE_MODE_QUERIED = 69;

extern acia_registers acia;
extern ikbd_state ikbd;
extern uint8_t buffer[IKBD_RING];
extern int32_t ikbd_inbuf, ikbd_bufpos, oldcycles, oldframes;
extern int32_t command, needed, argnum, args[8];
extern int32_t mktx, mkty, thresx, thresy, ascalex, ascaley, set, y_at_top, oa, ob;
extern host_date setclock;
extern int32_t btn[3], oldbtn[3], ox, oy, px, py;
extern int32_t fire0, right0, left0, down0, up0, fire1, right1, left1, down1, up1;
// `joymode` (Caps Lock: the joystick keys drive the joysticks) is the host input's, in core/host.h.

// Keyboard ACIA and keyboard processor.
void init_ACIA();
// The keyboard processor's state as after its reset command, with an empty output queue, an idle
// command parser, the buttons up and the pointer at 0,0; the next byte goes out without delay.
void ikbd_reset();
uint32_t ACIA_GetB(uint32_t addr);
uint32_t ACIA_GetW(uint32_t addr);
uint32_t ACIA_GetL(uint32_t addr);
void ACIA_PutB(uint32_t addr, uint32_t value);
void ACIA_PutW(uint32_t addr, uint32_t value);
void ACIA_PutL(uint32_t addr, uint32_t value);
void ikbd_send(uint8_t byte);
// Queues a byte `delay` cycles from now, after every byte still held for later: key events reach
// the ST at the pace they happened, not in the bursts in which the host hands them over.
void ikbd_send_later(uint8_t byte, int32_t delay);
// Queues a reply or report of several bytes only when it fits whole.
void ikbd_send_packet(const uint8_t* bytes, int32_t n);
uint8_t ikbd_readbuf();
void ikbd_delay();
void ikbd_execute(uint8_t byte);
void interrogate_mouse();
void interrogate_joy();
void interrogate_clock();
int32_t freeze_acia(std::FILE* f);
int32_t unfreeze_acia(std::FILE* f);

// Seconds since 1 January 1904 00:00 of a date record (unsigned 32-bit, as the host calendar), and back.
uint32_t date_to_seconds(const host_date& d);
host_date seconds_to_date(uint32_t s);

// Host input (key codes are the original host's virtual key numbers 0-127).
int kc_decode(int hostcode);
void ikbd_key(uint32_t message, int down);
// The same for a key event that the keyboard sends `delay` cycles from now (ikbd_send_later).
void ikbd_key_later(uint32_t message, int down, int32_t delay);
void ikbd_arrow(uint32_t message, int down);
// Sends a release for every key the ST was last told is down (Caps Lock's key filter aside), so
// that no key stays down on it while the host keeps the releases (pause, focus, menus, dialogs).
void ikbd_release_keys();
void ikbd_forget_keys(); // no key counts as down on the ST (ikbd_reset)
void ikbd_adjust(int32_t dx, int32_t dy);
void ikbd_button(int button, int down);
void ikbd_send_relmouse();
void ikbd_pointer(int32_t x, int32_t y);
void ikbd_force();
int isPressed(int hostcode);
void init_joy();
