// Minimal bodies for the parts of the machine that are not built yet: the Blitter, the console
// debugger and the frozen-state files. They keep the callers' order and print nothing. Weak, so
// that a real definition replaces each one.
#include <cstdint>
#include <string>

#include "blitter/blitter.h"
#include "core/debugger.h"
#include "core/dispatch.h"
#include "host/freeze.h"

#define WEAK __attribute__((weak))

// Blitter: registers read 0, writes are ignored, no transfer ever runs.
WEAK int32_t blit = 0;
WEAK uint32_t BLIT_GetB(uint32_t) { return 0; }
WEAK uint32_t BLIT_GetW(uint32_t) { return 0; }
WEAK uint32_t BLIT_GetL(uint32_t) { return 0; }
WEAK void BLIT_PutB(uint32_t, uint32_t) {}
WEAK void BLIT_PutW(uint32_t, uint32_t) {}
WEAK void BLIT_PutL(uint32_t, uint32_t) {}

// Debugger: never active; op_illg_1's break request is kept for it.
WEAK int32_t debugging = 0, debugger_active = 0;
WEAK int32_t broken_in = 0;
WEAK void debug() {}

// Frozen-state files: nothing is saved or restored.
WEAK void freeze(const std::string&) {}
WEAK void unfreeze(const std::string&) {}
WEAK int32_t frozen_states_available = 0;
