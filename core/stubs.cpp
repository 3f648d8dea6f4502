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

// MFP timer periods and the MFP itself.
WEAK int32_t tc_event = 0, tb_event = 0, ta_event = 0, td_event = 0;
WEAK mfp_registers mfp = {};
WEAK int32_t timerb_reload = 0;
WEAK int MFP_Init() { return 0; }
WEAK void MFP_Reset() {}

// I/O decoder.
WEAK uint32_t Get_MM(uint32_t, int32_t) { return 0; }
WEAK void Put_MM(uint32_t, int32_t, uint32_t) {}

// Keyboard and MIDI ACIAs.
WEAK acia_registers acia = {};
WEAK acia_registers midi = {};
WEAK int32_t ikbd_inbuf = 0, midi_inbuf = 0;
WEAK void init_ACIA() {}
WEAK void ikbd_delay() {}
WEAK void init_joy() {}
WEAK void LetsQuit() {}

// Shifter.
WEAK uint32_t video_base = 0, load_base = 0;
WEAK int32_t frame60 = 0, overscantop = 0, overscanlow = 0, mixedframelow = 0, mixedframemed = 0;
WEAK int32_t render = 0;
WEAK int init_shifter(int) { return 0; }

// Floppy and hard disk.
WEAK int32_t fdc_status = 0;
WEAK int add_drive(char, const std::string&) { return 1; }
WEAK int open_hdd() { return 0; }

// Window, renderers and status line.
WEAK int32_t updatevideo = 0, drawnext = 0, cpal = 0, videosize = 32000;
WEAK int Screen_Init() { return 0; }
WEAK void open_screen() {}
WEAK void clearborder() {}
WEAK void drawraster(int32_t) {}
WEAK void Screen_Draw() {}
WEAK void update_palette() {}
WEAK void restore_depth() {}
WEAK bool write_screenshot(const std::string&) { return false; }
WEAK void draw_fps() {}
WEAK void DrawStatus() {}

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
} // namespace plat
