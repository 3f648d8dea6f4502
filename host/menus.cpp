// The menu bar: the compiled-in table of menus and items, the marks, texts and enablement written
// from the settings, and the commands.
#include "host/menus.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "chips/floppy.h"
#include "chips/ikbd.h"
#include "chips/midi.h"
#include "chips/shifter.h"
#include "core/cpu.h"
#include "core/ext.h"
#include "core/memory.h"
#include "core/tos.h"
#include "host/dialogs.h"
#include "host/events.h"
#include "host/platform/platform.h"
#include "host/prefs.h"
#include "host/screen.h"
#include "host/status.h"

#include "host/audio.h"
#include "chips/hdd.h"
#include "core/freeze.h"

// Fallback names for drive_name, used when the stored path of a drive is empty. DriveAB replaces
// one of them after add_drive has returned 1.
std::string name1 = "disk1.st", name2 = "disk2.st";
int32_t driveH = 1;
int32_t sMenubarHidden = 0;
uint8_t gWeHaveInternetConfig = 0;

namespace {

using plat::MenuItemSpec;
using plat::MenuSpec;

// Ids and item numbers are the commands'; a number the table skips is a separator.
const std::vector<MenuSpec> table = {
    {MENU_APP, "Vintarium", true, {{ITEM_ABOUT, "About Vintarium...", 0, false, 0}}},
    {MENU_EMULATION,
     "Emulation",
     true,
     {{ITEM_CHANGE_TOS, "Change TOS...", 't', false, 0},
      {ITEM_RESET, "Reset", 'r', false, 0},
      {ITEM_RESET_CLEAR, "Reset and Clear Memory", 0, false, 0},
      {ITEM_FROZEN_MENU, "Frozen States", 0, false, MENU_FROZEN},
      {ITEM_PAUSE, "Pause", 'p', true, 0},
      {ITEM_JOYKEYS_MENU, "Joystick Keys", 0, false, MENU_JOYKEYS},
      {ITEM_MIDI_MENU, "MIDI", 0, false, MENU_MIDI},
      {ITEM_WEB_MENU, "On the Web", 0, false, MENU_WEB},
      {ITEM_QUIT, "Quit Vintarium", 'q', false, 0}}},
    {MENU_OPTIONS,
     "Options",
     true,
     {{ITEM_MONO, "Switch to Monochrome", 'm', false, 0},
      {ITEM_DOUBLE, "Double Size", 'd', true, 0},
      {ITEM_WINDOW, "In a Window", 'f', true, 0},
      {ITEM_FPS, "Show Frames per Second", 0, true, 0},
      {ITEM_AUTOGRAB, "Capture the Mouse at Once", 0, true, 0},
      {ITEM_STMOUSE, "Enable ST mouse driver", 0, true, 0},
      {ITEM_SOUND, "Sound", 's', true, 0},
      {ITEM_SPEED, "Normal Speed", 'n', true, 0},
      {ITEM_OPTIONS, "Options...", ',', false, 0},
      {ITEM_PRINT, "Print the Screen", 0, false, 0}}},
    {MENU_DISKS,
     "Disks",
     true,
     {{ITEM_DRIVE_A, "Insert Disk in Drive A:", '1', false, 0},
      {ITEM_DRIVE_B, "Insert Disk in Drive B:", '2', false, 0},
      {ITEM_WRITE_PROTECT, "Write Protection", 'w', true, 0},
      {ITEM_TWO_DRIVES, "Two Floppy Drives", 0, true, 0},
      {ITEM_NEW_HD, "New Hard-Disk Image...", 0, false, 0},
      {ITEM_HARD_DISK, "Hard Disk", 0, true, 0}}},
    {MENU_WEB,
     "On the Web",
     false,
     {{ITEM_HOME_PAGE, "Vintarium Home Page", 0, false, 0}, {ITEM_MAIL, "Mail the Author", 0, false, 0}}},
    {MENU_MIDI,
     "MIDI",
     false,
     {{ITEM_MIDI_OFF, "MIDI Off", 0, true, 0},
      {ITEM_MIDI_QT, "QuickTime MIDI", 0, true, 0},
      {ITEM_MIDI_OMS, "OMS MIDI", 0, true, 0},
      {ITEM_OMS_INPUT, "OMS Input...", 0, false, 0},
      {ITEM_OMS_OUTPUT, "OMS Output...", 0, false, 0},
      {ITEM_NOTES_OFF, "All Notes Off", 0, false, 0}}},
    {MENU_JOYKEYS,
     "Joystick Keys",
     false,
     {{ITEM_JOYKEYS_1, "Option, J G H Y and Q ; K L O", 0, true, 0},
      {ITEM_JOYKEYS_2, "Option ; K L O and the Keypad", 0, true, 0},
      {ITEM_JOYKEYS_3, "Option ; K L O and Control with the Arrows", 0, true, 0}}},
    {MENU_FROZEN,
     "Frozen States",
     false,
     {{ITEM_SAVE_STATE, "Save State...", 0, false, 0}, {ITEM_RESTORE_STATE, "Restore State...", 0, false, 0}}},
};

void mark(int menu, int item, bool on) { plat::menu_set_mark(menu, item, on); }
void enable(int menu, int item, bool on) { plat::menu_set_enabled(menu, item, on); }

// Does nothing while sound is 0, so a menu command never touches a sound output that is off.
void pause_audio(bool on) {
    if (sound) PauseSound(on ? 1 : 0);
}

std::string cut63(const std::string& s) { return s.substr(0, 63); }

// After change() agrees, the file dialog comes back after each refused file until an image loads
// or the user cancels. Only a successful load resets the memory and the processor; tosnum and
// DrawStatus run on every path, cancel included.
void change_tos() {
    if (change()) {
        for (;;) {
            file_reply reply;
            if (!NavStandardGetFile(reply, 1)) break;
            if (load_tosstart(reply.path) == 1) {
                ramreset();
                m68k_reset();
                break;
            }
            ParamAString("This file is not a TOS image that Vintarium can load (TOS 1.0, 1.2, 1.4, 1.62, 2.05, "
                         "2.06 or EmuTOS): " +
                         file_name_63(reply.path) + ": " + tos_refusal + ".");
            DisplayError(130);
        }
    }
    tosnum();
    DrawStatus();
}

// Clearing pause1 ends the pause. When pausing, the flag is set last, after this function's
// DrawStatus; HandleMenu draws the status again once the command returns, by then with pause1 at
// 1.
void toggle_pause() {
    if (pause1) {
        pause1 = 0;
        mark(MENU_EMULATION, ITEM_PAUSE, false);
        DrawStatus();
    } else {
        mark(MENU_EMULATION, ITEM_PAUSE, true);
        DrawStatus();
        pause1 = 1; // the pause loop starts at the frame end
    }
}

// The item's text names the mode the next choice leads to, not the current one. With vmode 0 or 1
// the shifter is set up with 2 and the text becomes "Switch to Color"; with a higher vmode it gets
// 0 and the text turns back. While fixvdi is set the command has no effect.
void colour_or_mono() {
    if (fixvdi) return;
    if (vmode <= 1) {
        init_shifter(2);
        m68k_reset();
        plat::menu_set_text(MENU_OPTIONS, ITEM_MONO, "Switch to Color");
    } else {
        m68k_reset();
        init_shifter(0);
        plat::menu_set_text(MENU_OPTIONS, ITEM_MONO, "Switch to Monochrome");
    }
}

// The menu bar goes away with full screen and returns with the window; sMenubarHidden is tested
// first so that a bar already in the right state is left alone. The mark of "In a Window" is the
// inverse of fullscreen and is written by update_menu when the command is over.
void full_screen() {
    if (!fullscreen) {
        fullscreen = 1;
        if (!sMenubarHidden) HideMenubar();
    } else {
        fullscreen = 0;
        if (sMenubarHidden) ShowMenubar();
    }
    updatevideo = 1;
    open_screen();
}


// The mark stands for normal speed, so it is on when maxspeed is 0. From 0 the command sets
// maxspeed to 1, takes the mark away and calls MuteSound(1); the next choice undoes all three.
void speed() {
    maxspeed = maxspeed == 1 ? 0 : 1;
    mark(MENU_OPTIONS, ITEM_SPEED, maxspeed == 0);
    MuteSound(maxspeed);
}

// Where the new image lies and how it becomes a drive.
std::string new_image_notice() {
    const std::filesystem::path file = app_file(HDD_NEW_IMAGE);
    return "It is \"" + file.filename().string() + "\" in " + file.parent_path().string() +
           ". To use it, rename it to HDD-C.dmg (drive C) or HDD-D.dmg (drive D), then choose Reset in the "
           "Emulation menu.";
}

// The test on tos and emutos matches the one by which update_menu enables the item, so the two
// must change together. Past it, change() must agree before EnableHD flips, because the switch
// resets the processor and the memory.
void hard_disk() {
    if (tos <= 13 && !emutos) {
        FatalError2(13, 1);
        return;
    }
    if (!change()) return;
    EnableHD = !EnableHD;
    mark(MENU_DISKS, ITEM_HARD_DISK, EnableHD != 0);
    if (EnableHD) reopen_hdd(); // an image put there since the start serves from this reset on
    m68k_reset();
    ramreset();
}

// Both failures of InternetConfig_LaunchURL, -674 and -1, end in the same message.
void web_link(const char* uri) {
    if (InternetConfig_LaunchURL(uri) != 0) FatalError2(10, 1);
}

// The three items act as a radio group whose item number is stored directly as joytype, hence the
// range check. init_joy runs after joytype has its new value.
void joystick_keys(int n) {
    if (n < ITEM_JOYKEYS_1 || n > ITEM_JOYKEYS_3) return;
    for (int i = ITEM_JOYKEYS_1; i <= ITEM_JOYKEYS_3; i++) mark(MENU_JOYKEYS, i, false);
    joytype = n;
    init_joy();
    mark(MENU_JOYKEYS, n, true);
}

void frozen_state(int item) {
    file_reply reply;
    if (item == ITEM_SAVE_STATE && NavStandardPutFile(2, "Frozen State", reply)) freeze(reply.path);
    if (item == ITEM_RESTORE_STATE && NavStandardGetFile(reply, 3)) unfreeze(reply.path);
}

// The two calls after the switch run for every item, even when a dialog was cancelled: drives may
// have been filled or emptied and WPD may have changed, and the drive texts depend on drive_bits.
void disk_command(int item) {
    switch (item) {
    case ITEM_DRIVE_A:
    case ITEM_DRIVE_B:
        // The item numbers 1 and 2 are also the values by which DriveAB tells drive A from drive
        // B, so renumbering these items would break it.
        driveH = item;
        DriveAB();
        break;
    case ITEM_WRITE_PROTECT:
        WPD = WPD == 64 ? 0 : 64;
        mark(MENU_DISKS, ITEM_WRITE_PROTECT, WPD == 64);
        break;
    case ITEM_NEW_HD:
        switch (create_hd()) {
        case 1: FatalError2(11, 0, new_image_notice()); break;
        case 0: FatalError2(12, 1); break;
        default: break; // the user kept the existing image
        }
        break;
    case ITEM_HARD_DISK: hard_disk(); break;
    default: break;
    }
    apply_write_protect();
    AdjustDiskMenu_();
}

// No marks are set here: update_menu reads the routing back afterwards, so the menu shows what was
// really selected even if a driver did not switch.
void midi_command(int item) {
    switch (item) {
    case ITEM_MIDI_OFF: do_MIDI_off(); break;
    case ITEM_MIDI_QT: do_MIDI_QT_on(); break;
    case ITEM_MIDI_OMS: do_MIDI_OMS_on(); break;
    case ITEM_OMS_INPUT: do_MIDI_OMS_input(); break;
    case ITEM_OMS_OUTPUT: do_MIDI_OMS_output(); break;
    case ITEM_NOTES_OFF: do_MIDI_AllNotesOff(); break;
    default: break;
    }
}

void options_command(int item) {
    switch (item) {
    case ITEM_MONO: colour_or_mono(); break;
    case ITEM_DOUBLE:
        // expand changes before open_screen so that the screen is reopened with the new setting.
        expand = !expand;
        mark(MENU_OPTIONS, ITEM_DOUBLE, expand != 0);
        open_screen();
        break;
    case ITEM_WINDOW: full_screen(); break;
    case ITEM_FPS:
        showFPS = showFPS == 1 ? 0 : 1;
        mark(MENU_OPTIONS, ITEM_FPS, showFPS == 1);
        break;
    case ITEM_AUTOGRAB:
        autograb = autograb == 1 ? 0 : 1;
        mark(MENU_OPTIONS, ITEM_AUTOGRAB, autograb == 1);
        break;
    case ITEM_STMOUSE:
        stmouse = stmouse == 1 ? 0 : 1;
        mark(MENU_OPTIONS, ITEM_STMOUSE, stmouse == 1);
        break;
    case ITEM_SOUND: mark(MENU_OPTIONS, ITEM_SOUND, toggle_sound() != 0); break;
    case ITEM_SPEED: speed(); break;
    case ITEM_OPTIONS: optionswin(); break;
    default: break;
    }
}

void emulation_command(int item) {
    switch (item) {
    case ITEM_CHANGE_TOS: change_tos(); break;
    case ITEM_RESET:
        // A plain reset keeps the ST's memory unless fixscreen is set; "Reset and Clear Memory"
        // calls ramreset in any case. Both reopen the hard-disk images before the processor
        // restarts, which is how an image renamed as new_image_notice describes gets picked up.
        if (resetst()) {
            reopen_hdd();
            if (fixscreen) ramreset();
            m68k_reset();
        }
        break;
    case ITEM_RESET_CLEAR:
        if (resetst()) {
            reopen_hdd();
            ramreset();
            m68k_reset();
        }
        break;
    case ITEM_PAUSE: toggle_pause(); break;
    // The desktop has no application menu with a quit item of its own: this one quits.
    case ITEM_QUIT: askzoomquit(); break;
    default: break;
    }
}

} // namespace

