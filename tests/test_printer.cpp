// The printer capture with the host shell: written out at every frame end, kept by a fatal
// alert, refused for a FIFO, and a full file system said once with the host's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "chips/psg.h"
#include "core/host.h"
#include "host/paths.h"
#include "tests/chips_fixture.h"
#include "tests/host_fixtures.h"
#include "tests/spine_rig.h"

using namespace chips_test;

namespace {

// The capture reaches the file at every frame end, not only at the close; a full file system is
// reported once with the host's reason.
TEST(Psg, PrinterCaptureIsWrittenOutAndFailuresSaid) {
    reset_machine();
    namespace fs = std::filesystem;
    const fs::path saved = app_spec;
    const spine_test::temp_dir tmp;
    const fs::path& dir = tmp.path;
    set_app_dir(dir);
    auto print = [](const std::string& text) {
        PSG_PutB(0xFF8800, 15);
        for (unsigned char ch : text) PSG_PutB(0xFF8802, ch);
    };
    auto file_text = [](const fs::path& p) {
        const auto b = spine_test::read_file(p);
        return std::string(b.begin(), b.end());
    };
    print("page one");
    PSG_PrinterFlush();
    EXPECT_EQ(file_text(dir / "Printer Output"), "page one") << "written before the close";
    PSG_PrinterClose();

    // A fatal alert ends the program at once, but what was printed is in the file.
    print("before the end");
    EXPECT_EXIT(Error(4), ::testing::ExitedWithCode(1), "Errors during init");
    EXPECT_EQ(file_text(dir / "Printer Output"), "before the end");
    PSG_PrinterClose();

    // A FIFO of that name is refused at once, not waited on.
    fs::remove(dir / "Printer Output");
    ASSERT_TRUE(host_test::make_fifo(dir / "Printer Output"));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    print("x");
    PSG_PrinterClose();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Cannot open the printer file " + (dir / "Printer Output").string() + ": it is not a regular file\n");
    testing::internal::GetCapturedStderr();

    host_test::small_fs full;
    if (full.mounted) {
        set_app_dir(full.path);
        full.fill();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; i++) {
            print(std::string(4096, 'x'));
            PSG_PrinterFlush();
        }
        PSG_PrinterClose();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string file = (full.path / "Printer Output").string();
        EXPECT_EQ(out, "Cannot write the printer file " + file + ": No space left on device\n");
        EXPECT_NE(err.find("The file " + file + " could not be written: No space left on device."), std::string::npos)
            << err;
    }
    app_spec = saved;
    if (!full.mounted) GTEST_SKIP() << "full file system part skipped: " << full.why;
}

} // namespace
