// Host events and input: one host event per call of the pump, the per-frame mouse, modifier and
// joystick poll, the pause loop, and the high-level events (open documents, quit).
#include "host/events.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>

#include "chips/fdc.h"
#include "chips/floppy.h"
#include "chips/ikbd.h"
#include "core/cpu.h"
#include "core/events.h"
#include "core/ext.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/tos.h"
#include "host/dialogs.h"
#include "host/menus.h"
#include "host/paths.h"
#include "host/platform/platform.h"
#include "host/prefs.h"
#include "host/screen.h"
#include "host/status.h"

#include "host/audio.h"
#include "core/freeze.h"

int32_t grabbed = 0, backgroundFlag = 0, pause1 = 0, mousedown = 0;
int32_t lsh_state = 0, rsh_state = 0, ctrl_state = 0, option_state = 0, command_state = 0, caps_state = 0;
int32_t joymode = 0;
int32_t cursorVisible = 1, novisible = 0;
int32_t lastmx = 192, lastmy = 129, deltax = 0, deltay = 0, olddx = 0, olddy = 0, mouseh = 0, mousev = 0;
int32_t flagmouse = 0, noabase = 0, old25a = 0, old258 = 0;
namespace {
// Relative tracking left the host pointer at the picture's centre, not under the ST's pointer.
bool pointer_centred = false;
// Where absolute following sent the ST's pointer, and the queue position just after the motion:
// until the ST has read that far, its variables do not show the motion yet.
struct st_pointer_goal {
    int32_t x = 0, y = 0, end = 0;
    bool set = false;
} goal;
} // namespace
int32_t t0, r0, l0, d0, u0, at0, ar0, al0, ad0, au0;
int32_t t1, r1, l1, d1, u1, at1, ar1, al1, ad1, au1;
bool events_redraw_only = false;

void input_reset() {
    grabbed = pause1 = backgroundFlag = mousedown = 0;
    lsh_state = rsh_state = ctrl_state = option_state = command_state = caps_state = joymode = 0;
    at0 = ar0 = al0 = ad0 = au0 = at1 = ar1 = al1 = ad1 = au1 = 0;
    flagmouse = noabase = old25a = old258 = 0;
    pointer_centred = false;
    goal = {};
    deltax = deltay = olddx = olddy = 0;
}

