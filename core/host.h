// Host services that the emulated machine calls, declared on the machine side and defined in
// host/.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Debugger: the application folder's files (the "frozen" state) and the whole-screen redraw.
std::filesystem::path app_file(const std::string& name);
void Screen_Draw();

// Alerts: the text of the next alert 130, then the alert itself.
void ParamAString(const std::string& text);
int16_t DisplayError(int32_t alert_id);

// Frozen-state blocks of the host shell ("event" and "screen"), and the actions that follow a
// restore once every block has been applied: the pointer tracking starts afresh and the window
// is reopened for the restored video mode.
int32_t freeze_event(std::FILE* f);
int32_t unfreeze_event(std::FILE* f);
int32_t freeze_screen(std::FILE* f);
int32_t unfreeze_screen(std::FILE* f);
void event_resume();
void screen_resume();
extern int32_t flagmouse; // the line-A cursor following is on (saved with the processor)

// Failed host writes: an alert says which file could not be written and why. Callers print their
// console line and say it once per failure spell (per inserted image, per printer capture).
void report_write_failure(const std::string& path, const std::string& why);

// The emulated machine cannot go on (a TOS image that does not start): an alert with the text;
// the caller then ends the program through its quit sequence.
void report_machine_stop(const std::string& text);

// Status line: paints a drive light (unit 2 is the hard disk; kind 0 read, 1 write).
void light(uint32_t unit, int32_t kind);
// A confirmation from the message lists (1 for OK).
int32_t FatalError(int32_t index, int32_t flag);
// Screen: reopens the window for the current mode (the 640x400 mode while fixscreen is set).
void open_screen();
