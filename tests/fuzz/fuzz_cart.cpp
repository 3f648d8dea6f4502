// "cart.img" in the application folder: a cartridge or the hard-disk driver.
#include "core/tos.h"
#include "tests/fuzz/fuzz_target.h"

VINTARIUM_FUZZ_TARGET(cart) {
    fuzz::machine();
    fuzz::put_file("cart.img", data, size);
    load_cartstart();
    return 0;
}
