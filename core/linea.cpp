// Line-A screen hook: the line-A base report and the 640x400 16-colour desktop.
#include "core/linea.h"

#include "chips/shifter.h"
#include "core/cpu.h"
#include "core/host.h"
#include "core/memory.h"

uint32_t abase = 0;
int32_t fixscreen = 0, adone = 0;

namespace {

struct patch {
    int32_t offset;
    uint16_t value;
};

// Line-A variables around the base: planes, size, bytes per line, text cells.
constexpr patch LINEA_VARS[] = {{0, 4},     {60, 640}, {62, 400}, {-2, 320}, {2, 320},   {-4, 399},
                                {-12, 639}, {-46, 8},  {-44, 79}, {-42, 49}, {-40, 2560}};
// The VDI's output array (work-out of the screen workstation).
constexpr patch VDI_OUT[] = {{0, 639}, {2, 399}, {26, 16}, {70, 1}, {78, 512}};
// The line-A copies of the screen size and colour count below the base.
constexpr patch LINEA_LOW[] = {{-690, 399}, {-692, 639}, {-664, 16}};

template <size_t N> void apply(uint32_t base, const patch (&table)[N]) {
    for (const patch& p : table) put_word(base + uint32_t(p.offset), p.value);
}

} // namespace

uint32_t linea_screen_base() { return (chipmem_size - LINEA_SCREEN_BYTES) & ~uint32_t(0x3FF); }

void getlinea() {
    if (abase != 0) return;
    abase = regs.registers[0];
    flagmouse = 1;
}

void Init_Linea() {
    // Without a reported base the tables would be patched around address 0 and the I/O area.
    if (abase == 0) return;
    fixscreen = 1;
    open_screen();
    apply(abase, LINEA_VARS);
    apply(get_long(abase + 16), VDI_OUT);
    apply(abase, LINEA_LOW);
    init_mem();
}

void init_mem() {
    const uint32_t base = linea_screen_base();
    put_long(0x436, base); // memtop
    put_long(0x42E, base); // phystop
    put_long(0x44E, base); // logical screen base
    shifter.base_high = uint8_t((chipmem_size - LINEA_SCREEN_BYTES) >> 16);
    shifter.base_mid = 0;
    load_base = base;
}
