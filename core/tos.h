// TOS ROM and cartridge images.
#pragma once
#include <cstdint>
#include <string>

extern int32_t tos; // 10, 12, 14, 16 (1.62), 25, 26; 0 while none is loaded
extern int32_t emutos; // 1 for an EmuTOS image presenting itself as 1.2
extern std::string tospath; // path of the last image that loaded ("nothing" at first)
extern int32_t cartconfig; // 0 nothing, 1 hard-disk driver, 2 other cartridge

// Loads and maps a TOS image of 192 or 256 KB; 1 when accepted. On refusal the loaded ROM stays
// as it was, a line names the file, and `tos_refusal` holds the reason.
extern std::string tos_refusal;
int32_t load_tosstart(const std::string& path);
void tosnum();
// Loads "cart.img" from the application folder into the cartridge area; 1 when found and read.
// Without one the built-in hard-disk driver is loaded (and 0 returned).
int32_t load_cartstart();
// The start-up search: preferences path, then "tos.img" next to the application (saying that the
// remembered image could not be used), then the user.
void tos_search();

// Byte sums that identify the two builds of the hard-disk driver image; [1] is the built-in one.
extern uint32_t hdd_driver_sums[2];
