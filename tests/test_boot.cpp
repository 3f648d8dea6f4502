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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "blitter/blitter.h"
#include "chips/hdd.h"
#include "core/events.h"
#include "core/memory.h"
#include "core/startup.h"
#include "host/menus.h"
#include "host/paths.h"
#include "host/platform/platform.h"
#include "host/prefs.h"
#include "host/screen.h"
#include "tests/auto_folder.h"
#include "tests/whole_machine.h"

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
                    img.px[size_t(y) * size_t(img.w) + size_t(x)] = (uint32_t(row[size_t(x) * 3]) << 16) |
                                                                    (uint32_t(row[size_t(x) * 3 + 1]) << 8) |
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
    explicit Machine(int video_mode, int write_protect = 0, int blitter = 0) {
        char tmpl[] = "/tmp/vintarium-boot-XXXXXX";
        dir = mkdtemp(tmpl);
        cfg = dir / "config";
        log = dir / "console.txt";
        shot = dir / "desk.png";
        fs::copy_file(rom_path, dir / "tos.img");
        setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
        defpref();
        vmode = video_mode;
        Blitter = blitter;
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
        const std::string launcher = window ? "timeout -k 5 120 xvfb-run -a -s '-screen 0 1280x1024x24' " : "";
        std::string cmd = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + cfg.string() + "' " + launcher + "'" +
                          VINTARIUM_BINARY_DIR "/vintarium' " + (window ? "" : "--headless ") + "--app-dir '" +
                          dir.string() + "' --frames " + std::to_string(frames) + " --screenshot '" + shot.string() +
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

using auto_test::sh;

void auto_folder_disk(const Machine& m, const std::string& name) { auto_test::auto_folder_disk(m.dir, name); }

std::string printed(const Machine& m) {
    std::ifstream out(m.dir / "Printer Output", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(out), {});
}

#define NEEDS_AUTO_FOLDER_TOOLS()                                                        \
    if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path; \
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

// The hard disk through the built-in driver: a 20 MB FAT16 image "HDD-C.dmg" made with
// dosfstools, files put in and taken out with mtools.
bool have_fat_tools() {
    return sh("command -v mkfs.fat >/dev/null && command -v fsck.fat >/dev/null && command -v mcopy >/dev/null");
}

std::string mtools_in(const Machine& m) { return "export MTOOLS_SKIP_CHECK=1; cd '" + m.dir.string() + "' && "; }

bool make_hd(const Machine& m, const std::string& then = "") {
    return sh(mtools_in(m) + "mkfs.fat -C -F 16 -n VINTARIUM HDD-C.dmg 20480 >/dev/null" +
              (then.empty() ? "" : " && " + then));
}


TEST(BootHdd, DriveCShowsOnTheDesktop) {
    if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path;
    if (!have_fat_tools()) GTEST_SKIP() << "needs dosfstools and mtools";
    Machine without(0), with(0);
    ASSERT_TRUE(make_hd(with));
    ASSERT_EQ(without.run(FRAMES_UNDER_TEST), 0) << without.console_tail();
    ASSERT_EQ(with.run(FRAMES_UNDER_TEST), 0) << with.console_tail();
    EXPECT_NE(with.console_tail(200).find("loaded HDD-C.dmg\nHard disk Enabled..."), std::string::npos);
    Image a, b;
    ASSERT_TRUE(read_png(without.shot, a));
    ASSERT_TRUE(read_png(with.shot, b));
    expect_desktop(b, with.console_tail());
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    // The only difference is one more drive icon, in the row of drive icons at the top.
    int differ = 0, lowest = 0;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++)
            if (a.at(x, y) != b.at(x, y)) differ++, lowest = y;
    EXPECT_GT(differ, 200) << "no icon for drive C";
    EXPECT_LT(lowest, a.h / 3) << "the desktops differ below the drive icons";
}

