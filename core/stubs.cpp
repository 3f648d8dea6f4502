// Minimal bodies for the parts of the machine that are not built yet: the hard-disk call port,
// the Blitter, the line-A screen hook and the console debugger. They keep
// the callers' order and print nothing. Weak, so that a real definition replaces each one.
#include <cstdint>
#include <string>

#include "blitter/blitter.h"
#include "chips/hdd.h"
#include "core/debugger.h"
#include "core/dispatch.h"
#include "core/linea.h"

#define WEAK __attribute__((weak))

// Hard-disk call port: answers nothing, opens no image, makes none.
WEAK uint32_t hdd_GetW(uint32_t) { return 0; }
WEAK void hdd_PutB(uint32_t, uint32_t) {}
WEAK void hdd_PutW(uint32_t, uint32_t) {}
WEAK void hdd_PutL(uint32_t, uint32_t) {}
WEAK int open_hdd() { return 0; }
WEAK int create_hd() { return 0; }
WEAK int32_t hard_disk_available = 0;

// Blitter: registers read 0, writes are ignored, no transfer ever runs.
WEAK int32_t blit = 0;
WEAK uint32_t BLIT_GetB(uint32_t) { return 0; }
WEAK uint32_t BLIT_GetW(uint32_t) { return 0; }
WEAK uint32_t BLIT_GetL(uint32_t) { return 0; }
WEAK void BLIT_PutB(uint32_t, uint32_t) {}
WEAK void BLIT_PutW(uint32_t, uint32_t) {}
WEAK void BLIT_PutL(uint32_t, uint32_t) {}

// Line-A hook: never installed.
WEAK int32_t fixscreen = 0, adone = 0;
WEAK uint32_t abase = 0;

// Debugger: never active; op_illg_1's break request is kept for it.
WEAK int32_t debugging = 0, debugger_active = 0;
WEAK int32_t broken_in = 0;
WEAK void debug() {}
