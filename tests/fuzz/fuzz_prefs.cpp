// The preferences record: a file of any length read into the settings and written back.
#include "host/platform/platform.h"
#include "host/prefs.h"
#include "tests/fuzz/fuzz_target.h"

VINTARIUM_FUZZ_TARGET(prefs) {
    fuzz::machine();
    fuzz::write_file(prefs_path(), data, size);
    prefs_record rec;
    if (LoadPrefs(rec)) {
        thePrefs = rec;
        rpref();
        dopref();
    }
    return 0;
}
