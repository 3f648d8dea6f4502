// C programs compiled for the 68000 run on the handler rig and must give the same result as the
// same source compiled for the host.
#include <gtest/gtest.h>

#include <stdint.h>
#include <fstream>
#include <iterator>

#include "tests/rig.h"

namespace host_crc32 {
#include "tests/m68k/c/crc32.c"
}
namespace host_sieve {
#include "tests/m68k/c/sieve.c"
}
namespace host_sort {
#include "tests/m68k/c/sort.c"
}
namespace host_muldiv {
#include "tests/m68k/c/muldiv.c"
}
namespace host_bcd {
#include "tests/m68k/c/bcd.c"
}

namespace {

// The loop polls done_addr for done_mark, and the result at result_addr is read only once the mark
// has been seen.
constexpr uint32_t load_addr = 0x1000, result_addr = 0x600, done_addr = 0x604, done_mark = 0x600DF00D;

struct Program {
    const char* name;
    uint32_t (*host)();
};
const Program programs[] = {
    {"crc32", host_crc32::program_main},   {"sieve", host_sieve::program_main}, {"sort", host_sort::program_main},
    {"muldiv", host_muldiv::program_main}, {"bcd", host_bcd::program_main},
};

// An empty file also gives false, so an empty binary counts as not built.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return !out.empty();
}

TEST(CPrograms, SameResultAsTheHost) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        std::vector<uint8_t> bin;
        // The skip returns from the whole test, so one missing binary also leaves out the programs
        // after it in the table.
        if (!read_file(std::string(M68K_BIN_DIR) + "/" + p.name + ".bin", bin))
            GTEST_SKIP() << "68000 programs not built (m68k-linux-gnu-gcc missing)";
        rig::reset();
        rig::load(load_addr, bin);
        rig::set_pc(load_addr);
        long steps = 0;
        // The mark is looked for only between batches of 1000 steps. The limit of 40 million steps
        // ends a program that never sets it, and the assertion after the loop then reports it.
        while (rig::peek_long(done_addr) != done_mark && steps < 40'000'000) {
            rig::run(1000);
            steps += 1000;
            // Checked after each batch, so an exception is reported with its pc instead of using
            // up the step limit.
            ASSERT_EQ(rig::vector_taken(), -1) << "exception at pc " << std::hex << rig::pc();
        }
        ASSERT_EQ(rig::peek_long(done_addr), done_mark) << "did not finish";
        EXPECT_EQ(rig::peek_long(result_addr), p.host());
    }
}

} // namespace
