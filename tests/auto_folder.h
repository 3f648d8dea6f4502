// TOS programs for the AUTO folder of a floppy image: assembled with Debian's m68k cross tools
// into the TOS executable format and copied onto a fresh 720 KB disk with mtools.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace auto_test {

namespace fs = std::filesystem;

inline bool sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

inline bool have_tools() {
    return *M68K_AS && *M68K_OBJCOPY && sh("command -v mformat >/dev/null && command -v mcopy >/dev/null");
}

// A TOS executable: the 28-byte header (0x601A, text size, no data, bss or symbols), the text,
// and an empty relocation table.
inline bool make_prg(const fs::path& src, const fs::path& work, const fs::path& out) {
    const fs::path obj = work / "prg.o", bin = work / "prg.bin";
    if (!sh(std::string(M68K_AS) + " -m68000 '" + src.string() + "' -o '" + obj.string() + "'") ||
        !sh(std::string(M68K_OBJCOPY) + " -O binary -j .text '" + obj.string() + "' '" + bin.string() + "'"))
        return false;
    std::ifstream in(bin, std::ios::binary);
    std::vector<uint8_t> text(std::istreambuf_iterator<char>(in), {});
    if (text.size() & 1) text.push_back(0);
    std::vector<uint8_t> prg(28, 0);
    prg[0] = 0x60, prg[1] = 0x1A;
    const uint32_t n = uint32_t(text.size());
    prg[2] = uint8_t(n >> 24), prg[3] = uint8_t(n >> 16), prg[4] = uint8_t(n >> 8), prg[5] = uint8_t(n);
    prg.insert(prg.end(), text.begin(), text.end());
    prg.insert(prg.end(), 4, 0);
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(prg.data()), std::streamsize(prg.size()));
    return bool(o);
}

// "disk1.st" in `dir`: a 720 KB FAT12 disk with the program assembled from
// tests/m68k/auto/NAME.s as AUTO\NAME.PRG.
inline void auto_folder_disk(const fs::path& dir, const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    upper += ".PRG";
    ASSERT_TRUE(make_prg(fs::path(VINTARIUM_SOURCE_DIR) / "tests/m68k/auto" / (name + ".s"), dir, dir / upper));
    std::string mtools = "export MTOOLS_SKIP_CHECK=1; cd '";
    mtools += dir.string();
    mtools += "' && mformat -i disk1.st -C -f 720 :: && mmd -i disk1.st ::AUTO && mcopy -i disk1.st " + upper +
              " ::AUTO/";
    ASSERT_TRUE(sh(mtools));
    ASSERT_EQ(fs::file_size(dir / "disk1.st"), 737280u);
}

} // namespace auto_test
