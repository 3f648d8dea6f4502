// Services and globals of other units that the core calls or reads. Where the owning unit's
// header exists it is included; otherwise the declarations below stand in for it (the weak
// definitions live in core/stubs.cpp), so a type clash with the owner shows up at compile time.
#pragma once
#include <cstdint>
#include <string>

#include "chips/mfp.h"

// I/O address decoder: size code 0 long, 1 word, 2 byte.
#if __has_include("core/mmu.h")
#include "core/mmu.h"
#else
uint32_t Get_MM(uint32_t addr, int32_t size);
void Put_MM(uint32_t addr, int32_t size, uint32_t value);
#endif

// Keyboard ACIA and keyboard processor.
#if __has_include("chips/ikbd.h")
#include "chips/ikbd.h"
#else
struct acia_registers {
    uint8_t control_reg, status_reg, tx_data, rx_data;
};
extern acia_registers acia;
extern int32_t ikbd_inbuf;
void init_ACIA();
void ikbd_delay();
void init_joy();
#endif

// MIDI ACIA.
#if __has_include("chips/midi.h")
#include "chips/midi.h"
#else
extern acia_registers midi;
extern int32_t midi_inbuf;
void LetsQuit();
#endif

// Shifter.
#if __has_include("chips/shifter.h")
#include "chips/shifter.h"
#else
extern uint32_t video_base, load_base;
extern int32_t frame60, overscantop, overscanlow, mixedframelow, mixedframemed;
int init_shifter(int mode);
#endif

// Floppy controller, DMA and images.
#if __has_include("chips/fdc.h")
#include "chips/fdc.h"
#else
extern int32_t fdc_status;
#endif
#if __has_include("chips/floppy.h")
#include "chips/floppy.h"
#else
int add_drive(char letter, const std::string& path);
#endif

// Hard-disk call port.
int open_hdd();

// Window and renderers.
#if __has_include("host/screen.h")
#include "host/screen.h"
#else
extern int32_t updatevideo, drawnext, cpal, videosize;
int Screen_Init();
void open_screen();
void clearborder();
void drawraster(int32_t line);
void Screen_Draw();
void update_palette();
void restore_depth();
bool write_screenshot(const std::string& path);
#endif

// Status line.
#if __has_include("host/status.h")
#include "host/status.h"
#else
void draw_fps();
void DrawStatus();
#endif

// Audio output.
#if __has_include("host/audio.h")
#include "host/audio.h"
#else
int32_t InitializeSound();
void sound_start();
void sound_update();
void sound_reset();
void MuteSound(int32_t flag);
void TearDownSound();
#endif

// Host events and input.
#if __has_include("host/events.h")
#include "host/events.h"
#else
extern int32_t pause1, flagmouse;
void do_events();
void do_mouse();
void do_pause();
void InitAppleEvents();
#endif

// Menus and the web-link service.
#if __has_include("host/menus.h")
#include "host/menus.h"
#else
void update_menu();
void InternetConfig_Init();
void InternetConfig_Shutdown();
#endif

// Line-A screen hook.
extern int32_t fixscreen, adone;
extern uint32_t abase;

// Console debugger.
extern int32_t debugging, debugger_active;
void debug();

// Frozen-state files.
void unfreeze(const std::string& path);
