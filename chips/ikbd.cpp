// Keyboard ACIA and keyboard processor: paced output queue, command parser and its replies.
#include "chips/ikbd.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

#include "core/blockio.h"
#include "chips/env.h"
#include "chips/mfp.h"
#include "chips/rtc.h"
#include "core/events.h"
#include "core/interrupts.h"
#include "core/host.h"

#include "chips/shifter.h"


// Emulates the ST's keyboard ACIA and the processor behind it. A byte written to 0xFFFC02 goes to
// ikbd_execute, which gathers parameters and runs a handler from a 256-entry table. Replies and
// host input enter a ring that raises the receive interrupt; ikbd_readbuf takes bytes out and uses
// nextkbd to pace the next announcement. Bytes meant for a later cycle wait in a second queue and
// join the ring when due. The freeze pair stores and restores the state, and must keep the same
// field order.
acia_registers acia;
ikbd_state ikbd;
// Ring of unread output: ikbd_bufpos is the next slot to write and ikbd_inbuf the number unread,
// so the oldest byte sits at (ikbd_bufpos - ikbd_inbuf) modulo the size. With position 2 and 5
// unread, that is slot 16381. The index masks need a power-of-two size.
uint8_t buffer[IKBD_RING];
int32_t ikbd_inbuf, ikbd_bufpos, oldcycles, oldframes;
// Parser state: `needed` counts the parameter bytes still to come (0: the next byte is a command)
// and `argnum` is the slot for the next one.
int32_t command, needed, argnum, args[8];
int32_t mktx, mkty, thresx, thresy, ascalex, ascaley, set, y_at_top = 1, oa, ob;
host_date setclock;
int32_t btn[3], oldbtn[3], ox, oy, px, py;

