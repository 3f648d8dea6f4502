// The application folder, where the default disk, hard-disk, cartridge and TOS images, the
// automatic frozen state and the printer capture live.
#pragma once
#include <filesystem>
#include <string>

#include "core/host.h"

extern std::filesystem::path app_spec;

// Sets the application folder (from --app-dir, or the folder of the executable).
void set_app_dir(const std::filesystem::path& dir);
// app_file, a file in the application folder, is declared in core/host.h.
