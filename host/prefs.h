// Settings of the emulator (plain globals) and the preferences file that keeps them.
#pragma once
#include <cstdint>
#include <filesystem>

// Settings, with their defaults when no preferences file exists.
extern int32_t autograb;               // 0: capture the mouse without a first click
extern int32_t expand;                 // 0: low resolution at double size
extern int32_t Fastvideo;              // 0: video counter follows the raster line only
extern int32_t Version;                // 1: stored only
extern int32_t showFPS;                // 1
extern int32_t vmode;                  // 0 low, 1 medium, 2 monochrome
extern int32_t Blitter;                // 0: a Blitter is present
extern int32_t WPD;                    // 0 or 64: write protection for inserted floppy images
extern int32_t joytype;                // 1..3: host keys acting as joysticks
extern int32_t nsound;                 // 0: sound wanted
extern int32_t sound;                  // follows nsound
extern int32_t maxspeed;               // 0: run without frame pacing
extern int32_t EnableHD;               // 1: hard disk enabled
extern int32_t autosave;               // 1: autosave at quit, restore at start
extern int32_t printer;                // 1: a printer is present
extern int32_t cycles_per_instruction; // 8
extern int32_t slowfdc;                // 1: floppy completion 2000 cycles late
extern int32_t mem14mb;                // 0: 14 MB of ST RAM from the next start
extern int32_t betterbus;              // 1: bus errors for unanswered accesses
extern int32_t fixvdi;                 // 0: not saved
extern int32_t stmouse;                // 1: not saved
extern int32_t fullscreen;             // 0: not saved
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
int32_t LoadPrefs(prefs_record& rec);       // 1 read (the file stays; a short one too), 0 absent or empty
void defpref();                             // the defaults into the settings
void dopref();                              // the settings into thePrefs, without saving
void rpref();                               // thePrefs into the settings (out-of-range fields: defaults)
std::filesystem::path prefs_path();         // <config dir>/Vintarium 1.5 Prefs
