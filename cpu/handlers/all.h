// Every opcode-line group; the generated handler units include this.
#pragma once
#include "cpu/handlers/line0.h"
#include "cpu/handlers/move.h"
#include "cpu/handlers/line4.h"
#include "cpu/handlers/line5_7.h"
#include "cpu/handlers/line8_c.h"
#include "cpu/handlers/line9_b_d.h"
#include "cpu/handlers/line_e.h"
#include "cpu/handlers/line_f.h"
