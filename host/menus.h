// The menu bar and its commands: one compiled-in table of menus and items, the marks, texts and
// enablement kept in step with the settings, and every command (menu id << 16 | item).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"
#include "host/platform/platform.h"

// Menu ids of the bar and its submenus.
enum menu_id : int {
    MENU_APP = 128,
    MENU_EMULATION = 129,
    MENU_OPTIONS = 131,
    MENU_DISKS = 132,
    MENU_WEB = 134,
    MENU_MIDI = 135,
    MENU_JOYKEYS = 137,
    MENU_FROZEN = 138,
};
// Item numbers by menu; a number a menu skips is a separator.
enum app_item : int { ITEM_ABOUT = 1 };
enum emulation_item : int {
    ITEM_CHANGE_TOS = 1,
    ITEM_RESET = 3,
    ITEM_RESET_CLEAR = 4,
    ITEM_FROZEN_MENU = 5,
    ITEM_PAUSE = 7,
    ITEM_JOYKEYS_MENU = 9,
    ITEM_MIDI_MENU = 10,
    ITEM_WEB_MENU = 11,
    ITEM_QUIT = 14,
};
enum options_item : int {
    ITEM_MONO = 1,
    ITEM_DOUBLE = 2,
    ITEM_WINDOW = 4,
    ITEM_FPS = 5,
    ITEM_AUTOGRAB = 7,
    ITEM_STMOUSE = 8,
    ITEM_SOUND = 10,
    ITEM_SPEED = 12,
    ITEM_OPTIONS = 14,
    ITEM_PRINT = 16,
};
enum disks_item : int {
    ITEM_DRIVE_A = 1,
    ITEM_DRIVE_B = 2,
    ITEM_WRITE_PROTECT = 4,
    ITEM_TWO_DRIVES = 5,
    ITEM_NEW_HD = 6,
    ITEM_HARD_DISK = 7,
};
enum web_item : int { ITEM_HOME_PAGE = 1, ITEM_MAIL = 2 };
enum midi_item : int {
    ITEM_MIDI_OFF = 1,
    ITEM_MIDI_QT = 2,
    ITEM_MIDI_OMS = 3,
    ITEM_OMS_INPUT = 5,
    ITEM_OMS_OUTPUT = 6,
    ITEM_NOTES_OFF = 8,
};
enum joykeys_item : int { ITEM_JOYKEYS_1 = 1, ITEM_JOYKEYS_2 = 2, ITEM_JOYKEYS_3 = 3 }; // joytype's values
enum frozen_item : int { ITEM_SAVE_STATE = 1, ITEM_RESTORE_STATE = 2 };

constexpr uint32_t menu_command(int menu, int item) { return uint32_t(menu) << 16 | uint32_t(item); }

// Drive names shown in the disk menu (at most 63 characters).
extern std::string name1, name2;
// A file's name as the disk menu shows it: at most 63 characters.
std::string file_name_63(const std::string& path);
extern int32_t driveH; // the disk item being handled: 1 for A, 2 for B
extern int32_t sMenubarHidden;
extern uint8_t gWeHaveInternetConfig;

// Addresses of the two web-link commands.
constexpr const char* HOME_PAGE_URI = "https://vintarium.example.org/";
constexpr const char* MAIL_URI = "mailto:vintarium@example.org?subject=Vintarium";

const std::vector<plat::MenuSpec>& menu_table();
void MenuBarInit_();
void HandleMenu(uint32_t chosen);
void AdjustDiskMenu_();
void DriveAB();
// The command of a menu key equivalent (the character, any case), 0 when no item has it.
uint32_t MenuKey(int chr);
void InternetConfig_Shutdown();
int16_t InternetConfig_LaunchURL(const std::string& uri);
void HideMenubar();
void ShowMenubar();
int32_t MenuBarVisible();
