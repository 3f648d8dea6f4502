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
#include "host/freeze.h"

std::string name1 = "disk1.st", name2 = "disk2.st";
int32_t driveH = 1;
int32_t sMenubarHidden = 0;
uint8_t gWeHaveInternetConfig = 0;

namespace {

using plat::MenuItemSpec;
using plat::MenuSpec;

// Ids and item numbers are the commands'; a number the table skips is a separator.
const std::vector<MenuSpec> table = {
    {128, "Vintarium", true, {{1, "About Vintarium...", 0, false, 0}}},
    {129,
     "Emulation",
     true,
     {{1, "Change TOS...", 't', false, 0},
      {3, "Reset", 'r', false, 0},
      {4, "Reset and Clear Memory", 0, false, 0},
      {5, "Frozen States", 0, false, 138},
      {7, "Pause", 'p', true, 0},
      {9, "Joystick Keys", 0, false, 137},
      {10, "MIDI", 0, false, 135},
      {11, "On the Web", 0, false, 134},
      {14, "Quit Vintarium", 'q', false, 0}}},
    {131,
     "Options",
     true,
     {{1, "Switch to Monochrome", 'm', false, 0},
      {2, "Double Size", 'd', true, 0},
      {4, "In a Window", 'f', true, 0},
      {5, "Show Frames per Second", 0, true, 0},
      {7, "Capture the Mouse at Once", 0, true, 0},
      {8, "Enable ST mouse driver", 0, true, 0},
      {10, "Sound", 's', true, 0},
      {12, "Normal Speed", 'n', true, 0},
      {14, "Options...", ',', false, 0},
      {16, "Print the Screen", 0, false, 0}}},
    {132,
     "Disks",
     true,
     {{1, "Insert Disk in Drive A:", '1', false, 0},
      {2, "Insert Disk in Drive B:", '2', false, 0},
      {4, "Write Protection", 'w', true, 0},
      {5, "Two Floppy Drives", 0, true, 0},
      {6, "New Hard-Disk Image...", 0, false, 0},
      {7, "Hard Disk", 0, true, 0}}},
    {134, "On the Web", false, {{1, "Vintarium Home Page", 0, false, 0}, {2, "Mail the Author", 0, false, 0}}},
    {135,
     "MIDI",
     false,
     {{1, "MIDI Off", 0, true, 0},
      {2, "QuickTime MIDI", 0, true, 0},
      {3, "OMS MIDI", 0, true, 0},
      {5, "OMS Input...", 0, false, 0},
      {6, "OMS Output...", 0, false, 0},
      {8, "All Notes Off", 0, false, 0}}},
    {137,
     "Joystick Keys",
     false,
     {{1, "Option, J G H Y and Q ; K L O", 0, true, 0},
      {2, "Option ; K L O and the Keypad", 0, true, 0},
      {3, "Option ; K L O and Control with the Arrows", 0, true, 0}}},
    {138, "Frozen States", false, {{1, "Save State...", 0, false, 0}, {2, "Restore State...", 0, false, 0}}},
};

void mark(int menu, int item, bool on) { plat::menu_set_mark(menu, item, on); }
void enable(int menu, int item, bool on) { plat::menu_set_enabled(menu, item, on); }

void pause_audio(bool on) {
    if (sound) PauseSound(on ? 1 : 0);
}

std::string cut63(const std::string& s) { return s.substr(0, 63); }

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
                         "2.06 or EmuTOS).");
            DisplayError(130);
        }
    }
    tosnum();
    DrawStatus();
}

void toggle_pause() {
    if (pause1) {
        pause1 = 0;
        mark(129, 7, false);
        DrawStatus();
    } else {
        mark(129, 7, true);
        DrawStatus();
        pause1 = 1; // the pause loop starts at the frame end
    }
}

