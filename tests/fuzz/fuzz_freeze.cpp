// A frozen-state file. An input whose first byte is even is the file itself; an odd first byte
// makes the rest a list of patches over a state saved from the fuzz machine: two length bytes
// (the file is cut to that many kilobytes when not 0xFFFF), then (three offset bytes, value) quads.
#include <fstream>

#include "core/freeze.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

const std::vector<uint8_t>& base_state() {
    static const std::vector<uint8_t> base = [] {
        const auto p = fuzz::scratch() / "base-state";
        freeze(p.string());
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    return base;
}

} // namespace

VINTARIUM_FUZZ_TARGET(freeze) {
    fuzz::machine();
    if (size == 0) return 0;
    const auto p = fuzz::scratch() / "fuzz-state";
    if (!(data[0] & 1)) {
        fuzz::write_file(p, data + 1, size - 1);
    } else {
        std::vector<uint8_t> file = base_state();
        if (file.empty() || size < 3) return 0;
        const uint32_t cut = uint32_t(data[1]) << 8 | data[2];
        for (size_t i = 3; i + 4 <= size; i += 4) {
            const size_t off = (size_t(data[i]) << 16 | size_t(data[i + 1]) << 8 | data[i + 2]) % file.size();
            file[off] = data[i + 3];
        }
        if (cut != 0xFFFF && size_t(cut) * 1024 < file.size()) file.resize(size_t(cut) * 1024);
        fuzz::write_file(p, file.data(), file.size());
    }
    unfreeze(p.string());
    return 0;
}