namespace {

// Modes after the keyboard processor's reset: relative mouse, joystick event reporting, output on,
// Y counted from the top.
constexpr ikbd_state RESET_MODES = {1, 0, 0, 2, 1, 1, 0};

// `command` while a memory load's data bytes are swallowed: they end in no completion of their own.
constexpr int32_t MEMLOAD_DATA = 0x120;

// Receive interrupt: data full and request bits, ACIA line (GPIP 4) low, MFP channel 6 pending.
void raise_rx() {
    acia.status_reg |= 0x81;
    mfp.gpip &= ~GPIP_ACIA;
    pend_ikbd();
}

// Bytes held for later (ikbd_send_later), oldest first, each with the frame and cycle it is due at
// as one count of cycles.
struct held_byte {
    uint8_t byte;
    int64_t due;
};
constexpr int32_t HELD_MAX = 256;
held_byte held[HELD_MAX];
int32_t held_first = 0, held_count = 0;

// Widened before multiplying, so a long run's frame count cannot overflow 32 bits.
int64_t cycles_now() { return int64_t(frames) * CYCLES_PER_FRAME + cycles; }

// Bytes are held a few frames at most; one due further ahead was held before the frame count
// started again (a machine reset) and is due now.
constexpr int64_t HELD_HORIZON = 4 * int64_t(CYCLES_PER_FRAME);

// The held bytes that are due join the queue.
void release_held() {
    const int64_t now = cycles_now();
    // Stopping at the first byte not yet due is enough, because ikbd_send_later never queues a due
    // time earlier than the one before it.
    while (held_count > 0 && (held[held_first].due <= now || held[held_first].due > now + HELD_HORIZON)) {
        ikbd_send(held[held_first].byte);
        held_first = (held_first + 1) % HELD_MAX;
        --held_count;
    }
}

// With the queue empty, the keyboard processor's next event is the first held byte, but not
// sooner than the usual pacing after a read allows.
void arm_held(int64_t earliest) {
    // With nothing held, nextkbd keeps what the caller put there, such as KBD_NEVER.
    if (held_count == 0) return;
    const int64_t due = held[held_first].due;
    const int64_t at = std::max(due > cycles_now() + HELD_HORIZON ? 0 : due, earliest);
    // nextkbd is only a position within a frame. For a byte due some frames ahead, the event can
    // come round too early; ikbd_delay then finds nothing due and arms it again.
    nextkbd = int32_t(at % CYCLES_PER_FRAME);
}

// Adds 6 for each ten: 59 + 5 * 6 = 89 = 0x59. Holds for 0 to 99.
uint8_t bcd(uint32_t v) { return uint8_t(v + (v / 10) * 6); }
uint32_t from_bcd(int32_t b) { return uint32_t(((b >> 4) & 0x0F) * 10 + (b & 0x0F)); }

// ---- Command completions (parameters in args) ----

void cmd_button_action() {
    // Bit 2 selects key codes for the buttons and leaves the stored button action as it was.
    if (args[0] & 4) {
        ikbd.buttons_as_keys = 1;
    } else {
        ikbd.buttons_as_keys = 0;
        ikbd.button_action = args[0] & 3;
    }
}
void cmd_relative() {
    // In mode 1 ikbd_button sends a motion packet with each button change.
    ikbd.mouse_mode = 1;
    flagmouse = 0;
}
void cmd_keycode() {
    ikbd.mouse_mode = 3;
    mktx = args[0];
    mkty = args[1];
}
void cmd_threshold() {
    thresx = args[0];
    thresy = args[1];
}
void cmd_scale() {
    // Outside mode 2 the two parameters are still consumed, but dropped.
    if (ikbd.mouse_mode != 2) return;
    ascalex = args[0];
    ascaley = args[1];
}
void cmd_y_bottom() { ikbd.y_origin_top = 0; }
void cmd_y_top() { ikbd.y_origin_top = 1; }
void cmd_resume() { ikbd.output_enabled = 1; }
void cmd_mouse_off() { ikbd.mouse_mode = 0; }
void cmd_pause() { ikbd.output_enabled = 0; }
void cmd_joy_events() { ikbd.joystick_mode = 2; }
void cmd_joy_interrogation() {
    ikbd.joystick_mode = 3;
    interrogate_joy();
}
void cmd_fire_monitor() { ikbd.joystick_mode = 1; }
void cmd_joy_off() { ikbd.joystick_mode = 0; }

// The clock is kept as an offset from the host clock: setclock holds (host time at the command)
// minus (the time the program set), so a read reports the set time plus the time elapsed since.
void cmd_set_clock() {
    host_date programmed{};
    programmed.year = uint16_t(1900 + from_bcd(args[0]));
    programmed.month = uint16_t(from_bcd(args[1]));
    programmed.day = uint16_t(from_bcd(args[2]));
    programmed.hour = uint16_t(from_bcd(args[3]));
    programmed.minute = uint16_t(from_bcd(args[4]));
    programmed.second = uint16_t(from_bcd(args[5]));
    // Unsigned wrap-around makes a set time ahead of the host work. With the host at 1000 s and
    // 1600 s programmed, the offset is 2^32 - 600; at host time 1010 interrogate_clock subtracts
    // it and gets 1610.
    uint32_t offset = date_to_seconds(host_local_time()) - date_to_seconds(programmed);
    setclock = seconds_to_date(offset);
    set = 1;
}

// Memory load: a count above 3 announces that many data bytes, which are swallowed.
void cmd_memory_load() {
    int32_t n = args[2];
    if (n > 3) {
        // ikbd_execute has already brought `needed` and `argnum` to 0 when this runs, so setting
        // `needed` here starts a fresh collection.
        needed = n;
        command = MEMLOAD_DATA;
    }
}

void cmd_reset() {
    // The reset takes effect only with the parameter 0x01.
    if (args[0] != 0x01) return;
    needed = 0;
    ikbd = RESET_MODES;
    // Unread output is discarded: 0xF0 in slot 0, with position and count both 1, becomes the only
    // byte in the ring.
    buffer[0] = 0xF0;
    ikbd_bufpos = 1;
    ikbd_inbuf = 1;
    raise_rx();
    acia.rx_data = 0xF0;
    // Month 0 is no date, so date_to_seconds gives 0 for the offset and interrogate_clock reports
    // plain host time again.
    setclock.year = setclock.month = setclock.day = 0;
    setclock.hour = setclock.minute = setclock.second = 0;
    set = 0;
}

struct ikbd_command {
    uint8_t params; // parameter bytes that follow the command byte
    void (*run)(); // at once (no parameters) or when the last parameter arrives; null: no effect
};

// Entries not set here stay at no parameters and no handler, so those command bytes are ignored.
// Commands without effect are still listed with their parameter count; otherwise their parameters
// would be taken for commands.
constexpr std::array<ikbd_command, 256> make_commands() {
    std::array<ikbd_command, 256> t{};
    t[0x07] = {1, cmd_button_action};
    t[0x08] = {0, cmd_relative};
    t[0x09] = {4, nullptr};
    t[0x0A] = {2, cmd_keycode};
    t[0x0B] = {2, cmd_threshold};
    t[0x0C] = {2, cmd_scale};
    t[0x0D] = {0, interrogate_mouse};
    t[0x0E] = {5, nullptr};
    t[0x0F] = {0, cmd_y_bottom};
    t[0x10] = {0, cmd_y_top};
    t[0x11] = {0, cmd_resume};
    t[0x12] = {0, cmd_mouse_off};
    t[0x13] = {0, cmd_pause};
    t[0x14] = {0, cmd_joy_events};
    t[0x15] = {0, cmd_joy_interrogation};
    t[0x16] = {0, interrogate_joy};
    t[0x17] = {1, nullptr};
    t[0x18] = {0, cmd_fire_monitor};
    t[0x19] = {6, nullptr};
    t[0x1A] = {0, cmd_joy_off};
    t[0x1B] = {6, cmd_set_clock};
    t[0x1C] = {0, interrogate_clock};
    t[0x20] = {3, cmd_memory_load};
    t[0x21] = {2, nullptr};
    t[0x22] = {2, nullptr};
    t[0x80] = {1, cmd_reset};
    return t;
}
constexpr std::array<ikbd_command, 256> commands = make_commands();
static_assert(commands[0x1B].params == 6 && commands[0x20].params == 3 && commands[0x87].params == 0);

// ---- Calendar: proleptic Gregorian day numbers ----

int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first: year -1 gives era -1,
    // not 0.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// January 1904 counts as year 1903: era 4, year 303 of the era, day 306 of that year, which gives
// 584388 + 110973 - 719468 = -24107.
const int64_t epoch_1904 = days_from_civil(1904, 1, 1);

} // namespace

