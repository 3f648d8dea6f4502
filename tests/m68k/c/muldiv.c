/* 32-bit multiply, divide and modulo, signed and unsigned, over a spread of operands. */
#include <stdint.h>
uint32_t program_main(void) {
    uint32_t h = 0, seed = 99;
    static const int32_t special[] = {0, 1, -1, 2, -2, 7, -7, 32767, -32768, 65535, 65536,
                                      2147483647, -2147483647 - 1, 123456789, -987654321};
    for (int i = 0; i < 15; i++)
        for (int j = 0; j < 15; j++) {
            int32_t x = special[i], y = special[j];
            /* The product is taken unsigned, so large operands wrap instead of overflowing a
               signed type. */
            h = h * 31u + (uint32_t)x * (uint32_t)y;
            if (y != 0) {
                h = h * 31u + (uint32_t)x / (uint32_t)y + (uint32_t)x % (uint32_t)y;
                /* The most negative value divided by -1 would be 2147483648, which does not fit in
                   int32_t, so this pair is left out. */
                if (!(x == -2147483647 - 1 && y == -1)) h = h * 31u + (uint32_t)(x / y) + (uint32_t)(x % y);
            }
        }
    for (int i = 0; i < 300; i++) {
        seed = seed * 1664525u + 1013904223u;
        uint32_t x = seed;
        seed = seed * 1664525u + 1013904223u;
        /* The shift varies the divisor's size from 32 bits down to 1, and the low bit set keeps it
           from being zero. */
        uint32_t y = (seed >> (i & 31)) | 1u;
        h = h * 31u + x * y + x / y + x % y;
        h = h * 31u + (uint32_t)((int32_t)x / (int32_t)y) + (uint32_t)((int32_t)x % (int32_t)y);
        /* Signed and unsigned products of the low words; both fit in 32 bits. */
        h = h * 31u + (uint32_t)((int16_t)x * (int16_t)y) + (uint32_t)(uint16_t)x * (uint16_t)y;
    }
    return h;
}
