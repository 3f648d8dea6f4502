// Start-up and shut-down of the machine, and the peripheral reset.
#pragma once
#include <cstdint>

void custom_init(); // the start-up sequence, once, from main
// "disk1.st" and "disk2.st" of the application folder into drives A and B, when they are there.
void insert_default_disks();
void customreset(); // resets the chips a machine reset reaches (MFP, ACIA, Shifter, sound)
void emu_quit(); // asks the main loop to end
int intlev(); // returns InterruptNo and sets it to -1; nothing calls it
extern int32_t InterruptNo;