uint32_t date_to_seconds(const host_date& d) {
    // Day 31 is accepted in every month; the surplus runs into the next, so 31 February 1905
    // counts as 3 March.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return 0; // no date: the epoch
    int64_t days = days_from_civil(d.year, d.month, d.day) - epoch_1904;
    int64_t s = days * 86400 + int64_t(d.hour) * 3600 + int64_t(d.minute) * 60 + d.second;
    // Wraps modulo 2^32: the range ends on 6 February 2040, and dates before 1904 become large
    // values.
    return uint32_t(uint64_t(s));
}

// Inverse of date_to_seconds. The shifted day number is positive for every input, so the era needs
// no adjustment for negative years.
host_date seconds_to_date(uint32_t s) {
    int64_t z = int64_t(s / 86400) + epoch_1904 + 719468;
    uint32_t rem = s % 86400;
    int64_t era = z / 146097;
    int64_t doe = z - era * 146097;
    // Takes the era's leap days out before dividing by 365; without this the last days of a cycle
    // would fall into the following year. For s = 0, doe is 110973 and (110973 - 76 + 3 - 0) / 365
    // gives 303.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2);
    host_date d{};
    d.year = uint16_t(year);
    d.month = uint16_t(month);
    d.day = uint16_t(day);
    d.hour = uint16_t(rem / 3600);
    d.minute = uint16_t(rem / 60 % 60);
    d.second = uint16_t(rem % 60);
    d.dayofweek = uint16_t((s / 86400 + 5) % 7 + 1); // 1 Sunday; 1 January 1904 was a Friday
    return d;
}

void ikbd_reset() {
    ikbd_inbuf = ikbd_bufpos = 0;
    held_first = held_count = 0;
    // More than 100 cycles away from any cycle of a frame, so the first read is not held back by
    // the pacing in ikbd_readbuf.
    oldcycles = -1000;
    oldframes = 0;
    command = needed = argnum = 0;
    ikbd = RESET_MODES;
    for (int i = 0; i < 3; ++i) btn[i] = oldbtn[i] = 0;
    ox = oy = px = py = 0;
    ikbd_forget_keys();
}

void init_ACIA() {
    acia.status_reg = 0x83;
    acia.control_reg = 0;
    acia.tx_data = 0;
    acia.rx_data = 0;
}

// A byte that finds the ring full is dropped, but the interrupt is raised all the same, so the
// program is still prompted to read and make room.
void ikbd_send(uint8_t byte) {
    if (ikbd_inbuf < IKBD_RING) {
        buffer[ikbd_bufpos] = byte;
        ikbd_bufpos = (ikbd_bufpos + 1) & (IKBD_RING - 1);
        ++ikbd_inbuf;
    }
    raise_rx();
}