namespace {

constexpr int32_t STATUS_ROWS = 12;
constexpr uint32_t ONE_TICK_US = 1000000 / 60;

// Host key codes of the ST cursor keys, in bits 8 to 15 as the keyboard processor takes them.
constexpr uint32_t KEY_LEFT = 0x7B00, KEY_RIGHT = 0x7C00, KEY_DOWN = 0x7D00, KEY_UP = 0x7E00;

void pause_audio(bool on) {
    if (sound) PauseSound(on ? 1 : 0);
}

bool in_rect(const qd_rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The window content less the status line's rows (or the whole content for `with_status`).
bool in_content(int x, int y, bool with_status) {
    const plat::Surface* s = plat::window_surface();
    if (!s) return false;
    return x >= 0 && y >= 0 && x < s->width && y < s->height - (with_status ? 0 : STATUS_ROWS);
}

// The picture as the renderers hold it, redrawn into the window.
void redraw_picture() {
    testvideo();
    if (vmode == 2 || fixscreen) Screen_Draw();
    else Line_Draw_b();
}

void serve_update() {
    redraw_picture();
    update_palette();
    DrawStatus();
}

// The paused window: the grey pattern over everything (the renderer paints it while paused), then
// the status line with its pause marker. The renderer clears the redraw flags it serves; a redraw
// still pending when the pause began is kept for the end of the pause.
void paint_paused() {
    const int32_t next = drawnext, palette = cpal, palette_next = cpalnext, video = updatevideo;
    Screen_Draw();
    DrawStatus();
    plat::window_present();
    drawnext = next;
    cpal = palette;
    cpalnext = palette_next;
    updatevideo = video;
}

void drop_events(std::initializer_list<plat::EventKind> kinds) {
    plat::Event e;
    for (plat::EventKind k : kinds)
        while (plat::take_event(k, e)) {
        }
}

// Coming to the front drops the keys and clicks that were meant for another application; the
// menu bar's opening, a drop, a quit or a redraw that came with them stay (a lost Menu event left
// every later menu click unserved).
void flush_input_events() {
    drop_events(
        {plat::EventKind::KeyDown, plat::EventKind::KeyUp, plat::EventKind::MouseDown, plat::EventKind::MouseUp});
}

// Menu key equivalents: a Command key (Super, or the right Control key as the host key) with the
// item's key, and F11, the full-screen item's, as GTK programs have it. False when `e` is none.
bool shortcut(const plat::Event& e) {
    if (e.key == plat::VK_F11) HandleMenu(MenuKey('f'));
    else if (e.modifiers & plat::MOD_CMD) HandleMenu(MenuKey(int(int8_t(uint8_t(e.chr)))));
    else return false;
    return true;
}

// A drop into a drive that holds a disk: the old disk comes out at once and the new one goes in
// DROP_INSERT_FRAMES frames later, so that TOS sees the drive empty in between and takes the
// disk change, as it does between the menu's eject and insert.
constexpr int32_t DROP_INSERT_FRAMES = 50;
struct pending_disk {
    std::string path;
    int32_t due = 0;
};
pending_disk pending_disks[2];

void insert_document(char letter, const std::string& path) {
    add_drive(letter, path);
    (letter == 'A' ? name1 : name2) = file_name_63(path);
    AdjustDiskMenu_();
}

void insert_pending_disks() {
    for (int d = 0; d < 2; d++) {
        pending_disk& p = pending_disks[d];
        if (p.path.empty() || frames - p.due < 0) continue;
        const std::string path = std::move(p.path);
        p.path.clear();
        if (!(drive_bits & (1 << d))) insert_document(d ? 'B' : 'A', path); // else a disk went in meanwhile
    }
}

void set_pause_items(bool on) {
    // Items 3 and 6 of the options menu are separators in this menu bar: only ITEM_WINDOW changes.
    for (int item : {3, int(ITEM_WINDOW), 6}) plat::menu_set_enabled(MENU_OPTIONS, item, on);
    for (int item : {ITEM_DRIVE_A, ITEM_DRIVE_B}) plat::menu_set_enabled(MENU_DISKS, item, on);
}

void choose_from_menu(uint32_t scripted) {
    AdjustDiskMenu_();
    HandleMenu(plat::menu_track(scripted));
}

void close_box() {
    pause_audio(true);
    ShowCursorAbsolute();
    if (quit()) bQuitProgram = 1;
    pause_audio(false);
}

// A quit request confirmed inside a Blitter transfer: the rest of the quit sequence (the
// preferences, the automatic state) waits for the event pass, between two instructions.
bool quit_confirmed_in_transfer = false;
uint32_t command_after_transfer = 0; // a menu command chosen inside a transfer, for the event pass
uint64_t transfer_served_at = 0;
constexpr uint64_t TRANSFER_EVENTS_US = 20000;

bool quit_confirmed() { return autosave ? quit_saving() : quit(); }

void quit_sequence() {
    WriteOutPrefs();
    plat::menu_bar_show(true);
    ShowCursorAbsolute();
    save_autosave_state();
    bQuitProgram = 1;
}

// Absolute following brings the ST's pointer to where a button went down or up before the button
// is sent: the poll that moves it comes only after the frame's events.
void pointer_to_event(const plat::Event& e);

void content_click(const plat::Event& e) {
    if (!plat::window_is_active()) return;
    if (pause1) return;
    if (!autograb && !grabbed) {
        grabbed = 1; // the first click only captures
        return;
    }
    pointer_to_event(e);
    if (option_state) {
        const int b = (e.modifiers & plat::MOD_CMD) ? 2 : 1;
        for (int down : {1, 0, 1, 0}) ikbd_button(b, down);
    } else if (e.modifiers & plat::MOD_CONTROL) {
        mousedown = 1;
        ikbd_button(2, 1);
    } else {
        ikbd_button(1, 1);
    }
}

void content_release(const plat::Event& e) {
    if (!in_content(e.x, e.y, true) || backgroundFlag || pause1 || option_state) return;
    pointer_to_event(e);
    if ((e.modifiers & plat::MOD_CMD) || mousedown) {
        ikbd_button(2, 0);
        mousedown = 0;
    } else {
        ikbd_button(1, 0);
    }
}

// The key events of one pass of the pump arrive together: each reaches the ST as long after the
// pass's first key event as it happened after it (at most a few frames), at the pace it was typed.
// The keyboard processor keeps them in order.
constexpr int32_t KEY_DELAY_MAX = 3 * CYCLES_PER_FRAME;
struct {
    bool any = false;
    uint32_t first_ms = 0;
} pass_keys;

int32_t key_delay(const plat::Event& e) {
    if (e.time_ms == 0) return 0;
    if (!pass_keys.any) {
        pass_keys = {true, e.time_ms};
        return 0;
    }
    const int64_t ms = int32_t(e.time_ms - pass_keys.first_ms);
    return int32_t(std::clamp<int64_t>(ms * CYCLES_PER_FRAME / 20, 0, KEY_DELAY_MAX));
}

// A modifier key's event: the press or release that the modifier poll would send, in its place
// among the keys. Caps Lock and the Command key send nothing (the poll reads them).
void modifier_event(const plat::Event& e);

void handle_event(const plat::Event& e) {
    switch (e.kind) {
    case plat::EventKind::Menu:
        let_go_of_keys();
        pause_audio(true);
        ShowCursorAbsolute();
        choose_from_menu(e.menu); // HandleMenu resumes the audio itself
        break;
    case plat::EventKind::MouseDown: content_click(e); break;
    case plat::EventKind::MouseUp: content_release(e); break;
    case plat::EventKind::Close: close_box(); break;
    case plat::EventKind::Zoom:
        pause_audio(true);
        if (plat::window_is_active()) {
            expand = !expand;
            open_screen();
        }
        pause_audio(false);
        break;
    case plat::EventKind::KeyDown:
        if (plat::is_modifier_key(e.key)) modifier_event(e);
        else if (!shortcut(e) && !pause1 && !backgroundFlag && e.key >= 0)
            ikbd_key_later(uint32_t(e.key & 0xFF) << 8, 1, key_delay(e));
        break;
    case plat::EventKind::KeyUp:
        if (plat::is_modifier_key(e.key)) modifier_event(e);
        else if (!pause1 && !backgroundFlag && !(e.modifiers & plat::MOD_CMD) && e.key >= 0 && e.key != plat::VK_F11)
            ikbd_key_later(uint32_t(e.key & 0xFF) << 8, 0, key_delay(e));
        break;
    case plat::EventKind::Update: serve_update(); break;
    case plat::EventKind::Activate:
        backgroundFlag = 0;
        flush_input_events();
        update_palette();
        DrawStatus();
        break;
    case plat::EventKind::Deactivate:
        backgroundFlag = 1;
        let_go_of_keys();
        update_palette();
        ShowCursorAbsolute();
        break;
    case plat::EventKind::OpenDocuments: DoOpenDocument(e.paths); break;
    case plat::EventKind::Quit: MyQuit(); break;
    default: break;
    }
}

// The ST's mouse position (line-A GCURX, GCURY), read straight from RAM so that a host poll never
// raises an exception inside the emulated program; false when it does not lie inside RAM. The
// mouse handler sets it at every packet; the cursor's own copy further up follows only at the next
// vertical blank, and during the desktop's drags not always.
constexpr uint32_t LINEA_MOUSE = 0x25A;
bool read_linea_cursor(int32_t& x, int32_t& y) {
    if (!chipmemory || abase < LINEA_MOUSE || uint64_t(abase) - LINEA_MOUSE + 4 > chipmem_size) return false;
    const uint8_t* p = chipmemory + (abase - LINEA_MOUSE);
    x = int16_t(uint16_t(p[0] << 8 | p[1]));
    y = int16_t(uint16_t(p[2] << 8 | p[3]));
    return true;
}

void follow_linea(int px, int py) {
    int32_t x = 0, y = 0;
    if (!in_rect(res, px, py) || abase == 0 || abase >= chipmem_size || !read_linea_cursor(x, y)) return;
    if ((x == old25a && olddx != 0) || (y == old258 && olddy != 0)) {
        if (++noabase >= 4) {
            flagmouse = 0;
            noabase = 5;
        }
    } else if ((x != old25a && olddx != 0) || (y != old258 && olddy != 0)) {
        if (--noabase < 0) {
            noabase = 0;
            if (abase) flagmouse = 1;
        }
    }
    old25a = x;
    old258 = y;
}

struct picture_scale {
    int32_t ox, oy, sx, sy;
};
picture_scale scale_of_mode() {
    switch (cmode) {
    case 0: return {33, 30, 1, 1};
    case 1: return {65, 59, 1, 2};
    case 4: return {65, 59, 2, 2};
    default: return {1, 1, 1, 1};
    }
}

bool following_absolutely() {
    return stmouse && abase != 0 && abase <= chipmem_size && flagmouse && !fullscreen && !command_state;
}

bool st_pointer(int32_t& x, int32_t& y) {
    const int32_t queued_after = (ikbd_bufpos - goal.end) & (IKBD_RING - 1);
    if (goal.set && queued_after < ikbd_inbuf) {
        x = goal.x, y = goal.y;
        return true;
    }
    return read_linea_cursor(x, y);
}

// Absolute following: the ST's pointer is sent the motion that puts it under the host pointer at
// (px, py), a point of the picture held inside it as the ST holds its pointer inside the screen.
// The motion sent is left in deltax, deltay.
void follow_absolutely(int px, int py) {
    const picture_scale s = scale_of_mode();
    int32_t x = 0, y = 0;
    if (!st_pointer(x, y)) return;
    const int32_t to_x = (std::clamp(px, res.left, res.right - 1) - s.ox) / s.sx;
    const int32_t to_y = (std::clamp(py, res.top, res.bottom - 1) - s.oy) / s.sy;
    deltax = to_x - x;
    deltay = to_y - y;
    ikbd_adjust(deltax, deltay);
    goal = {to_x, to_y, ikbd_bufpos, true};
}

void pointer_to_event(const plat::Event& e) {
    if (grabbed == 1 && ikbd.mouse_mode == 1 && !pointer_centred && following_absolutely())
        follow_absolutely(e.x, e.y);
}

void relative_or_absolute(int px, int py) {
    follow_linea(px, py);
    if (command_state) return;
    if (following_absolutely()) {
        const picture_scale s = scale_of_mode();
        if (pointer_centred) {
            // Taking over from relative tracking: following the centred host pointer would jump
            // the ST's pointer and lose this frame's motion. The motion moves it, and the host
            // pointer goes under where it lands.
            pointer_centred = false;
            ikbd_adjust(deltax, deltay);
            goal = {old25a + deltax, old258 + deltay, ikbd_bufpos, true};
            lastmx = std::clamp((old25a + deltax) * s.sx + s.ox, res.left, res.right - 1);
            lastmy = std::clamp((old258 + deltay) * s.sy + s.oy, res.top, res.bottom - 1);
            plat::set_mouse(lastmx, lastmy);
            return;
        }
        follow_absolutely(px, py);
        return;
    }
    ikbd_adjust(deltax, deltay);
    pointer_centred = true;
    lastmx = mouseh - leftPos;
    lastmy = mousev - topPos;
    // Only a pointer away from the centre is moved back: a warp to where it already is could
    // land after a host motion that the next poll then never sees.
    if (px != lastmx || py != lastmy) plat::set_mouse(lastmx, lastmy);
}

void arrow_burst(uint32_t code) {
    for (int i = 0; i < 6; i++) ikbd_arrow(code, 1);
    ikbd_arrow(code, 0);
}

void keycode_mouse() {
    flagmouse = 0;
    noabase = 20;
    if (deltax) arrow_burst(deltax < 0 ? KEY_LEFT : KEY_RIGHT);
    if (deltay) arrow_burst(deltay < 0 ? KEY_UP : KEY_DOWN);
}

struct joystick {
    int32_t *t, *r, *l, *d, *u, *at, *ar, *al, *ad, *au;
    const int32_t *kf, *kr, *kl, *kd, *ku;
};
const joystick joys[2] = {
    {&t0, &r0, &l0, &d0, &u0, &at0, &ar0, &al0, &ad0, &au0, &fire0, &right0, &left0, &down0, &up0},
    {&t1, &r1, &l1, &d1, &u1, &at1, &ar1, &al1, &ad1, &au1, &fire1, &right1, &left1, &down1, &up1},
};

void read_joystick(const joystick& j) {
    *j.t = isPressed(*j.kf);
    *j.r = isPressed(*j.kr);
    *j.l = isPressed(*j.kl);
    *j.d = isPressed(*j.kd);
    *j.u = isPressed(*j.ku);
}

void joystick_events() {
    for (int n = 0; n < 2; n++) {
        const joystick& j = joys[n];
        read_joystick(j);
        if (*j.t == *j.at && *j.r == *j.ar && *j.l == *j.al && *j.d == *j.ad && *j.u == *j.au) continue;
        *j.at = *j.t, *j.ar = *j.r, *j.al = *j.l, *j.ad = *j.d, *j.au = *j.u;
        ikbd_send(uint8_t(n == 0 ? 0xFE : 0xFF));
        ikbd_send(uint8_t(*j.t << 7 | *j.r << 3 | *j.l << 2 | *j.d << 1 | *j.u));
    }
}

// Joystick mode 0: fire keys drive the mouse buttons, direction keys the cursor keys.
void joystick_as_mouse_and_arrows() {
    for (int n = 0; n < 2; n++) {
        const joystick& j = joys[n];
        read_joystick(j);
        if (*j.t != *j.at) ikbd_button(n + 1, *j.at = *j.t);
        if (*j.r != *j.ar) ikbd_arrow(KEY_RIGHT, *j.ar = *j.r);
        if (*j.u != *j.au) ikbd_arrow(KEY_UP, *j.au = *j.u);
        if (*j.d != *j.ad) ikbd_arrow(KEY_DOWN, *j.ad = *j.d);
        if (*j.l != *j.al) ikbd_arrow(KEY_LEFT, *j.al = *j.l);
    }
}

bool key_in(const uint8_t map[16], int k) { return (map[k >> 3] >> (k & 7)) & 1; }

// A modifier sent as a key on change only.
void modifier_change(int32_t now, int32_t& state, uint32_t code) {
    if (now == state) return;
    state = now;
    ikbd_key(code, now);
}

void modifier_key(const uint8_t map[16], int vk, int32_t& state, uint32_t code) {
    modifier_change(key_in(map, vk), state, code);
}

void modifier_event(const plat::Event& e) {
    if (pause1 || backgroundFlag) return; // the poll catches up when the pause or the background ends
    const int32_t down = e.kind == plat::EventKind::KeyDown ? 1 : 0;
    switch (e.key) {
    case plat::VK_SHIFT: modifier_change(down, lsh_state, 0x3F00); break;
    case plat::VK_RSHIFT: modifier_change(down, rsh_state, 0x6700); break;
    case plat::VK_CONTROL: modifier_change(down, ctrl_state, 0x3C00); break;
    case plat::VK_OPTION: modifier_change(down, option_state, 0x3D00); break;
    case plat::VK_COMMAND: command_state = down; break;
    default: break;
    }
}

} // namespace

void let_go_of_keys(bool typed_ahead) {
    if (typed_ahead) drop_events({plat::EventKind::KeyDown, plat::EventKind::KeyUp});
    ikbd_release_keys();
    lsh_state = rsh_state = ctrl_state = option_state = 0;
    plat::release_keys();
}

void do_events() {
    plat::Event e;
    if (quit_confirmed_in_transfer) {
        quit_confirmed_in_transfer = false;
        quit_sequence();
        return;
    }
    if (command_after_transfer) HandleMenu(std::exchange(command_after_transfer, 0u));
    if (events_redraw_only) {
        // The floppy expansion is running: only redraws, so no command can re-enter it.
        while (plat::take_event(plat::EventKind::Update, e)) serve_update();
        visi();
        return;
    }
    fdc_status &= ~0x80;
    insert_pending_disks();
    // Every event waiting now, so that fast typing never falls behind (the keyboard processor's
    // queue paces what the ST sees); events that arrive meanwhile wait for the next pass.
    plat::pump();
    pass_keys.any = false;
    for (size_t n = plat::queued_events(); n > 0 && plat::poll_event(e); n--) {
        MouseCentre();
        handle_event(e);
    }
    visi();
}

void handlekey() {
    uint8_t map[16];
    plat::get_keys(map);
    const uint32_t mods = plat::get_modifiers();
    // The key map runs ahead of the queued key events: it is followed only once they are all
    // served, so that a quick Shift press and release stays around the key it modifies.
    const bool served = plat::queued_events() == 0;
    if (served) {
        modifier_key(map, plat::VK_SHIFT, lsh_state, 0x3F00);
        // The right Shift key drives the ST's right Shift (host code 0x67 in the key table).
        modifier_key(map, plat::VK_RSHIFT, rsh_state, 0x6700);
        modifier_key(map, plat::VK_CONTROL, ctrl_state, 0x3C00);
    }
    caps_state = (mods & plat::MOD_CAPS) ? 1 : 0;
    if (joymode != caps_state) {
        joymode = caps_state;
        draw_joystick_mode();
    }
    if (served) modifier_key(map, plat::VK_OPTION, option_state, 0x3D00);
    command_state = key_in(map, plat::VK_COMMAND);
}

void do_mouse() {
    if (autograb == 1) grabbed = 1;
    if (pause1 || backgroundFlag) return;
    handlekey(); // the modifiers reach the ST whether or not the mouse is captured
    if (grabbed != 1) return;
    int ptr_x = 0, ptr_y = 0;
    plat::get_mouse(ptr_x, ptr_y);
    if (!in_content(ptr_x, ptr_y, false) || !plat::window_is_active()) {
        ShowCursorAbsolute();
        return;
    }
    olddx = deltax;
    olddy = deltay;
    deltax = ptr_x - lastmx;
    deltay = ptr_y - lastmy;
    lastmx = ptr_x;
    lastmy = ptr_y;
    if (command_state) {
        ShowCursorAbsolute();
        grabbed = 0;
    } else {
        HideCursorAbsolute();
    }
    if (ikbd.mouse_mode == 1) relative_or_absolute(ptr_x, ptr_y);
    else if (ikbd.mouse_mode == 3) keycode_mouse();
    if (!joymode) return;
    if (ikbd.joystick_mode == 2) joystick_events();
    else if (ikbd.joystick_mode == 0) joystick_as_mouse_and_arrows();
}

void MouseCentre() {
    int x = 0, y = 0;
    plat::content_origin(x, y);
    leftPos = x;
    topPos = y;
    int32_t cx = 192, cy = 129;
    if (fixscreen || cmode == 2 || cmode == 3) cx = 320, cy = 200;
    else if (cmode == 1 || cmode == 4) cx = 384, cy = 258;
    mouseh = leftPos + cx;
    mousev = topPos + cy;
}

int32_t ShowCursorAbsolute() {
    if (cursorVisible == 0) plat::show_cursor(true);
    cursorVisible = 1;
    return 1;
}

int32_t HideCursorAbsolute() {
    if (cursorVisible == 1) plat::show_cursor(false);
    cursorVisible = 0;
    return 0;
}

void visi() { novisible = plat::window_is_active() ? 0 : 1; }

void do_pause() {
    fdc_status &= ~0x80;
    let_go_of_keys();
    paint_paused();
    pause_audio(true);
    set_pause_items(false);
    while (pause1 && bQuitProgram != 1) {
        plat::Event e;
        if (!plat::wait_event(e, ONE_TICK_US)) continue;
        switch (e.kind) {
        case plat::EventKind::Menu: choose_from_menu(e.menu); break;
        case plat::EventKind::KeyDown: shortcut(e); break;
        case plat::EventKind::Close:
            if (quit()) {
                bQuitProgram = 1;
                backgroundFlag = 0;
            }
            break;
        // A quit request is not lost while paused.
        case plat::EventKind::Quit: MyQuit(); break;
        case plat::EventKind::Update:
            testvideo();
            paint_paused();
            break;
        case plat::EventKind::Activate:
            backgroundFlag = 0;
            flush_input_events();
            pause_audio(false);
            update_palette();
            DrawStatus();
            break;
        case plat::EventKind::Deactivate:
            backgroundFlag = 1;
            update_palette();
            pause_audio(true);
            ShowCursorAbsolute();
            break;
        default: break; // clicks, keys and documents wait for the end of the pause
        }
    }
    plat::release_keys(); // keys pressed during the pause or held through it wait for their next press
    pause_audio(false);
    set_pause_items(true);
    drawnext = 1; // the picture replaces the grey pattern even when the ST draws nothing new
}

void InitAppleEvents() { plat::install_quit_signal(); }

int16_t DoOpenApp() { return 0; }
int16_t DoPrintDocuments() { return 0; }

namespace {

// A document must exist, be reachable and be a regular file; otherwise an alert says which and why.
bool document_usable(const std::string& path, uintmax_t& size) {
    struct stat st {};
    std::string why;
    if (::stat(path.c_str(), &st) != 0) why = host_error(errno);
    else if (!S_ISREG(st.st_mode)) why = "it is not a regular file";
    if (why.empty()) {
        size = uintmax_t(st.st_size);
        return true;
    }
    std::printf("Document not opened: %s: %s\n", path.c_str(), why.c_str());
    ParamAString("The document " + file_name_63(path) + " cannot be opened: " + why + ".");
    DisplayError(130);
    return false;
}

} // namespace

int16_t DoOpenDocument(const std::vector<std::string>& documents) {
    int16_t result = 0;
    const size_t n = documents.size();
    for (size_t i = 1; i <= n && i <= 2; i++) {
        const std::string& path = documents[i - 1];
        uintmax_t size = 0;
        if (!document_usable(path, size)) {
            result = -43; // file not found: skipped, with the reason
            continue;
        }
        if (size == 196608 || size == 262144) {
            if (load_tosstart(path) == 1) {
                ramreset();
                m68k_reset();
                update_menu();
                DrawStatus();
                result = 0;
            } else {
                // A refused image leaves the running machine alone.
                ParamAString("This TOS image could not be loaded. " + file_name_63(path) + ": " + tos_refusal + ".");
                DisplayError(130);
                result = -1;
            }
            continue;
        }
        const char letter = (n == 1 && command_state) || i == 2 ? 'B' : 'A';
        const int d = letter == 'B' ? 1 : 0;
        pending_disks[d].path.clear();
        if (drive_bits & (1 << d)) {
            rem_drive(letter);
            pending_disks[d] = {path, frames + DROP_INSERT_FRAMES};
            AdjustDiskMenu_();
            result = 0;
            continue;
        }
        insert_document(letter, path);
        result = (drive_bits & (1 << d)) ? 0 : -1;
    }
    return result;
}

// With autosave on, the machine goes into "Auto Saved State" in the application folder. The save
// replaces the old file only once the new one is complete.
void save_autosave_state() {
    if (autosave) freeze(app_file(AUTOSAVE_FILE_NAME).string());
}

void askzoomquit() {
    if (quit_confirmed()) quit_sequence();
}

int16_t MyQuit() {
    askzoomquit();
    return 0;
}

bool serve_events_in_transfer() {
    if (bQuitProgram || quit_confirmed_in_transfer) return true;
    const uint64_t now = plat::microseconds();
    if (now - transfer_served_at < TRANSFER_EVENTS_US) return false;
    transfer_served_at = now;
    plat::Event e;
    while (plat::take_event(plat::EventKind::Update, e)) serve_update();
    if (plat::take_event(plat::EventKind::Close, e)) close_box();
    if (bQuitProgram) return true;
    bool asked = plat::take_event(plat::EventKind::Quit, e);
    // The menu bar is served too, but only its quit item acts now; another command waits.
    if (!command_after_transfer && plat::take_event(plat::EventKind::Menu, e)) {
        pause_audio(true);
        ShowCursorAbsolute();
        AdjustDiskMenu_();
        const uint32_t chosen = plat::menu_track(e.menu);
        pause_audio(false);
        if (chosen == (uint32_t(MENU_EMULATION) << 16 | ITEM_QUIT)) asked = true;
        else command_after_transfer = chosen;
    }
    if (asked && quit_confirmed()) quit_confirmed_in_transfer = true;
    return quit_confirmed_in_transfer;
}