const std::vector<MenuSpec>& menu_table() { return table; }

// The bar must be built before anything can be marked on it, and the settings must already be
// loaded. The marks for joytype, autograb and stmouse are set here and then by their own commands;
// update_menu does not refresh them, so code that changes these settings elsewhere has to mark the
// items itself.
void MenuBarInit_() {
    plat::menu_bar_build(table);
    mark(MENU_JOYKEYS, joytype, true);
    plat::menu_set_text(MENU_OPTIONS, ITEM_STMOUSE, "Enable ST mouse driver");
    mark(MENU_OPTIONS, ITEM_AUTOGRAB, autograb == 1);
    mark(MENU_OPTIONS, ITEM_STMOUSE, stmouse == 1);
    enable(MENU_DISKS, ITEM_TWO_DRIVES, false);
    enable(MENU_EMULATION, ITEM_FROZEN_MENU, true);
    update_menu();
}

// Rewrites the menu from the current settings and can be called at any time after the bar is
// built. The pause mark belongs to toggle_pause and the drive texts to AdjustDiskMenu_.
void update_menu() {
    mark(MENU_OPTIONS, ITEM_WINDOW, fullscreen != 1);
    plat::menu_set_text(MENU_OPTIONS, ITEM_MONO, vmode > 1 ? "Switch to Color" : "Switch to Monochrome");
    mark(MENU_OPTIONS, ITEM_DOUBLE, expand != 0);
    mark(MENU_DISKS, ITEM_WRITE_PROTECT, WPD != 0);
    mark(MENU_DISKS, ITEM_HARD_DISK, EnableHD != 0);
    enable(MENU_DISKS, ITEM_HARD_DISK, hard_disk_available && (tos > 13 || emutos));
    enable(MENU_DISKS, ITEM_NEW_HD, hard_disk_available != 0);
    mark(MENU_DISKS, ITEM_TWO_DRIVES, true);
    mark(MENU_OPTIONS, ITEM_SOUND, nsound != 0);
    mark(MENU_OPTIONS, ITEM_SPEED, maxspeed == 0);
    mark(MENU_OPTIONS, ITEM_FPS, showFPS == 1);
    enable(MENU_OPTIONS, ITEM_PRINT, false);
    const int routing = gRouting();
    // Routing values 0, 1 and 2 correspond to items 1, 2 and 3: routing 2 marks ITEM_MIDI_OMS,
    // since 3 - 1 = 2. This relies on the three items being numbered consecutively in this order.
    for (int i = ITEM_MIDI_OFF; i <= ITEM_MIDI_OMS; i++) mark(MENU_MIDI, i, routing == i - ITEM_MIDI_OFF);
    enable(MENU_MIDI, ITEM_OMS_INPUT, routing == 2);
    enable(MENU_MIDI, ITEM_OMS_OUTPUT, routing == 2);
    enable(MENU_MIDI, ITEM_MIDI_QT, gQuick() != 0);
    enable(MENU_MIDI, ITEM_MIDI_OMS, gOMS_available != 0);
    enable(MENU_FROZEN, ITEM_SAVE_STATE, frozen_states_available != 0);
    enable(MENU_FROZEN, ITEM_RESTORE_STATE, frozen_states_available != 0);
}

