// Console debugger. Not built yet: it never becomes active.
#pragma once
#include <cstdint>

extern int32_t debugging, debugger_active;
void debug();
