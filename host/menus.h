// The menu bar and its commands: one compiled-in table of menus and items, the marks, texts and
// enablement kept in step with the settings, and every command (menu id << 16 | item).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"
#include "host/platform/platform.h"

constexpr uint32_t menu_command(int menu, int item) { return uint32_t(menu) << 16 | uint32_t(item); }

// Drive names shown in the disk menu (at most 63 characters).
extern std::string name1, name2;
extern int32_t driveH;           // the disk item being handled: 1 for A, 2 for B
extern int32_t sMenubarHidden;
extern uint8_t gWeHaveInternetConfig;

// Addresses of the two web-link commands.
constexpr const char* HOME_PAGE_URI = "https://vintarium.example.org/";
constexpr const char* MAIL_URI = "mailto:vintarium@example.org?subject=Vintarium";

const std::vector<plat::MenuSpec>& menu_table();
void MenuBarInit_();
void HandleMenu(uint32_t command);
void AdjustDiskMenu_();
void DriveAB();
// The command of a menu key equivalent (the character, any case), 0 when no item has it.
uint32_t MenuKey(int chr);
void InternetConfig_Shutdown();
int16_t InternetConfig_LaunchURL(const std::string& uri);
void HideMenubar();
void ShowMenubar();
int32_t MenuBarVisible();