void HandleMenu(uint32_t chosen) {
    // The inverse of menu_command: 0x00810007 gives menu 129 (Emulation) and item 7 (Pause).
    const int id = int(chosen >> 16), item = int(chosen & 0xFFFF);
    ShowCursorAbsolute();
    pause_audio(true);
    switch (id) {
    case MENU_APP:
        if (item == ITEM_ABOUT) DoAbout();
        break;
    case MENU_EMULATION: emulation_command(item); break;
    case MENU_OPTIONS: options_command(item); break;
    case MENU_DISKS: disk_command(item); break;
    case MENU_WEB:
        if (item == ITEM_HOME_PAGE) web_link(HOME_PAGE_URI);
        if (item == ITEM_MAIL) web_link(MAIL_URI);
        break;
    case MENU_MIDI: midi_command(item); break;
    case MENU_JOYKEYS: joystick_keys(item); break;
    case MENU_FROZEN:
        if (frozen_states_available) frozen_state(item);
        break;
    default: break;
    }
    // An id of 0 means that no command was chosen; the status is still redrawn and the sound
    // resumed, as the steps above have already paused it.
    if (id != 0) update_menu();
    DrawStatus();
    // sound is read again instead of remembered from the start, because the command itself may
    // have switched it.
    if (sound) PauseSound(0);
}

