// Host services that the emulated machine calls, declared on the machine side and defined in
// host/.
#pragma once
#include <filesystem>
#include <string>

// Debugger: the application folder's files (the "frozen" state) and the whole-screen redraw.
std::filesystem::path app_file(const std::string& name);
void Screen_Draw();
