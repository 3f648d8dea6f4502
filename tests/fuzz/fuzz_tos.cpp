// A TOS image: header, version, size and placement.
#include "core/tos.h"
#include "tests/fuzz/fuzz_target.h"

VINTARIUM_FUZZ_TARGET(tos) {
    fuzz::machine();
    const auto p = fuzz::put_file("fuzz-tos.img", data, size);
    load_tosstart(p.string());
    return 0;
}