void ikbd_send_later(uint8_t byte, int32_t delay) {
    // Only with nothing held may a byte go straight out; otherwise even one without delay must
    // queue, or it would overtake earlier ones.
    if (held_count == 0 && delay <= 0) return ikbd_send(byte);
    if (held_count == HELD_MAX) { // too many for later: all go now, in order
        for (; held_count > 0; --held_count, held_first = (held_first + 1) % HELD_MAX)
            ikbd_send(held[held_first].byte);
    }
    const int64_t now = cycles_now();
    int64_t due = now + std::max(delay, 0);
    // Never due before its predecessor: if the last held byte is due at 5000, one asked for at
    // 1100 also becomes due at 5000.
    if (held_count > 0) due = std::max(due, held[(held_first + held_count - 1) % HELD_MAX].due);
    held[(held_first + held_count) % HELD_MAX] = {byte, due};
    ++held_count;
    // With unread bytes in the ring, the read that empties it arms the held queue instead.
    if (ikbd_inbuf == 0) arm_held(now + 1);
}

void ikbd_send_packet(const uint8_t* bytes, int32_t n) {
    // With 4 free slots a 3-byte joystick report goes in, but a 6-byte mouse reply does not.
    if (IKBD_RING - ikbd_inbuf < n) {
        raise_rx(); // dropped whole, so no reply is left half-sent
        return;
    }
    for (int32_t i = 0; i < n; ++i) ikbd_send(bytes[i]);
}

uint8_t ikbd_readbuf() {
    int64_t distance = int64_t(cycles) - oldcycles;
    if (distance < 0) distance = -distance;
    // After a read at cycle 1000, one at 1060 gets the same byte again without consuming anything;
    // one at 1101 takes the next.
    if (distance <= 100 && frames == oldframes) return acia.rx_data; // one byte per 100 cycles
    oldcycles = cycles;
    oldframes = frames;
    // Undoes raise_rx. Bytes still in the ring are announced again only at nextkbd.
    acia.status_reg &= ~0x81;
    mfp.gpip |= GPIP_ACIA;
    if (ikbd_inbuf <= 0) {
        ikbd_inbuf = 0;
        mfp.iprb &= ~MFP_B_ACIA;
        return acia.rx_data;
    }
    uint8_t b = buffer[(ikbd_bufpos - ikbd_inbuf) & (IKBD_RING - 1)];
    --ikbd_inbuf;
    if (ikbd_inbuf == 0) {
        mfp.iprb &= ~MFP_B_ACIA;
        // Must come before arm_held, which overwrites it only when a byte is held.
        nextkbd = KBD_NEVER;
        arm_held(cycles_now() + 500);
    } else {
        nextkbd = (cycles + 500) % CYCLES_PER_FRAME; // the next byte is announced 500 cycles later
    }
    acia.rx_data = b;
    return b;
}

// Announces the next unread byte, first moving due held bytes into the ring. If the ring is still
// empty, it raises nothing and waits for the next held byte.
void ikbd_delay() {
    if (held_count == 0) return raise_rx();
    release_held();
    if (ikbd_inbuf > 0) raise_rx();
    else arm_held(0);
}

// Takes one byte from the program. For 0x0B 0x05 0x06 the first byte sets `needed` to 2, the next
// two fill args[0] and args[1], and the last one runs cmd_threshold.
void ikbd_execute(uint8_t b) {
    if (needed == 0) {
        command = b;
        const ikbd_command& c = commands[b];
        if (c.params) needed = c.params;
        else if (c.run) c.run();
        return;
    }
    if (argnum >= 0 && argnum < 8) args[argnum] = b; // a memory load's data beyond the slots is dropped
    if (argnum < 255) ++argnum;
    if (--needed > 0) return;
    argnum = 0;
    // Has to return before the table lookup: 0x120 & 0xFF is 0x20, so cmd_memory_load would run
    // again and take a data byte for a count.
    if (command == MEMLOAD_DATA) {
        command = 0x20;
        return;
    }
    const ikbd_command& c = commands[command & 0xFF];
    if (c.run) c.run();
}

uint32_t ACIA_GetB(uint32_t addr) {
    switch (addr & 0xFFFFFF) {
    // The transmitter always reports empty, since ikbd_execute handles each written byte at once.
    case 0xFFFC00: acia.status_reg |= 0x02; return acia.status_reg;
    case 0xFFFC02: {
        uint8_t b = ikbd_readbuf();
        acia.rx_data = b;
        return b;
    }
    default: std::printf("ACIA_GetB %" PRIx32 "\n", addr); return 0xFF;
    }
}

