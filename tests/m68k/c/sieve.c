/* Sieve of Eratosthenes: number of primes below 20000 and the sum of the last ten. */
#include <stdint.h>
uint32_t program_main(void) {
    static uint8_t composite[20000];
    uint32_t count = 0, sum = 0;
    for (uint32_t i = 2; i < 20000; i++) {
        if (composite[i]) continue;
        count++;
        sum = sum * 31u + i;
        for (uint32_t j = i * 2; j < 20000; j += i) composite[j] = 1;
    }
    return count ^ (sum << 8);
}