TEST(BootHdd, AutoProgramOnDriveAWritesAndReadsDriveC) {
    if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path;
    if (!*M68K_AS || !*M68K_OBJCOPY || !have_fat_tools())
        GTEST_SKIP() << "needs m68k-linux-gnu-as, dosfstools and mtools";
    Machine m(0);
    ASSERT_TRUE(auto_test::make_prg(fs::path(VINTARIUM_SOURCE_DIR) / "tests/m68k/auto/hdd_io.s", m.dir,
                                    m.dir / "HDD_IO.PRG"));
    const std::string in_text = "Put there by the host, read back on the ST.\r\n";
    std::ofstream(m.dir / "in.txt", std::ios::binary) << in_text;
    ASSERT_TRUE(
        sh(mtools_in(m) +
           "mformat -i disk1.st -C -f 720 :: && mmd -i disk1.st ::AUTO && mcopy -i disk1.st HDD_IO.PRG ::AUTO/"));
    ASSERT_TRUE(make_hd(m, "mcopy -i HDD-C.dmg in.txt ::IN.TXT"));
    ASSERT_EQ(m.run(1500), 0) << m.console_tail();
    EXPECT_EQ(printed(m), in_text + "OK\r\n") << m.console_tail();
    // The host reads what the ST wrote, byte for byte, and the file system is still sound.
    ASSERT_TRUE(sh(mtools_in(m) + "mcopy -i HDD-C.dmg ::OUT.BIN out.bin"));
    std::ifstream f(m.dir / "out.bin", std::ios::binary);
    const std::vector<uint8_t> got(std::istreambuf_iterator<char>(f), {});
    ASSERT_EQ(got.size(), 20480u);
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], uint8_t(i ^ (i >> 8))) << "byte " << i;
    EXPECT_TRUE(sh("fsck.fat -n '" + (m.dir / "HDD-C.dmg").string() + "' >/dev/null"));
}

TEST(BootHdd, WithoutAFloppyTheMachineBootsFromC) {
    if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path;
    if (!*M68K_AS || !*M68K_OBJCOPY || !have_fat_tools())
        GTEST_SKIP() << "needs m68k-linux-gnu-as, dosfstools and mtools";
    Machine m(0);
    ASSERT_TRUE(
        auto_test::make_prg(fs::path(VINTARIUM_SOURCE_DIR) / "tests/m68k/auto/hello.s", m.dir, m.dir / "HELLO.PRG"));
    ASSERT_TRUE(make_hd(m, "mmd -i HDD-C.dmg ::AUTO && mcopy -i HDD-C.dmg HELLO.PRG ::AUTO/"));
    ASSERT_EQ(m.run(1500), 0) << m.console_tail();
    EXPECT_EQ(printed(m), "Hello from the AUTO folder\r\n") << m.console_tail();
}

// A new image renamed into place while the machine runs is found by the next Reset: EmuTOS,
// started again, installs drive C: and asks for its parameter block.
namespace renamed {
fs::path dir;
constexpr int RESET_AT = 300, LIMIT = 1500;
int frames = 0;
uint32_t drvbits_before = 0;
bool served = false;
void before_go() {
    EnableHD = 1;
    ASSERT_EQ(create_hd(), 1);
}
void on_frame() {
    if (++frames == RESET_AT) {
        drvbits_before = get_long(0x4C2);
        fs::rename(dir / "HDD (Empty).dmg", dir / "HDD-C.dmg");
        HandleMenu(menu_command(MENU_EMULATION, ITEM_RESET));
    }
    // The block Getbpb leaves for C: starts with 512 bytes per sector and 4 sectors per cluster.
    served = frames > RESET_AT && (get_long(0x4C2) & 4) && get_word(HDD_BPB_ADDR) == 512 &&
             get_word(HDD_BPB_ADDR + 2) == 4;
    if (served || frames >= LIMIT) bQuitProgram = 1;
}
} // namespace renamed