// Looks a character up in the compiled-in table, submenus included, and returns the first enabled
// match. Keys in the table are lower case, so 'P' is folded to 'p' and gives 0x00810007. The range
// check also keeps std::tolower within the arguments it is defined for. Items with key 0 have no
// equivalent, and a disabled item's key yields 0.
uint32_t MenuKey(int chr) {
    if (chr <= 0 || chr > 127) return 0;
    const int c = std::tolower(chr);
    for (const MenuSpec& m : table)
        for (const MenuItemSpec& i : m.items)
            if (i.key && i.key == c && plat::menu_enabled(m.id, i.item)) return menu_command(m.id, i.item);
    return 0;
}

// The name of the image in a drive, from its stored path: a frozen state's restore changes the
// drives without the menu commands.
std::string drive_name(int d) {
    // The stored path starts with a length byte and the text follows from the second byte, so the
    // length is passed explicitly. A 7 followed by "/a/b.st" gives "b.st".
    const uint8_t* held = d == 0 ? diskapath : diskbpath;
    if (held[0] == 0) return d == 0 ? name1 : name2; // a path too long to store
    return file_name_63(std::string(reinterpret_cast<const char*>(held + 1), held[0]));
}

// Bit 0 of drive_bits stands for drive A and bit 1 for drive B. The whole text is cut to 63
// characters, so after the 9 of "Eject A: " at most 54 remain for the name.
void AdjustDiskMenu_() {
    plat::menu_set_text(MENU_DISKS, ITEM_DRIVE_A,
                        (drive_bits & 1) ? cut63("Eject A: " + drive_name(0)) : "Insert Disk in Drive A:");
    plat::menu_set_text(MENU_DISKS, ITEM_DRIVE_B,
                        (drive_bits & 2) ? cut63("Eject B: " + drive_name(1)) : "Insert Disk in Drive B:");
}

