// Sound chip bus side: register masks and widths, port A, port mirrors, printer capture.
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/host_fixtures.h"
#include "host/dialogs.h"
#include "host/paths.h"
#include "tests/chips_fixture.h"

using namespace chips_test;

namespace {

// Selects the register and then reads it back at the same address. The selection stays on reg
// afterwards, which later checks depend on.
uint32_t read_register(uint32_t reg) {
    PSG_PutB(0xFF8800, reg);
    return PSG_GetB(0xFF8800);
}

TEST(Psg, RegisterMasks) {
    // What remains of a written 0xFF, indexed by register: register 1 keeps 0x0F, register 6 keeps
    // 0x1F. Entry 15 is never compared.
    static constexpr std::array<uint32_t, 16> kept = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                                      0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0x00};
    nsound = 0;
    for (uint32_t reg = 0; reg < 16; ++reg) {
        if (reg == 15) continue; // the printer port: below
        PSG_PutB(0xFF8800, reg);
        PSG_PutB(0xFF8802, 0xFF);
        EXPECT_EQ(read_register(reg), kept[reg]) << reg;
    }
    EXPECT_EQ(snd_porta, 0xFF);
    // The loop has already written register 13, so the flag is cleared to show that the next write
    // sets it.
    Snd.shape_written = 0;
    PSG_PutB(0xFF8800, 13);
    PSG_PutB(0xFF8802, 0x0A);
    EXPECT_EQ(Snd.shape_written, 1);
    EXPECT_EQ(Snd.slot[13], 0x0A);
    PSG_PutB(0xFF8800, 0x28); // only the low nibble selects
    EXPECT_EQ(YM_select, 8);
}

TEST(Psg, AccessWidthsAndMirrors) {
    // The high word 0x0E00 selects register 14, and the high byte of the low word 0x2500 is the
    // data.
    PSG_PutL(0xFF8800, 0x0E002500); // register 14 = 0x25: drive A, side 0
    EXPECT_EQ(YM_select, 14);
    EXPECT_EQ(snd_porta, 0x25);
    PSG_PutW(0xFF8800, 0x07FF); // selects register 7, the low byte is dropped
    EXPECT_EQ(YM_select, 7);
    PSG_PutW(0xFF8802, 0x3F00);
    EXPECT_EQ(read_register(7), 0x3Fu);
    PSG_PutL(0xFF8802, 0x01000000); // not a multiple of 4: ignored
    EXPECT_EQ(YM_select, 7);

    struct read_case {
        uint32_t addr;
        int size; // 1 byte, 2 word, 4 long
        uint32_t value;
    };
    // Register 7 still holds 0x3F from above, so the word read at 0xFF8800 gives 0x3F00.
    PSG_PutB(0xFF8800, 7);
    static constexpr std::array cases = {
        read_case{0xFF8801, 1, 1},      read_case{0xFF8803, 1, 3},      read_case{0xFF8806, 1, 0},
        read_case{0xFF8804, 2, 0x8804}, read_case{0xFF8800, 2, 0x3F00}, read_case{0xFF8802, 2, 0},
        read_case{0xFF8800, 4, 0},
    };
    for (const read_case& c : cases) {
        uint32_t got = c.size == 1 ? PSG_GetB(c.addr) : c.size == 2 ? PSG_GetW(c.addr) : PSG_GetL(c.addr);
        EXPECT_EQ(got, c.value) << std::hex << c.addr;
    }
    // This also leaves 15 selected, the value frozen below and expected after the failed restore.
    EXPECT_EQ(read_register(15), 0u);

    block_file file;
    ASSERT_EQ(freeze_psg(file.f), 0);
    EXPECT_EQ(file.size(), 6);
    std::fseek(file.f, 2, SEEK_SET);
    // Overwrites bytes 2 to 5 of the six-byte block with 16, one past the last register. The
    // restore must fail and leave the selection alone.
    int32_t bad = 16;
    std::fwrite(&bad, 4, 1, file.f);
    file.rewind();
    EXPECT_NE(unfreeze_psg(file.f), 0);
    EXPECT_EQ(YM_select, 15);
}

TEST(Psg, PrinterFileHoldsExactlyWhatWasWritten) {
    reset_machine();
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vintarium-printer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Any tail of this longer text left behind would make the comparison fail.
    std::ofstream(dir / "Printer Output") << "an older and much longer capture than the new one";
    fs::path saved = app_spec;
    set_app_dir(dir);

    // The NUL is added as a char because it would end a literal, and "E" stands apart so that it
    // isn't read as another hex digit of \x1B.
    const std::string text = std::string("Hello\r\n") + '\0' + "\xFF\x1B" + "E";
    PSG_PutB(0xFF8800, 15);
    for (unsigned char ch : text) {
        // Raised before each byte, so a clear bit afterwards comes from that write.
        mfp.gpip |= 0x01;
        PSG_PutB(0xFF8802, ch);
        EXPECT_EQ(mfp.gpip & 0x01, 0); // not busy
    }
    PSG_PrinterClose();
    std::ifstream in(dir / "Printer Output", std::ios::binary);
    std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, text);

    // This directory is never created, so opening fails. Register 15 is still selected, and two
    // bytes must give just one message.
    set_app_dir(dir / "missing");
    testing::internal::CaptureStdout();
    PSG_PutB(0xFF8802, 'x');
    PSG_PutB(0xFF8802, 'y');
    PSG_PrinterClose();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Cannot open the printer file " + (dir / "missing" / "Printer Output").string() +
                       ": No such file or directory\n");

    app_spec = saved;
    fs::remove_all(dir);
}

} // namespace
