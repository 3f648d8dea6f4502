/* CRC-32 (reflected, polynomial 0xEDB88320) of a generated buffer. */
#include <stdint.h>
uint32_t program_main(void) {
    static uint8_t buf[4096];
    uint32_t seed = 12345;
    for (int i = 0; i < 4096; i++) { seed = seed * 1103515245u + 12345u; buf[i] = (uint8_t)(seed >> 16); }
    uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < 4096; i++) {
        crc ^= buf[i];
        /* The term 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the
           polynomial is applied without a branch. */
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
