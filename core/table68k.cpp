#include "core/table68k.h"
