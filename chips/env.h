// Settings, the Blitter's busy flag and loaded-TOS facts that the I/O chips read.
#pragma once
#include <cstdint>

#include "blitter/blitter.h"
#include "core/settings.h"
#include "core/tos.h"