// Only the even address answers with a register: a key code 0x1E read as a word from 0xFFFC02
// gives 0x1EFF.
uint32_t ACIA_GetW(uint32_t addr) { return (ACIA_GetB(addr) << 8) | ACIA_GetB(addr + 1); }

uint32_t ACIA_GetL(uint32_t) {
    std::printf("ACIA GetL returning 0 \n");
    return 0;
}

void ACIA_PutB(uint32_t addr, uint32_t value) {
    switch (addr & 0xFFFFFF) {
    case 0xFFFC00:
        acia.control_reg = uint8_t(value);
        // A value with bit 0 set, such as the 6850's master reset 0x03, also clears the control
        // value just stored.
        if (value & 1) init_ACIA();
        break;
    case 0xFFFC02: ikbd_execute(uint8_t(value)); break;
    default: break;
    }
}

void ACIA_PutW(uint32_t addr, uint32_t value) {
    ACIA_PutB(addr, (value >> 8) & 0xFF);
    ACIA_PutB(addr + 1, value & 0xFF);
}

void ACIA_PutL(uint32_t addr, uint32_t value) {
    // Odd addresses are ignored, so a long 0x96000800 at 0xFFFC00 writes 0x96 to control and sends
    // 0x08 as a command.
    for (uint32_t i = 0; i < 4; ++i) ACIA_PutB(addr + i, (value >> (24 - 8 * i)) & 0xFF);
}

void interrogate_mouse() {
    ikbd.mouse_mode = MOUSE_MODE_QUERIED;
    int h = 0, v = 0;
    plat::get_mouse(h, v);
    uint32_t res = shifter.resolution;
    int maxx = res == 0 ? 320 : 640;
    int maxy = res == 2 ? 400 : 200;
    h = h < 0 ? 0 : h > maxx ? maxx : h;
    v = v < 0 ? 0 : v > maxy ? maxy : v;
    int left = btn[0] != 0, right = btn[1] != 0;
    int left_new = left && !oldbtn[0];
    uint8_t buttons = uint8_t((!left) << 3 | left_new << 2 | (!left_new) << 1 | (right && !oldbtn[1]));
    int y = ikbd.y_origin_top == 1 ? v : maxy - v;
    const uint8_t reply[6] = {0xF7, buttons, uint8_t(h >> 8), uint8_t(h), uint8_t(y >> 8), uint8_t(y)};
    ikbd_send_packet(reply, 6);
    ikbd.mouse_mode = MOUSE_MODE_QUERIED;
    // Remembering the buttons here makes a press count as new in one query only.
    oldbtn[0] = btn[0];
    oldbtn[1] = btn[1];
}

// Samples the host keys at the moment of the call, using the keys init_joy assigned. Fire is bit 7
// and right, left, down, up are bits 3 to 0, so fire with up gives 0x81.
void interrogate_joy() {
    auto stick = [](int fire, int right, int left, int down, int up) {
        return uint8_t(isPressed(fire) << 7 | isPressed(right) << 3 | isPressed(left) << 2 | isPressed(down) << 1 |
                       isPressed(up));
    };
    oa = stick(fire0, right0, left0, down0, up0);
    ob = stick(fire1, right1, left1, down1, up1);
    const uint8_t reply[3] = {0xFD, uint8_t(oa), uint8_t(ob)};
    ikbd_send_packet(reply, 3);
}

void interrogate_clock() {
    uint32_t elapsed = date_to_seconds(host_local_time()) - date_to_seconds(setclock);
    host_date d = seconds_to_date(elapsed);
    // The year's tens are not limited to one decimal digit: 1987 gives 0x87 and 2025 gives 0xC5,
    // which from_bcd in cmd_set_clock turns back into 125.
    const uint8_t reply[7] = {0xFC,         uint8_t(d.year % 10 + ((d.year - 1900) / 10) * 16),
                              bcd(d.month), bcd(d.day),
                              bcd(d.hour),  bcd(d.minute),
                              bcd(d.second)};
    ikbd_send_packet(reply, 7);
}

// ---- Frozen-state block "acia": 16561 bytes in 26 fields ----

namespace {
void write_date(block_writer& w, const host_date& d) {
    for (uint16_t v : {d.year, d.month, d.day, d.hour, d.minute, d.second, d.dayofweek}) w.u16(v);
}
host_date read_date(block_reader& r) {
    host_date d{};
    for (uint16_t* p : {&d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second, &d.dayofweek}) *p = r.u16();
    return d;
}
} // namespace

