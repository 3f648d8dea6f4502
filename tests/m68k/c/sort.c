/* Shell sort of pseudo-random signed words and longs; returns a checksum of the sorted order. */
#include <stdint.h>
uint32_t program_main(void) {
    static int32_t a[1500];
    static int16_t w[1000];
    uint32_t seed = 7;
    for (int i = 0; i < 1500; i++) { seed = seed * 69069u + 1u; a[i] = (int32_t)seed; }
    for (int i = 0; i < 1000; i++) { seed = seed * 69069u + 1u; w[i] = (int16_t)(seed >> 8); }
    /* The gaps run 750, 375, 187 and so on down to 1; the last pass is a plain insertion sort, so
       the order is complete whatever the earlier gaps left. */
    for (int gap = 1500 / 2; gap > 0; gap /= 2)
        for (int i = gap; i < 1500; i++) {
            int32_t t = a[i]; int j = i;
            for (; j >= gap && a[j - gap] > t; j -= gap) a[j] = a[j - gap];
            a[j] = t;
        }
    for (int i = 1; i < 1000; i++) {
        int16_t t = w[i]; int j = i - 1;
        /* Testing j first keeps w[-1] from being read when t belongs at the front. */
        while (j >= 0 && w[j] > t) { w[j + 1] = w[j]; j--; }
        w[j + 1] = t;
    }
    uint32_t h = 0;
    for (int i = 0; i < 1500; i++) h = (h * 33u) ^ (uint32_t)a[i];
    /* The cast through uint16_t prevents sign extension: -1 enters the checksum as 0xFFFF. */
    for (int i = 0; i < 1000; i++) h = (h * 33u) ^ (uint32_t)(uint16_t)w[i];
    for (int i = 1; i < 1500; i++) if (a[i - 1] > a[i]) return 0xBAD;
    return h;
}
