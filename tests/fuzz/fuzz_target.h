// One fuzz target per file. Built alone (VINTARIUM_FUZZ_STANDALONE) it is libFuzzer's entry
// point; built into the test program it registers itself so the corpus replay can call it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

using target_fn = int (*)(const uint8_t* data, size_t size);

struct target {
    const char* name;
    target_fn fn;
};

std::vector<target>& registry();

struct registrar {
    registrar(const char* name, target_fn fn) { registry().push_back({name, fn}); }
};

// A private folder for the files a target writes (application folder, configuration, TMPDIR),
// made once per process.
const std::filesystem::path& scratch();
// Writes bytes into a file (its folder made when missing); put_file writes into the scratch folder.
void write_file(const std::filesystem::path& p, const uint8_t* data, size_t size);
std::filesystem::path put_file(const std::string& name, const uint8_t* data, size_t size);
// A machine with 512 KB of RAM, the I/O bank elsewhere, a cartridge area and empty drives.
void machine();

} // namespace fuzz

#ifdef VINTARIUM_FUZZ_STANDALONE
#define FUZZ_ENTRY(name) \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_##name(data, size); }
#else
#define FUZZ_ENTRY(name) static fuzz::registrar fuzz_registrar_##name(#name, fuzz_##name);
#endif

#define VINTARIUM_FUZZ_TARGET(name)                           \
    static int fuzz_##name(const uint8_t* data, size_t size); \
    FUZZ_ENTRY(name)                                          \
    static int fuzz_##name(const uint8_t* data, size_t size)
