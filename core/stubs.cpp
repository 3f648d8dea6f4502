// Minimal bodies for the parts of the machine that are not built yet: the hard-disk call port
// and the line-A screen hook. They keep the callers' order and print nothing. Weak, so that a real
// definition replaces each one.
#include <cstdint>
#include <string>

#include "chips/hdd.h"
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

// Line-A hook: never installed.
WEAK int32_t fixscreen = 0, adone = 0;
WEAK uint32_t abase = 0;

