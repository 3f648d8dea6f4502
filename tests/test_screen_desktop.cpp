// Desktop smoke tests under Xvfb: the GTK window opens with its title and shows a frame and the
// status line; the whole program runs frames on the desktop and shuts down normally.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/tos.h"
#include "host/platform/platform.h"
#include "host/status.h"
#include "tests/video_fixture.h"

namespace fs = std::filesystem;

namespace {

struct run_result {
    int status = -1;
    std::string output;
};

run_result run(const std::string& command) {
    run_result r;
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool have_xvfb_run() { return run("command -v xvfb-run").status == 0; }

// Runs a command under a fresh Xvfb server; skips the test when no server can be started.
#define RUN_UNDER_XVFB(result, command)                                                                     \
    if (!have_xvfb_run()) GTEST_SKIP() << "xvfb-run is not installed";                                      \
    const run_result result = run("timeout -k 5 120 xvfb-run -a -s '-screen 0 1280x1024x24' " + (command)); \
    if (result.output.find("xvfb-run: error") != std::string::npos)                                         \
        GTEST_SKIP() << "no X server could be started: " << result.output;

TEST(DesktopSmoke, WindowOpensAndShowsAFrame) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    RUN_UNDER_XVFB(r, "env VINTARIUM_DESKTOP_CHILD=1 " + quoted(self) + " --gtest_filter=DesktopChild.*");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
}

// The half of the test above that runs inside Xvfb.
TEST(DesktopChild, WindowOpensShowsAFrameAndCloses) {
    if (!std::getenv("VINTARIUM_DESKTOP_CHILD")) GTEST_SKIP() << "runs inside DesktopSmoke.WindowOpensAndShowsAFrame";
    ASSERT_TRUE(plat::init(true, 0, nullptr));
    ASSERT_TRUE(plat::is_desktop());

    // Screen memory of stripes: colour 1 and colour 2 in turn every 16 pixels.
    constexpr uint32_t RAM = 256 * 1024;
    std::unique_ptr<uint8_t[]> ram(new uint8_t[RAM]());
    uint8_t* saved = chipmemory;
    const uint32_t saved_size = chipmem_size;
    chipmemory = ram.get();
    chipmem_size = RAM;
    for (uint32_t i = 0; i < 32000; i += 16) {
        ram[0x8000 + i] = ram[0x8000 + i + 1] = 0xFF; // plane 0 of the first 16 pixels
        ram[0x8000 + i + 10] = ram[0x8000 + i + 11] = 0xFF; // plane 1 of the next 16
    }
    fresh_video_state();
    EXPECT_EQ(plat::window_title(), "Vintarium: AtariST Screen");
    SHIFTER_PutW(0xFF8240, 0x0777);
    SHIFTER_PutW(0xFF8242, 0x0700);
    SHIFTER_PutW(0xFF8244, 0x0070);
    video_base = 0x8000;
    tos = 14;
    DrawStatus();
    drawnext = 1;
    for (int32_t n = 1; n <= 313; n++) drawraster(n);

    // Wait (bounded) until the X server shows the picture: red and green stripes in white borders.
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    bool shown = false;
    for (int tries = 0; tries < 200 && !shown; tries++) {
        plat::window_present();
        plat::sleep_us(10000);
        shown = plat::window_read_back(px, w, h) && w == 384 && h == 279 && px[100 * 384 + 40] == 0xFF0000 &&
                px[100 * 384 + 56] == 0x00FF00 && px[5 * 384 + 5] == 0xFFFFFF;
    }
    EXPECT_TRUE(shown) << "window " << w << "x" << h;
    // The status line carries text: some pixels of "Disk A:" differ from the band grey.
    int text_pixels = 0;
    if (shown)
        for (int y = 267 + 1; y < 279; y++)
            for (int x = 5; x < 38; x++) text_pixels += px[size_t(y) * 384 + size_t(x)] != 0xC3C3C3;
    EXPECT_GT(text_pixels, 10);

    plat::window_close();
    EXPECT_EQ(plat::window_surface(), nullptr);
    plat::shutdown();
    chipmemory = saved;
    chipmem_size = saved_size;
    leave_video_state();
}

TEST(DesktopSmoke, ProgramRunsFramesOnTheDesktopAndShutsDown) {
    const fs::path rom = fs::path(VINTARIUM_SHARED_DIR) / "roms" / "etos256us.img";
    if (!fs::exists(rom)) GTEST_SKIP() << "no TOS image at " << rom;
    std::string tmpl = (fs::temp_directory_path() / "vintarium-desktop-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "config");
    fs::copy_file(rom, dir / "tos.img");
    const fs::path shot = dir / "shot.png";
    RUN_UNDER_XVFB(r, "env XDG_CONFIG_HOME=" + quoted((dir / "config").string()) + " " +
                          quoted(std::string(VINTARIUM_BINARY_DIR) + "/vintarium") + " --app-dir " +
                          quoted(dir.string()) + " --frames 150 --screenshot " + quoted(shot.string()));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("running headless"), std::string::npos) << r.output;

    // The window's picture at the end: EmuTOS's start screen in low resolution, not a blank.
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, shot.c_str())) << r.output;
    EXPECT_EQ(img.width, 384u);
    EXPECT_EQ(img.height, 267u);
    img.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
    size_t differing = 0;
    for (uint8_t v : px) differing += v != px[0];
    EXPECT_GT(differing, 1000u) << "the picture is blank after 150 frames";
    fs::remove_all(dir);
}

} // namespace