void colour_or_mono() {
    if (fixvdi) return;
    if (vmode <= 1) {
        init_shifter(2);
        m68k_reset();
        plat::menu_set_text(131, 1, "Switch to Color");
    } else {
        m68k_reset();
        init_shifter(0);
        plat::menu_set_text(131, 1, "Switch to Monochrome");
    }
}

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


void speed() {
    maxspeed = maxspeed == 1 ? 0 : 1;
    mark(131, 12, maxspeed == 0);
    MuteSound(maxspeed);
}

void hard_disk() {
    if (tos <= 13 && !emutos) {
        FatalError2(13, 1);
        return;
    }
    if (!change()) return;
    EnableHD = !EnableHD;
    mark(132, 7, EnableHD != 0);
    m68k_reset();
    ramreset();
}

void web_link(const char* uri) {
    if (InternetConfig_LaunchURL(uri) != 0) FatalError2(10, 1);
}

void joystick_keys(int n) {
    if (n < 1 || n > 3) return;
    for (int i = 1; i <= 3; i++) mark(137, i, false);
    joytype = n;
    init_joy();
    mark(137, n, true);
}

void frozen_state(int item) {
    file_reply reply;
    if (item == 1 && NavStandardPutFile(2, "Frozen State", reply)) freeze(reply.path);
    if (item == 2 && NavStandardGetFile(reply, 3)) unfreeze(reply.path);
}

void disk_command(int item) {
    switch (item) {
    case 1:
    case 2:
        driveH = item;
        DriveAB();
        break;
    case 4:
        WPD = WPD == 64 ? 0 : 64;
        mark(132, 4, WPD == 64);
        break;
    case 6:
        if (create_hd()) FatalError2(11, 0);
        else FatalError2(12, 1);
        break;
    case 7: hard_disk(); break;
    default: break;
    }
    apply_write_protect();
    AdjustDiskMenu_();
}

void midi_command(int item) {
    switch (item) {
    case 1: do_MIDI_off(); break;
    case 2: do_MIDI_QT_on(); break;
    case 3: do_MIDI_OMS_on(); break;
    case 5: do_MIDI_OMS_input(); break;
    case 6: do_MIDI_OMS_output(); break;
    case 8: do_MIDI_AllNotesOff(); break;
    default: break;
    }
}

void options_command(int item) {
    switch (item) {
    case 1: colour_or_mono(); break;
    case 2:
        expand = !expand;
        mark(131, 2, expand != 0);
        open_screen();
        break;
    case 4: full_screen(); break;
    case 5:
        showFPS = showFPS == 1 ? 0 : 1;
        mark(131, 5, showFPS == 1);
        break;
    case 7:
        autograb = autograb == 1 ? 0 : 1;
        mark(131, 7, autograb == 1);
        break;
    case 8:
        stmouse = stmouse == 1 ? 0 : 1;
        mark(131, 8, stmouse == 1);
        break;
    case 10: mark(131, 10, toggle_sound() != 0); break;
    case 12: speed(); break;
    case 14: optionswin(); break;
    default: break;
    }
}

void emulation_command(int item) {
    switch (item) {
    case 1: change_tos(); break;
    case 3:
        if (resetst()) {
            if (fixscreen) ramreset();
            m68k_reset();
        }
        break;
    case 4:
        if (resetst()) {
            ramreset();
            m68k_reset();
        }
        break;
    case 7: toggle_pause(); break;
    // The desktop has no application menu with a quit item of its own: this one quits.
    case 14: askzoomquit(); break;
    default: break;
    }
}

} // namespace

const std::vector<MenuSpec>& menu_table() { return table; }

void MenuBarInit_() {
    plat::menu_bar_build(table);
    mark(137, joytype, true);
    plat::menu_set_text(131, 8, "Enable ST mouse driver");
    mark(131, 7, autograb == 1);
    mark(131, 8, stmouse == 1);
    enable(132, 5, false);
    enable(129, 5, true);
    update_menu();
}

