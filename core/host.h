// Everything of the host shell that the emulated machine calls or reads, in one header: the
// machine includes no header of host/. Each function is defined in host/ (a test build links a
// fake instead); the host's own headers include this one rather than repeat these declarations.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// ---- Video and palette (host/screen.cpp) ----
// A rectangle in window coordinates; bottom and right lie just outside it.
struct qd_rect {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
};

// Redraw flags: `updatevideo` is set by the RAM bank and the Shifter when the displayed picture
// changed, `drawnext` is its copy for the frame being drawn, `cpal` asks for new host colours.
extern int32_t updatevideo, drawnext, cpal;
extern int32_t videosize; // bytes of screen memory the frame renderer reads

// Host pixel value for a 16-bit-per-gun colour at the current depth (0x00RRGGBB at 32 bits,
// xRRRRRGGGGGBBBBB at 16 bits, 0 at other depths).
int32_t Color2Index(uint16_t red, uint16_t green, uint16_t blue);
int Screen_Init();
void open_screen();
void Screen_Draw();
void drawraster(int32_t line);
void update_palette();
void clearborder();

// ---- Status line and menus (host/status.cpp, host/menus.cpp) ----
extern qd_rect rcpr; // the status line's field for the floppy expansion progress
void DrawStatus();
// Paints a light: unit 0 drive A, 1 drive B, 2 hard disk; kind 0 read, 1 write, 3 off.
void light(uint32_t unit, int32_t kind);
void draw_fps();
// Paints `field` in the band grey and draws `text` in black at x on the status baseline
// (the floppy image expansion progress uses this with rcpr). Nothing in full screen.
void status_field(const qd_rect& field, int32_t x, const std::string& text);
void update_menu();
// The floppy expansion disables the two drive items while it runs.
void disk_menu_enable_drives(int32_t on);
void InternetConfig_Init();

// ---- Alerts and files (host/dialogs.cpp, host/paths.cpp) ----
void intern(); // the start banner
// Confirmations: 1 for OK, 0 for Cancel.
int32_t locate(); // no TOS image: locate one?
int32_t bootsector(); // write a boot sector?
// A notice with OK only from index `index` of the message lists; stop alert when the low
// byte of `flag` is nonzero, else caution. A nonempty `detail` (which file, and why) stands in
// for the list's explanation. Returns 1.
int32_t FatalError2(int32_t index, int32_t flag, const std::string& detail = "");
int32_t FatalError(int32_t index, int32_t flag); // a confirmation from the message lists (1 for OK)
void ParamAString(const std::string& text); // first parameter text of the next alert 130
int16_t DisplayError(int32_t alert_id); // shows the alert; returns the item hit (1)
// A console line that also stands in alert 130.
inline void say_in_alert(const std::string& line) {
    std::printf("%s\n", line.c_str());
    ParamAString(line);
    DisplayError(130);
}
[[noreturn]] void Error(int32_t code); // fatal alert, then the program ends at once

struct file_reply {
    bool chosen = false;
    bool replacing = false;
    std::string path;
};
uint8_t NavStandardGetFile(file_reply& reply, int32_t title_index);

// A file in the application folder.
std::filesystem::path app_file(const std::string& name);

// Failed host writes: an alert says which file could not be written and why. Callers print their
// console line and say it once per failure spell (per inserted image, per printer capture).
void report_write_failure(const std::string& path, const std::string& why);
// The emulated machine cannot go on (a TOS image that does not start): an alert with the text;
// the caller then ends the program through its quit sequence.
void report_machine_stop(const std::string& text);

// ---- Frozen states (host/freeze_blocks.cpp) ----
// The host shell's blocks ("event" and "screen"), and the actions that follow a restore once
// every block has been applied: the pointer tracking starts afresh and the window is reopened
// for the restored video mode.
int32_t freeze_event(std::FILE* f);
int32_t unfreeze_event(std::FILE* f);
int32_t freeze_screen(std::FILE* f);
int32_t unfreeze_screen(std::FILE* f);
void event_resume();
void screen_resume();

// ---- Audio (host/audio.cpp) ----
int32_t InitializeSound(); // 1 when the audio device and the ring are ready; 0 runs silent
int32_t sound_start(); // 1 started; 0 when the audio device cannot start
void sound_stop(); // pauses the audio device and stops the synthesiser
void sound_update(); // frame end: the rest of the frame's samples
void sound_reset(); // machine reset
void PauseSound(int32_t flag);
void MuteSound(int32_t flag);

// ---- The input pump (host/events.cpp, host/platform/) ----
extern int32_t pause1; // the emulation is paused
extern int32_t joymode; // Caps Lock on: the joystick keys drive the joysticks
extern int32_t flagmouse; // the line-A cursor is followed (absolute mouse)
void do_events();
// A Blitter transfer runs whole inside one instruction, however long: it calls this every few
// thousand words. Every 20 ms of host time the host runs its toolkit (the window is redrawn) and
// serves the close box and a quit request (a quit signal, the quit command), each with its
// confirmation; other events wait for the event pass. True when the program is to quit: the
// transfer then ends at that word.
bool serve_events_in_transfer();
void do_mouse();
void do_pause();
void InitAppleEvents();

namespace plat {
void get_keys(uint8_t keymap[16]); // 128-bit map: bit (k & 7) of byte (k >> 3) for key k
void get_mouse(int& x, int& y); // pointer in the window's content coordinates

// ---- The interrupt signal (host/platform/events.cpp) ----
// While diverted, an interrupt signal (Ctrl+C) is kept for take_interrupt instead of asking the
// program to quit: the console debugger takes it once it has stopped the machine. Diverting
// drops a kept signal; ending the diversion turns one into a quit request.
void divert_interrupt(bool on);
bool take_interrupt(); // an interrupt signal was kept; the call clears it
void request_quit(); // the quit a quit signal asks for, at the next host events

// ---- Start-up services: backend, clock and sleep (host/platform/platform.cpp) ----
bool is_desktop();
uint64_t microseconds(); // monotonic
uint32_t tick_count(); // 60 Hz ticks since start
void sleep_us(uint32_t us);
} // namespace plat
