// Frozen-state block "newcpu" (484 bytes): the line-A and mouse-following words, the frame
// position and event times of the scheduler, the processor state and its copy at the last
// interrupt, and the program counter at the moment of writing.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr uint32_t NEWCPU_BLOCK_SIZE = 484;
constexpr uint32_t CPU_IMAGE_SIZE = 196; // one cpu_state record

int32_t freeze_newcpu(std::FILE* f);
// Applies the block when it was read whole and its fields are in range; puts the ROM's first
// two longs at RAM 0 and 4 and then rebuilds the program counter (newcpu_resume), unless the
// follow-up actions are deferred.
int32_t unfreeze_newcpu(std::FILE* f);
// Jumps to the program counter of the last applied block (m68k_setpc, which resets the machine
// for a counter where no code can run).
void newcpu_resume();