void update_menu() {
    mark(131, 4, fullscreen != 1);
    plat::menu_set_text(131, 1, vmode > 1 ? "Switch to Color" : "Switch to Monochrome");
    mark(131, 2, expand != 0);
    mark(132, 4, WPD != 0);
    mark(132, 7, EnableHD != 0);
    enable(132, 7, hard_disk_available && (tos > 13 || emutos));
    enable(132, 6, hard_disk_available != 0);
    mark(132, 5, true);
    mark(131, 10, nsound != 0);
    mark(131, 12, maxspeed == 0);
    mark(131, 5, showFPS == 1);
    enable(131, 16, false);
    const int routing = gRouting();
    for (int i = 1; i <= 3; i++) mark(135, i, routing == i - 1);
    enable(135, 5, routing == 2);
    enable(135, 6, routing == 2);
    enable(135, 2, gQuick() != 0);
    enable(135, 3, gOMS_available != 0);
    enable(138, 1, frozen_states_available != 0);
    enable(138, 2, frozen_states_available != 0);
}

void HandleMenu(uint32_t command) {
    const int id = int(command >> 16), item = int(command & 0xFFFF);
    ShowCursorAbsolute();
    pause_audio(true);
    switch (id) {
    case 128:
        if (item == 1) DoAbout();
        break;
    case 129: emulation_command(item); break;
    case 131: options_command(item); break;
    case 132: disk_command(item); break;
    case 134:
        if (item == 1) web_link(HOME_PAGE_URI);
        if (item == 2) web_link(MAIL_URI);
        break;
    case 135: midi_command(item); break;
    case 137: joystick_keys(item); break;
    case 138:
        if (frozen_states_available) frozen_state(item);
        break;
    default: break;
    }
    if (id != 0) update_menu();
    DrawStatus();
    if (sound) PauseSound(0);
}

uint32_t MenuKey(int chr) {
    if (chr <= 0 || chr > 127) return 0;
    const int c = std::tolower(chr);
    for (const MenuSpec& m : table)
        for (const MenuItemSpec& i : m.items)
            if (i.key && i.key == c && plat::menu_enabled(m.id, i.item)) return menu_command(m.id, i.item);
    return 0;
}

void AdjustDiskMenu_() {
    plat::menu_set_text(132, 1, (drive_bits & 1) ? cut63("Eject A: " + name1) : "Insert Disk in Drive A:");
    plat::menu_set_text(132, 2, (drive_bits & 2) ? cut63("Eject B: " + name2) : "Insert Disk in Drive B:");
}

void DriveAB() {
    const char letter = driveH == 2 ? 'B' : 'A';
    if (drive_bits & (1 << (driveH == 2 ? 1 : 0))) {
        rem_drive(letter);
        return;
    }
    file_reply reply;
    if (!NavStandardGetFile(reply, 3)) return;
    if (add_drive(letter, reply.path) == 1)
        (letter == 'A' ? name1 : name2) = cut63(std::filesystem::path(reply.path).filename().string());
}

void disk_menu_enable_drives(int32_t on) {
    enable(132, 1, on != 0);
    enable(132, 2, on != 0);
    events_redraw_only = on == 0;
}

// The desktop's URI launcher needs no start-up; the flag records that it may be used.
void InternetConfig_Init() { gWeHaveInternetConfig = 1; }
void InternetConfig_Shutdown() { gWeHaveInternetConfig = 0; }

int16_t InternetConfig_LaunchURL(const std::string& uri) {
    if (!gWeHaveInternetConfig) {
        plat::beep();
        return -674;
    }
    return plat::open_uri(uri) ? 0 : -1;
}

void HideMenubar() {
    plat::menu_bar_show(false);
    sMenubarHidden = 1;
}

void ShowMenubar() {
    plat::menu_bar_show(true);
    sMenubarHidden = 0;
}

int32_t MenuBarVisible() { return sMenubarHidden == 0 ? 1 : 0; }
