// Settings and loaded-TOS facts that the I/O chips read. The owners' headers are used when present;
// the declarations below stand in until then (weak definitions in core/stubs.cpp).
#pragma once
#include <cstdint>

#if __has_include("host/prefs.h")
#include "host/prefs.h"
#else
extern int32_t betterbus, Blitter, vmode, printer, nsound, joytype, cycles_per_instruction;
#endif

// 1 while a Blitter transfer runs: the I/O decoder then passes nothing on.
extern int32_t blit;

#if __has_include("core/tos.h")
#include "core/tos.h"
#else
extern int32_t tos, emutos;
#endif
