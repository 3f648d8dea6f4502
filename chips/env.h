// Settings and loaded-TOS facts that the I/O chips read. The owners' headers are used when present;
// the declarations below stand in until then (weak definitions in core/stubs.cpp).
#pragma once
#include <cstdint>

#include "core/settings.h"

// 1 while a Blitter transfer runs: the I/O decoder then passes nothing on.
extern int32_t blit;

#include "core/tos.h"
