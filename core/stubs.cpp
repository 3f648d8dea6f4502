// Weak stand-ins for functions whose owning unit is not written yet. A real definition elsewhere
// replaces the stand-in at link time; remove an entry once its owner defines it.
#include <cstdint>

#define WEAK __attribute__((weak))

// ---- Stand-ins for the spine's callees (core/ext.h) ----
#include <string>

#include "core/cpu.h"
#include "core/events.h"
#include "core/ext.h"

// Debugger break request (set by op_illg_1 on a 68020-only program).
WEAK int32_t broken_in = 0;

// ---- Stand-ins for the I/O chips' callees (core/mmu.cpp, chips/) ----
// Hard-disk call port (no owner yet).
WEAK uint32_t hdd_GetW(uint32_t) { return 0; }
WEAK void hdd_PutB(uint32_t, uint32_t) {}
WEAK void hdd_PutW(uint32_t, uint32_t) {}
WEAK void hdd_PutL(uint32_t, uint32_t) {}
// Blitter registers and its transfer-running flag (no owner yet).
WEAK int32_t blit = 0;
WEAK uint32_t BLIT_GetB(uint32_t) { return 0; }
WEAK uint32_t BLIT_GetW(uint32_t) { return 0; }
WEAK uint32_t BLIT_GetL(uint32_t) { return 0; }
WEAK void BLIT_PutB(uint32_t, uint32_t) {}
WEAK void BLIT_PutW(uint32_t, uint32_t) {}
WEAK void BLIT_PutL(uint32_t, uint32_t) {}
// Floppy and hard disk.
WEAK int open_hdd() { return 0; }


// Line-A hook, debugger, frozen states.
WEAK int32_t fixscreen = 0, adone = 0;
WEAK uint32_t abase = 0;
WEAK int32_t debugging = 0, debugger_active = 0;
WEAK void debug() {}
WEAK void unfreeze(const std::string&) {}
WEAK void freeze(const std::string&) {}
// Set to 1 by the frozen-state and hard-disk units once they are wired: the menus enable them.
WEAK int32_t frozen_states_available = 0, hard_disk_available = 0;
WEAK int create_hd() { return 0; }


// ---- Stand-ins for the floppy code's callees (chips/floppy.cpp) ----
