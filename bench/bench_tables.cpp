// Start-up cost of the instruction tables: definitions expanded into table68k, the family merge,
// the bit-scan tables and the dispatch table from the 68000 list (init_m68k). Target: < 50 ms.
#include <chrono>
#include <cstdio>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/table68k.h"

int main() {
    using clock = std::chrono::steady_clock;
    constexpr int rounds = 20;
    double best = 1e9, total = 0;
    for (int i = 0; i < rounds; i++) {
        auto t0 = clock::now();
        init_m68k();
        double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        best = ms < best ? ms : best;
        total += ms;
    }
    double lists = 0;
    for (int n = 0; n < n_handler_lists; n++) {
        auto t0 = clock::now();
        install_handler_list(n);
        lists += std::chrono::duration<double, std::milli>(clock::now() - t0).count();
    }
    std::printf("init_m68k: best %.2f ms, mean %.2f ms over %d rounds (target < 50 ms): %s\n", best, total / rounds,
                rounds, best < 50.0 ? "ok" : "SLOW");
    std::printf("install each of the %d lists: %.2f ms in all\n", n_handler_lists, lists);
    std::printf("families %d\n", nr_cpuop_funcs);
    return best < 50.0 ? 0 : 1;
}
