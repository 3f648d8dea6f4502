// An MSA image inserted into drive A: header checks, track records, the working copy.
#include "chips/floppy.h"
#include "chips/floppy_formats.h"
#include "tests/fuzz/fuzz_target.h"

VINTARIUM_FUZZ_TARGET(msa) {
    fuzz::machine();
    // The codec alone on one track record, then the whole insertion.
    if (size > MSA_HEADER_SIZE) {
        static uint8_t side[MSA_TRACK_BUFFER];
        msa_header h;
        if (msa_parse_header(data, h))
            msa_unpack_track(data + MSA_HEADER_SIZE, size - MSA_HEADER_SIZE, side, h.side_bytes());
    }
    const auto p = fuzz::put_file("fuzz.msa", data, size);
    if (add_drive('A', p.string())) rem_drive('A');
    return 0;
}
