// Weak stand-ins for functions whose owning unit is not written yet. A real definition elsewhere
// replaces the stand-in at link time; remove an entry once its owner defines it.
#include <cstdint>

#define WEAK __attribute__((weak))

// ---- Stand-ins for the spine's callees (core/ext.h) ----
#include <string>

#include "core/cpu.h"
#include "core/events.h"
#include "core/ext.h"

// Debugger break request (set by op_illg_1 on a 68020-only program).
WEAK int32_t broken_in = 0;

// ---- Stand-ins for the I/O chips' callees (core/mmu.cpp, chips/) ----
// Hard-disk call port (no owner yet).
WEAK uint32_t hdd_GetW(uint32_t) { return 0; }
WEAK void hdd_PutB(uint32_t, uint32_t) {}
WEAK void hdd_PutW(uint32_t, uint32_t) {}
WEAK void hdd_PutL(uint32_t, uint32_t) {}
// Blitter registers and its transfer-running flag (no owner yet).
WEAK int32_t blit = 0;
WEAK uint32_t BLIT_GetB(uint32_t) { return 0; }
WEAK uint32_t BLIT_GetW(uint32_t) { return 0; }
WEAK uint32_t BLIT_GetL(uint32_t) { return 0; }
WEAK void BLIT_PutB(uint32_t, uint32_t) {}
WEAK void BLIT_PutW(uint32_t, uint32_t) {}
WEAK void BLIT_PutL(uint32_t, uint32_t) {}
// Tone synthesis behind the sound registers (chips/sound.h).
WEAK void AY8910_control_port(uint32_t) {}
WEAK void AY8910_write_port_sync(uint32_t, int32_t) {}
// Caps Lock joystick state of the host input (host/events.h).
WEAK int32_t joymode = 0;
// Key map and pointer of the platform layer's events section: a headless stand-in that keeps what
// set_key and set_mouse script.
#include <cstring>

#include "host/platform/platform.h"
namespace {
uint8_t stub_keymap[16];
int stub_mouse_x, stub_mouse_y;
} // namespace
namespace plat {
WEAK void get_keys(uint8_t keymap[16]) { std::memcpy(keymap, stub_keymap, 16); }
WEAK void set_key(int key, bool down) {
    if (key < 0 || key > 127) return;
    if (down) stub_keymap[key >> 3] |= uint8_t(1u << (key & 7));
    else stub_keymap[key >> 3] &= uint8_t(~(1u << (key & 7)));
}
WEAK void get_mouse(int& x, int& y) {
    x = stub_mouse_x;
    y = stub_mouse_y;
}
WEAK void set_mouse(int x, int y) {
    stub_mouse_x = x;
    stub_mouse_y = y;
}
} // namespace plat

// Floppy and hard disk.
WEAK int open_hdd() { return 0; }

// Audio.
WEAK int32_t InitializeSound() { return 0; }
WEAK void sound_start() {}
WEAK void sound_update() {}
WEAK void sound_reset() {}
WEAK void MuteSound(int32_t) {}
WEAK void TearDownSound() {}

// Host events and menus.
WEAK int32_t pause1 = 0, flagmouse = 0;
WEAK void do_events() {}
WEAK void do_mouse() {}
WEAK void do_pause() {}
WEAK void InitAppleEvents() {}
WEAK void update_menu() {}
WEAK void MenuBarInit_() {}
WEAK void MouseCentre() {}
WEAK void InternetConfig_Init() {}
WEAK void InternetConfig_Shutdown() {}

// Line-A hook, debugger, frozen states.
WEAK int32_t fixscreen = 0, adone = 0;
WEAK uint32_t abase = 0;
WEAK int32_t debugging = 0, debugger_active = 0;
WEAK void debug() {}
WEAK void unfreeze(const std::string&) {}

// Platform layer: the events section (pointer).
#include "host/platform/platform.h"
namespace plat {
WEAK void show_cursor(bool) {}
WEAK void push_event(const Event&) {}
} // namespace plat

// ---- Stand-ins for the floppy code's callees (chips/floppy.cpp) ----
// Menus: the two drive items of the disk menu (events helper).
WEAK void disk_menu_enable_drives(int32_t) {}
// Audio output pause around an MSA expansion (sound helper).
WEAK void PauseSound(int32_t) {}
