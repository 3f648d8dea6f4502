// The preferences file that keeps the settings (core/settings.h).
#pragma once
#include <cstdint>
#include <filesystem>

#include "core/settings.h"

// `render` (saved at offset 16) is the Shifter's; `tospath` (offset 300) is core/tos.h's.

constexpr uint32_t PREFS_SIZE = 3372;
constexpr const char* PREFS_FILE_NAME = "Vintarium 1.5 Prefs";

// The persistent record, byte for byte as stored in the file (32-bit fields little-endian).
struct prefs_record {
    uint8_t bytes[PREFS_SIZE] = {};
    int32_t get(uint32_t off) const;
    void put(uint32_t off, int32_t v);
};
extern prefs_record thePrefs;

void ReadInPrefs();
int32_t WriteOutPrefs();
int32_t SavePrefs(const prefs_record& rec); // 1 written and in place, 0 failed (a line is printed)
// SavePrefs into the folder `dir`; an empty `dir` (no preferences folder) saves nothing and says so.
int32_t save_prefs_in(const std::filesystem::path& dir, const prefs_record& rec);
int32_t LoadPrefs(prefs_record& rec); // 1 read (the file stays; a short one too), 0 absent or empty
void defpref(); // the defaults into the settings
void dopref(); // the settings into thePrefs, without saving
void rpref(); // thePrefs into the settings (out-of-range fields: defaults)
std::filesystem::path prefs_path(); // <config dir>/Vintarium 1.5 Prefs; empty without a config dir
