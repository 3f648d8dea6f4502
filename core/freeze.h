// Frozen-state files: the whole machine as module blocks written one after the other in a fixed
// order (info, shifter, acia, blitter, event, mfp, fdc, interface, midi, newmfp, psg, mmu,
// newcpu, memory, screen), little-endian, without headers or checksum.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// A complete file is FROZEN_BASE_SIZE + chipmem_size bytes (4,359,837 for 4 MB of RAM).
constexpr uint32_t FROZEN_BASE_SIZE = 165533;
constexpr uint32_t FROZEN_INTERFACE_OFFSET = 17461; // the interface block: an int32 0

// Writes the machine into a temporary file beside `path` and renames it over `path` once every
// write and the close succeeded; a failure says so and leaves an existing file as it was.
bool freeze(const std::string& path);
// Reads the whole file and checks every block before the machine is changed; a refused file
// gives one message and leaves the running machine exactly as it was.
bool unfreeze(const std::string& path);
extern int32_t frozen_states_available; // 1: the menus enable the freeze commands

// The state files of the application folder: the automatic one and the debugger's.
constexpr const char* AUTOSAVE_STATE_NAME = "Auto Saved State";
constexpr const char* DEBUGGER_STATE_NAME = "frozen";
// Whether the automatic state `path` is there to be restored. A name that is there but is no
// regular file (a dangling link, a FIFO, a device) is said in a line; a missing one is silent.
bool autosave_state_found(const std::filesystem::path& path);
// Removes the temporary files that a save killed before its end left beside the application
// folder's state files, with a line each; one that a running save still holds is left alone.
void remove_abandoned_state_files();

// The interface block (4 bytes, an int32 0; read into a scratch word).
int32_t freeze_interface(std::FILE* f);
int32_t unfreeze_interface(std::FILE* f);

// While set, the block readers only apply their variables and leave their follow-up actions
// (re-inserting floppies, rebuilding the program counter, reopening the window) to unfreeze,
// which runs them once every block of the file has passed.
extern int32_t frozen_followups_deferred;
