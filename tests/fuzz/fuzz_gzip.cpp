// A gzip image inserted into drive A (a plain or an MSA image inside), and the unpacker alone.
#include "chips/floppy.h"
#include "chips/floppy_formats.h"
#include "tests/fuzz/fuzz_target.h"

VINTARIUM_FUZZ_TARGET(gzip) {
    fuzz::machine();
    const auto p = fuzz::put_file("fuzz.st.gz", data, size);
    std::vector<uint8_t> out;
    gz_unpack_file(p.string(), out);
    if (add_drive('A', p.string())) rem_drive('A');
    return 0;
}
