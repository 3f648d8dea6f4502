/* A packed-BCD counter: eight digits counted up 5000 times by nibble arithmetic. */
#include <stdint.h>
static uint32_t bcd_add1(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 4) {
        uint32_t d = (v >> shift) & 0xFu;
        if (d < 9) return v + (1u << shift);
        v &= ~(0xFu << shift);
    }
    return v;
}
uint32_t program_main(void) {
    uint32_t v = 0x00099990u, h = 0;
    for (int i = 0; i < 5000; i++) { v = bcd_add1(v); h ^= v * 2654435761u; }
    return v ^ (h << 1);
}
