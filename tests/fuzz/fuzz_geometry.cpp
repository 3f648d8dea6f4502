// Floppy geometry from a boot sector and the file size. The input's first three bytes choose the
// image size (up to 2 MB, sparse); the rest is the start of the image, boot sector first.
#include <fcntl.h>
#include <unistd.h>

#include "chips/floppy.h"
#include "tests/fuzz/fuzz_target.h"

VINTARIUM_FUZZ_TARGET(geometry) {
    fuzz::machine();
    if (size < 3) return 0;
    const int32_t image_size = int32_t((uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2]) % 0x200001);
    drive_geometry g{};
    guess_geometry(g, image_size);
    const auto p = fuzz::put_file("fuzz.st", data + 3, size - 3 < size_t(image_size) ? size - 3 : size_t(image_size));
    if (::truncate(p.c_str(), image_size) != 0) return 0;
    if (add_drive('A', p.string())) rem_drive('A');
    return 0;
}
