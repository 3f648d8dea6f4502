// EmuTOS boots on the emulated machine to its desktop: the headless program is run with the free
// ROM image as "tos.img" and its screenshot is checked by properties that do not depend on exact
// pixels. Skips when ../shared/roms is absent (a user's clone).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/prefs.h"
#include "tests/auto_folder.h"

namespace fs = std::filesystem;
#ifndef FRAMES_UNDER_TEST
#define FRAMES_UNDER_TEST 1500
#endif

namespace {

const fs::path rom_path = fs::path(VINTARIUM_SHARED_DIR) / "roms" / "etos256us.img";

struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px; // 0xRRGGBB
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

bool read_png(const fs::path& path, Image& img) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_set_strip_16(png);
        png_set_palette_to_rgb(png);
        png_set_strip_alpha(png);
        png_read_update_info(png, info);
        img.w = int(png_get_image_width(png, info));
        img.h = int(png_get_image_height(png, info));
        if (png_get_channels(png, info) == 3) {
            std::vector<uint8_t> row(png_get_rowbytes(png, info));
            img.px.resize(size_t(img.w) * size_t(img.h));
            for (int y = 0; y < img.h; y++) {
                png_read_row(png, row.data(), nullptr);
                for (int x = 0; x < img.w; x++)
                    img.px[size_t(y) * size_t(img.w) + size_t(x)] =
                        (uint32_t(row[size_t(x) * 3]) << 16) | (uint32_t(row[size_t(x) * 3 + 1]) << 8) |
                        row[size_t(x) * 3 + 2];
            }
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

bool dark(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 0x60; }

// A scratch application folder with the ROM, and a configuration folder whose preferences hold
// the given video mode (maximum speed, so the test does not wait for real time).
struct Machine {
    fs::path dir, cfg, log, shot;
    explicit Machine(int video_mode, int write_protect = 0) {
        char tmpl[] = "/tmp/vintarium-boot-XXXXXX";
        dir = mkdtemp(tmpl);
        cfg = dir / "config";
        log = dir / "console.txt";
        shot = dir / "desk.png";
        fs::copy_file(rom_path, dir / "tos.img");
        setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
        defpref();
        vmode = video_mode;
        WPD = write_protect;
        maxspeed = 1;
        dopref();
        SavePrefs(thePrefs);
        defpref();
    }
    ~Machine() {
        if (std::getenv("VINTARIUM_KEEP_BOOT_DIR")) return;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Headless, or in the GTK window under xvfb-run (with a time limit) when `window` is set.
    int run(int frames, bool window = false) const {
        const std::string launcher =
            window ? "timeout -k 5 120 xvfb-run -a -s '-screen 0 1280x1024x24' " : "";
        std::string cmd = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + cfg.string() + "' " + launcher + "'" +
                          VINTARIUM_BINARY_DIR "/vintarium' " + (window ? "" : "--headless ") + "--app-dir '" + dir.string() +
                          "' --frames " + std::to_string(frames) + " --screenshot '" + shot.string() +
                          "' > '" + log.string() + "' 2>&1 < /dev/null";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string console_tail(int lines = 25) const {
        std::ifstream f(log);
        std::vector<std::string> all;
        for (std::string l; std::getline(f, l);) all.push_back(l);
        std::ostringstream out;
        for (size_t i = all.size() > size_t(lines) ? all.size() - size_t(lines) : 0; i < all.size(); i++)
            out << all[i] << "\n";
        return out.str();
    }
};

// Checks the desktop by its properties: a menu bar (light band with dark titles above a dark
// rule across the screen), the desktop background below it (one colour, or a two-colour pattern
// in monochrome, over most of the area) and drive icons near the top left.
void expect_desktop(const Image& img, const std::string& console) {
    SCOPED_TRACE("last console lines:\n" + console);
    ASSERT_GT(img.w, 300);
    ASSERT_GT(img.h, 190);
    // The rule under the menu bar: the topmost row with a dark run over most of the width.
    int rule = -1, rule_x0 = 0, rule_x1 = 0;
    for (int y = 0; y < img.h / 4 && rule < 0; y++) {
        int run = 0, best = 0, end = 0;
        for (int x = 0; x < img.w; x++) {
            run = dark(img.at(x, y)) ? run + 1 : 0;
            if (run > best) best = run, end = x;
        }
        if (best >= img.w * 3 / 5) rule = y, rule_x0 = end - best + 1, rule_x1 = end;
    }
    ASSERT_GE(rule, 5) << "no menu bar rule found";
    // Menu titles: dark pixels on a light band just above the rule.
    int title_dark = 0, band_light = 0;
    const int band = std::max(4, rule / 2);
    for (int y = rule - band; y < rule; y++)
        for (int x = rule_x0; x <= rule_x1; x++) (dark(img.at(x, y)) ? title_dark : band_light)++;
    EXPECT_GT(title_dark, 40) << "no menu titles";
    EXPECT_GT(band_light, title_dark) << "menu bar is not light";
    // Desktop background: the two most frequent colours below the rule.
    std::map<uint32_t, long> freq;
    const int y0 = rule + 2, y1 = std::min(img.h, rule + (rule_x1 - rule_x0) * 5 / 8);
    long area = 0;
    for (int y = y0; y < y1; y++)
        for (int x = rule_x0; x <= rule_x1; x++) freq[img.at(x, y)]++, area++;
    std::vector<std::pair<long, uint32_t>> by;
    for (auto& [c, n] : freq) by.push_back({n, c});
    std::sort(by.rbegin(), by.rend());
    ASSERT_FALSE(by.empty());
    const bool patterned = by.size() >= 2 && by[1].first * 3 > by[0].first; // monochrome dither
    const long background = patterned ? by[0].first + by[1].first : by[0].first;
    EXPECT_GT(background * 100, area * 70) << "desktop background does not fill the screen";
    // Drive icons near the top left: pixels off the background colour, or, on a dithered
    // background, runs of equal neighbours that the pattern never has.
    int icon = 0;
    const int iw = (rule_x1 - rule_x0) / 3, ih = (y1 - y0) / 4;
    for (int y = y0; y < y0 + ih; y++)
        for (int x = rule_x0; x < rule_x0 + iw; x++) {
            const uint32_t c = img.at(x, y);
            if (patterned ? (c == img.at(x + 1, y) && c == img.at(x, y + 1)) : c != by[0].second) icon++;
        }
    EXPECT_GT(icon, iw * ih / 20) << "no drive icons at the top left";
}

void boot_to_desktop(int video_mode) {
    if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path;
    Machine m(video_mode);
    ASSERT_EQ(m.run(FRAMES_UNDER_TEST), 0) << m.console_tail();
    Image img;
    ASSERT_TRUE(read_png(m.shot, img)) << "no screenshot\n" << m.console_tail();
    expect_desktop(img, m.console_tail());
}

bool sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

void auto_folder_disk(const Machine& m, const std::string& name) { auto_test::auto_folder_disk(m.dir, name); }

std::string printed(const Machine& m) {
    std::ifstream out(m.dir / "Printer Output", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(out), {});
}

#define NEEDS_AUTO_FOLDER_TOOLS()                                                                        \
    if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path;               \
    if (!auto_test::have_tools()) GTEST_SKIP() << "needs m68k-linux-gnu-as and mtools"

TEST(Boot, AutoFolderProgramOnDriveAPrintsItsLine) {
    NEEDS_AUTO_FOLDER_TOOLS();
    Machine m(0);
    auto_folder_disk(m, "hello");
    ASSERT_EQ(m.run(1500), 0) << m.console_tail();
    EXPECT_EQ(printed(m), "Hello from the AUTO folder\r\n") << m.console_tail();
}

// A sector write to a write-protected disk reaches TOS as its write-protect error (-13), not as
// a missing sector (-8).
TEST(Boot, WriteToAProtectedDiskGivesTheWriteProtectError) {
    NEEDS_AUTO_FOLDER_TOOLS();
    Machine m(0, 64);
    auto_folder_disk(m, "flopwr");
    const std::string before = [&] {
        std::ifstream f(m.dir / "disk1.st", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }();
    ASSERT_EQ(m.run(1500), 0) << m.console_tail();
    EXPECT_EQ(printed(m), "13\r\n") << m.console_tail();
    std::ifstream f(m.dir / "disk1.st", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), before) << "the protected image changed";
}

TEST(Boot, EmuTosReachesTheDesktopInLowResolution) { boot_to_desktop(0); }

TEST(BootWindow, EmuTosReachesTheDesktopInTheWindow) {
    if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path;
    if (!sh("command -v xvfb-run >/dev/null")) GTEST_SKIP() << "xvfb-run is not installed";
    Machine m(0);
    const int rc = m.run(1500, true);
    if (m.console_tail().find("xvfb-run: error") != std::string::npos)
        GTEST_SKIP() << "no X server could be started: " << m.console_tail();
    ASSERT_EQ(rc, 0) << m.console_tail();
    EXPECT_EQ(m.console_tail(200).find("running headless"), std::string::npos) << "the window did not open";
    Image img;
    ASSERT_TRUE(read_png(m.shot, img)) << "no screenshot\n" << m.console_tail();
    expect_desktop(img, m.console_tail());
}
TEST(Boot, EmuTosReachesTheDesktopInMediumResolution) { boot_to_desktop(1); }
TEST(Boot, EmuTosReachesTheDesktopInMonochrome) { boot_to_desktop(2); }

} // namespace
