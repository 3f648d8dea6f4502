// Instruction definitions (defs68k) and the decoded instruction table (table68k).
#pragma once
#include <cstdint>
