// Shared pieces of the fuzz targets: the registry the corpus replay walks, a scratch folder, and
// the small machine the readers work in.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/memory.h"
#include "host/paths.h"
#include "host/platform/platform.h"
#include "tests/fuzz/fuzz_target.h"

namespace fuzz {

// Targets register during static initialisation, whose order across source files is not fixed, so
// the list is built on first call. Each target then calls machine(), which does its work once, and
// put_file() drops the input into the scratch folder. Machine state therefore carries over from
// one input to the next.
std::vector<target>& registry() {
    static std::vector<target> targets;
    return targets;
}

const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        // mkdtemp replaces the X characters in place, so t holds the real name afterwards.
        std::string t = (std::filesystem::temp_directory_path() / "vintarium-fuzz-XXXXXX").string();
        if (!::mkdtemp(t.data())) std::abort();
        std::filesystem::path p = t;
        std::filesystem::create_directories(p / "config");
        std::filesystem::create_directories(p / "tmp");
        ::setenv("XDG_CONFIG_HOME", (p / "config").c_str(), 1);
        ::setenv("TMPDIR", (p / "tmp").c_str(), 1);
        return p;
    }();
    return dir;
}

void write_file(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    // Truncating drops the tail of a longer earlier input, and the temporary stream closes the
    // file before returning.
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::filesystem::path put_file(const std::string& name, const uint8_t* data, size_t size) {
    const auto p = scratch() / name;
    write_file(p, data, size);
    return p;
}

void machine() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    // Comes before plat::init so that the configuration and TMPDIR variables already point into
    // the scratch folder.
    scratch();
    plat::init(false, 0, nullptr);
    set_app_dir(scratch());
    map_all_io();
    if (!map_ram(0x80000) || !map_cartridge()) std::abort();
}

} // namespace fuzz
