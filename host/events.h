// Host events and input: the event pump, the captured mouse (relative and line-A absolute
// tracking), the modifier keys, the joystick keys, the pause loop and the application's
// high-level events (open documents, quit).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/freeze.h"
#include "core/host.h"

// Input state (pause1 and joymode are in core/host.h).
extern int32_t grabbed; // the mouse is captured by the emulator window
extern int32_t backgroundFlag; // the application is in the background
extern int32_t mousedown; // the last press went out as a right-button press (Control)
extern int32_t lsh_state, rsh_state, ctrl_state, option_state, command_state, caps_state;
extern int32_t cursorVisible;
extern int32_t novisible;

// Pointer tracking (window coordinates; mouseh/mousev and leftPos/topPos are global).
extern int32_t lastmx, lastmy, deltax, deltay, olddx, olddy, mouseh, mousev;
// Line-A cursor following (flagmouse is in core/host.h).
extern int32_t noabase, old25a, old258;
// Joystick key states read this frame and last sent.
extern int32_t t0, r0, l0, d0, u0, at0, ar0, al0, ad0, au0;
extern int32_t t1, r1, l1, d1, u1, at1, ar1, al1, ad1, au1;

// The input state at rest: mouse free, not paused, in front, modifiers up, joystick keys last
// sent as up, the line-A cursor not followed, no pointer motion.
void input_reset();
// The input goes elsewhere (pause, background, a menu or a dialog): every key down on the ST is
// let go, modifiers included; keys still held reach it again only when pressed anew.
// `typed_ahead` drops the queued key events too, whose releases a dialog would take.
void let_go_of_keys(bool typed_ahead = false);
void handlekey();
void MouseCentre();
int32_t ShowCursorAbsolute();
int32_t HideCursorAbsolute();
void visi();

// High-level events; 0 for no error.
int16_t DoOpenApp();
int16_t DoOpenDocument(const std::vector<std::string>& documents);
int16_t DoPrintDocuments();
int16_t MyQuit();
void askzoomquit();
void save_autosave_state(); // the quit sequence's autosave

// True while the floppy expansion reports progress: the pump serves redraws only.
extern bool events_redraw_only;

// The file of the automatic frozen state in the application folder.
constexpr const char* AUTOSAVE_FILE_NAME = AUTOSAVE_STATE_NAME;
