// The host functions and globals that the machine calls or sets, declared on the machine side.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// Status line: paints a drive light (unit 2 is the hard disk; kind 0 read, 1 write).
void light(uint32_t unit, int32_t kind);
// Alerts: the text of the next message alert; a confirmation from the message lists (1 for OK).
void ParamAString(const std::string& text);
int32_t FatalError(int32_t index, int32_t flag);
// Screen: reopens the window for the current mode (the 640x400 mode while fixscreen is set).
void open_screen();
// Application folder: a file in it.
std::filesystem::path app_file(const std::string& name);
// Mouse: absolute placement through the line-A variables is possible.
extern int32_t flagmouse;