std::string file_name_63(const std::string& path) { return cut63(std::filesystem::path(path).filename().string()); }

// One command both ejects and inserts: a drive whose bit is set is emptied, an empty one gets the
// file dialog. driveH must be set beforehand, and any value but 2 means drive A. The caller
// refreshes the menu texts afterwards.
void DriveAB() {
    const char letter = driveH == 2 ? 'B' : 'A';
    if (drive_bits & (1 << (driveH == 2 ? 1 : 0))) {
        rem_drive(letter);
        return;
    }
    file_reply reply;
    if (!NavStandardGetFile(reply, 3)) return;
    if (add_drive(letter, reply.path) == 1) (letter == 'A' ? name1 : name2) = file_name_63(reply.path);
}

// Passing 0 also makes the event pump serve redraws only, so each such call needs a later one with
// a nonzero value, or the pump stays restricted and both drive items stay disabled.
void disk_menu_enable_drives(int32_t on) {
    enable(MENU_DISKS, ITEM_DRIVE_A, on != 0);
    enable(MENU_DISKS, ITEM_DRIVE_B, on != 0);
    events_redraw_only = on == 0;
}

// The desktop's URI launcher needs no start-up; the flag records that it may be used.
void InternetConfig_Init() { gWeHaveInternetConfig = 1; }
void InternetConfig_Shutdown() { gWeHaveInternetConfig = 0; }

// Returns 0 when the desktop accepted the address, -1 when it did not, and -674 with a beep while
// the flag is clear, as it is after InternetConfig_Shutdown.
int16_t InternetConfig_LaunchURL(const std::string& uri) {
    if (!gWeHaveInternetConfig) {
        plat::beep();
        return -674;
    }
    return plat::open_uri(uri) ? 0 : -1;
}

// The flag records what the platform was last told; full_screen and MenuBarVisible rely on it, so
// the bar should be hidden and shown through this pair rather than by plat::menu_bar_show
// directly.
void HideMenubar() {
    plat::menu_bar_show(false);
    sMenubarHidden = 1;
}

void ShowMenubar() {
    plat::menu_bar_show(true);
    sMenubarHidden = 0;
}

int32_t MenuBarVisible() { return sMenubarHidden == 0 ? 1 : 0; }