int32_t freeze_acia(std::FILE* f) {
    block_writer w{f};
    w.bytes(&acia, 4);
    for (int32_t v : {ikbd.mouse_mode, ikbd.buttons_as_keys, ikbd.button_action, ikbd.joystick_mode,
                      ikbd.output_enabled, ikbd.y_origin_top, ikbd.spare})
        w.i32(v);
    for (int32_t v : {needed, argnum, y_at_top, mktx, mkty, thresx, thresy, command}) w.i32(v);
    for (int32_t v : args) w.i32(v);
    w.bytes(buffer, IKBD_RING - 1);
    for (int32_t v : {ikbd_inbuf, ikbd_bufpos, oldcycles, oldframes}) w.i32(v);
    for (int32_t v : btn) w.i32(v);
    for (int32_t v : oldbtn) w.i32(v);
    for (int32_t v : {ox, oy, px, py}) w.i32(v);
    write_date(w, setclock);
    for (int32_t v : {set, oa, ob}) w.i32(v);
    return w.status;
}

// Everything is read into locals and checked before the first assignment, so a short or invalid
// block leaves the running state untouched. Returns the reader's status on a read error and -1 on
// a value out of range.
int32_t unfreeze_acia(std::FILE* f) {
    block_reader r{f};
    acia_registers a{};
    r.bytes(&a, 4);
    ikbd_state k{};
    for (int32_t* p : {&k.mouse_mode, &k.buttons_as_keys, &k.button_action, &k.joystick_mode, &k.output_enabled,
                       &k.y_origin_top, &k.spare})
        *p = r.i32();
    int32_t nd = r.i32(), an = r.i32(), yat = r.i32(), mx = r.i32(), my = r.i32(), tx = r.i32(), ty = r.i32(),
            cmd = r.i32();
    int32_t ar[8];
    for (int32_t& v : ar) v = r.i32();
    static uint8_t ring[IKBD_RING - 1];
    r.bytes(ring, sizeof ring);
    int32_t inbuf = r.i32(), bufpos = r.i32(), oc = r.i32(), of = r.i32();
    int32_t b[3], ob_[3], pos[4];
    for (int32_t& v : b) v = r.i32();
    for (int32_t& v : ob_) v = r.i32();
    for (int32_t& v : pos) v = r.i32();
    host_date sc = read_date(r);
    int32_t st = r.i32(), a_ = r.i32(), b_ = r.i32();
    if (r.status != 0) return r.status;

    int32_t m = k.mouse_mode;
    // ikbd_send indexes the ring with ikbd_bufpos before masking it, so a position outside the
    // ring must not get through. MEMLOAD_DATA is accepted so that a memory load frozen halfway can
    // continue.
    bool ok = (m == 0 || m == 1 || m == 2 || m == 3 || m == MOUSE_MODE_QUERIED) && in_range(k.joystick_mode, 0, 3) &&
              in_range(k.buttons_as_keys, 0, 1) && in_range(k.y_origin_top, 0, 1) && in_range(nd, 0, 255) &&
              in_range(an, 0, 255) && (in_range(cmd, 0, 255) || cmd == MEMLOAD_DATA) &&
              in_range(inbuf, 0, IKBD_RING) && in_range(bufpos, 0, IKBD_RING - 1);
    for (int i = 0; i < 3; ++i) ok = ok && in_range(b[i], 0, 1) && in_range(ob_[i], 0, 1);
    if (!ok) return -1;

    acia = a;
    ikbd = k;
    needed = nd;
    argnum = an;
    y_at_top = yat;
    mktx = mx;
    mkty = my;
    thresx = tx;
    thresy = ty;
    command = cmd;
    for (int i = 0; i < 8; ++i) args[i] = ar[i];
    for (int i = 0; i < IKBD_RING - 1; ++i) buffer[i] = ring[i];
    ikbd_inbuf = inbuf;
    ikbd_bufpos = bufpos;
    held_first = held_count = 0; // due in the abandoned machine's time
    oldcycles = oc;
    oldframes = of;
    for (int i = 0; i < 3; ++i) {
        btn[i] = b[i];
        oldbtn[i] = ob_[i];
    }
    ox = pos[0];
    oy = pos[1];
    px = pos[2];
    py = pos[3];
    setclock = sc;
    set = st;
    oa = a_;
    ob = b_;
    return 0;
}