TEST(BootHdd, AResetFindsANewlyRenamedImage) {
    if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path;
    whole_machine::folder f(whole_machine::read_bytes(rom_path));
    renamed::dir = f.dir;
    testing::internal::CaptureStdout();
    whole_machine::run(f, 0, renamed::on_frame, renamed::before_go);
    const std::string out = testing::internal::GetCapturedStdout();
    close_hdd();
    EXPECT_EQ(renamed::drvbits_before & 4, 0u) << "no drive C: before the reset";
    EXPECT_TRUE(renamed::served) << "after " << renamed::frames << " frames\n" << out;
    EXPECT_NE(out.find("loaded HDD-C.dmg\n"), std::string::npos) << out;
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

// Blitter starts seen on the I/O page: a control byte with bit 7 while lines are set, and how
// many of them had run to the end (y_count 0, no transfer running) when the write returned.
struct blit_count {
    static inline long started = 0, finished = 0;
    static inline memory_bank bank{};

    static std::optional<uint32_t> control_byte(uint32_t a, int size, uint32_t v) {
        a &= 0xFFFFFF;
        if (a >= 0xFF7F30 && a <= 0xFF7F6D) a += 0xAD0;
        if (size == 1 && a == 0xFF8A3C) return v & 0xFF;
        if (size == 2 && a == 0xFF8A3C) return (v >> 8) & 0xFF;
        if (size == 4 && a == 0xFF8A3A) return (v >> 8) & 0xFF;
        if (size == 4 && a == 0xFF8A3C) return v >> 24;
        return std::nullopt;
    }
    template <int Size, void (*&Put)(uint32_t, uint32_t)> static void put(uint32_t a, uint32_t v) {
        const auto c = control_byte(a, Size, v);
        const bool starts = c && (*c & 0x80) && y_count != 0;
        Put(a, v);
        started += starts;
        finished += starts && y_count == 0 && blit == 0;
    }
    static inline void (*lput)(uint32_t, uint32_t) = nullptr;
    static inline void (*wput)(uint32_t, uint32_t) = nullptr;
    static inline void (*bput)(uint32_t, uint32_t) = nullptr;
    static void install() {
        bank = hardmem_bank;
        lput = hardmem_bank.lput, wput = hardmem_bank.wput, bput = hardmem_bank.bput;
        bank.lput = put<4, lput>, bank.wput = put<2, wput>, bank.bput = put<1, bput>;
        for (uint32_t page = 0xFF; page < 0x10000; page += 0x100) mem_banks[page] = &bank;
    }
};

// With the Blitter setting on, EmuTOS draws its desktop through the chip: the machine runs in a
// child process of the test (its start-up is the program's own), counting the transfers on the
// I/O page, and the picture passes the same checks as without the Blitter.
TEST(Boot, EmuTosReachesTheDesktopWithTheBlitter) {
    if (!fs::exists(rom_path)) GTEST_SKIP() << "EmuTOS image not found at " << rom_path;
    Machine m(0, 0, 1);
    const fs::path counts = m.dir / "blits.txt";
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!std::freopen(m.log.c_str(), "w", stdout)) _exit(3);
        plat::init(false, 0, nullptr);
        set_app_dir(m.dir);
        ReadInPrefs();
        WriteOutPrefs();
        custom_init();
        blit_count::install();
        static int frames_left = FRAMES_UNDER_TEST;
        frame_end_hook = [] {
            if (--frames_left == 0) bQuitProgram = 1;
        };
        bQuitProgram = 0;
        m68k_go(1);
        const bool shot = write_screenshot(m.shot);
        std::FILE* f = std::fopen(counts.c_str(), "w");
        if (f) std::fprintf(f, "%ld %ld %d\n", blit_count::started, blit_count::finished, int(Blitter));
        if (f) std::fclose(f);
        std::fflush(stdout);
        _exit(shot && f ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << m.console_tail();
    long started = 0, finished = 0;
    int setting = 0;
    std::ifstream(counts) >> started >> finished >> setting;
    EXPECT_EQ(setting, 1);
    EXPECT_GT(started, 0) << "EmuTOS did not use the Blitter";
    EXPECT_EQ(finished, started);
    Image img;
    ASSERT_TRUE(read_png(m.shot, img)) << "no screenshot\n" << m.console_tail();
    expect_desktop(img, m.console_tail());
}

} // namespace
