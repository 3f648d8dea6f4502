// The program end to end, headless: start-up lines, --frames, the shut-down and the preferences.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "spine_rig.h"

using namespace spine_test;

namespace {

// A status of -1 means that the program could not be started or did not exit normally. It equals
// neither of the exit codes the tests expect, 0 and 2.
struct run_result {
    int status = -1;
    std::string out;
};

// Runs the program through the shell and collects its standard output; stderr is thrown away.
// `args` is pasted in as it stands, so callers quote their own paths. TMPDIR is set to the parent
// of `config`, which is why most tests pass a "cfg" folder inside their temporary one.
run_result run_vintarium(const std::string& args, const fs::path& config) {
    // A private TMPDIR: working copies that other runs left in the shared one are not ours to report.
    const std::string cmd = "XDG_CONFIG_HOME='" + config.string() + "' TMPDIR='" + config.parent_path().string() +
                            "' '" VINTARIUM_BINARY_DIR "/vintarium' " + args + " 2>/dev/null";
    run_result r;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // pclose() waits for the program to end, so it comes after the output has been read to its
    // end; a program stuck on a full pipe would not finish. The exit code means something only if
    // WIFEXITED says so.
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The line ends are dropped, and a final newline adds no empty line at the end.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

TEST(SpineRun, HeadlessStartRunsFramesAndWritesPrefs) {
    temp_dir d;
    write_file(d.path / "tos.img", make_rom(1, 4));
    const auto r = run_vintarium("--headless --frames 3 --app-dir '" + d.path.string() + "'", d.path / "cfg");
    ASSERT_EQ(r.status, 0) << r.out;
    // The start-up lines in their exact order. Lines printed later, during the run and the
    // shut-down, may follow and are not compared.
    static const std::vector<std::string> expected = {
        "---Vintarium Atari ST Emulator---",
        "Vintarium by the Vintarium developers",
        "Version 1.5 (build 1), 2025",
        "Booting the ST...",
        "Shifter initied...",
        "MFP initied...",
        "ACIAs initied...",
        "Sound disabled",
        "Building the 68000...",
        "Building the MMU and loading TOS...",
        "4Mb ST RAM",
        "HDD.SYS driver found and loaded at 0xfa0000", // the built-in driver: no cart.img
        "TOS 1.4",
        "Events manager initied...",
        "Quicktime & Midi initialisation...",
        "Midi State restored...",
    };
    const auto got = lines_of(r.out);
    // Stops the test here if lines are missing, since the loop below indexes `got` by the length
    // of `expected`.
    ASSERT_GE(got.size(), expected.size()) << r.out;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;
    const auto prefs = d.path / "cfg" / "vintarium" / "Vintarium 1.5 Prefs";
    ASSERT_TRUE(fs::exists(prefs));
    EXPECT_EQ(fs::file_size(prefs), 3372u);
    const auto bytes = read_file(prefs);
    const std::string rom = (d.path / "tos.img").string();
    EXPECT_EQ(std::string(bytes.begin() + 301, bytes.begin() + 301 + long(rom.size())), rom)
        << "the loaded TOS path is kept";
}

TEST(SpineRun, OnlyInsertedDefaultDisksAreAnnounced) {
    temp_dir d;
    write_file(d.path / "tos.img", make_rom(1, 4));
    write_file(d.path / "disk1.st", {}); // refused by the floppy code
    // 80 tracks of 2 sides with 9 sectors of 512 bytes each make 737280 bytes.
    write_file(d.path / "disk2.st", std::vector<uint8_t>(737280)); // a plain 720 KB image
    const auto r = run_vintarium("--headless --frames 1 --app-dir '" + d.path.string() + "'", d.path / "cfg");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Disk1.st inserted in drive A"), std::string::npos);
    // The positions in the output are compared to show that the disk is announced after the TOS
    // line and before the events manager starts.
    const size_t tos_line = r.out.find("TOS 1.4\n"), disk = r.out.find("Disk2.st inserted in drive B\n"),
                 events = r.out.find("Events manager initied...\n");
    ASSERT_NE(disk, std::string::npos) << r.out;
    EXPECT_LT(tos_line, disk);
    EXPECT_LT(disk, events);
}

// A link to a missing file at any of the application folder's names is said, and the file is taken
// as one that cannot be opened, not as no file.
TEST(SpineRun, LinksToMissingFilesAreSaid) {
    temp_dir d;
    write_file(d.path / "tos.img", make_rom(1, 4));
    const char* names[] = {"disk1.st", "disk2.st", "HDD-C.dmg", "HDD-D.dmg", "cart.img", "Auto Saved State"};
    // The "gone" folder is not created, so each of these links leads nowhere.
    for (const char* name : names) fs::create_symlink(d.path / "gone" / name, d.path / name);
    const auto r = run_vintarium("--headless --frames 1 --app-dir '" + d.path.string() + "'", d.path / "cfg");
    // None of these six files is needed to start, so the run still ends with 0. The TOS image is
    // different: with a dead link in its place, the second run has to fail.
    EXPECT_EQ(r.status, 0);
    for (const char* name : names)
        EXPECT_NE(r.out.find(std::string(name) + " is a link to a missing file"), std::string::npos) << r.out;
    for (const std::string& line :
         {"Floppy image refused: " + (d.path / "disk1.st").string(),
          "Cartridge not loaded: " + (d.path / "cart.img").string(), std::string("HDD-C.dmg could not be opened")})
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;

    // The real image has to go first, as a link cannot be created under a name that is taken.
    fs::remove(d.path / "tos.img");
    fs::create_symlink(d.path / "gone" / "tos.img", d.path / "tos.img");
    const auto no_tos = run_vintarium("--headless --frames 1 --app-dir '" + d.path.string() + "'", d.path / "cfg");
    EXPECT_NE(no_tos.status, 0);
    EXPECT_NE(no_tos.out.find("tos.img is a link to a missing file\n"), std::string::npos) << no_tos.out;
}

TEST(SpineRun, MissingTosAndCancelledSearchEndsAtOnce) {
    temp_dir d;
    // The application folder is empty and there is no saved path to fall back on, so no TOS can be
    // found and the run must end with an error.
    const auto r = run_vintarium("--headless --frames 3 --app-dir '" + d.path.string() + "'", d.path / "cfg");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out.find("TOS 1.4"), std::string::npos);
}

// Exit status 2 marks a refused command line, which keeps it apart from a failed start. The frame
// count has to be a whole number from 1 up to the int range: 2147483648 is one more than a 32-bit
// int holds, "12x" has a trailing letter, and '' reaches the program as an empty argument.
TEST(SpineRun, BadArgumentsAreRefused) {
    temp_dir d;
    EXPECT_EQ(run_vintarium("--frames 0", d.path).status, 2);
    EXPECT_EQ(run_vintarium("--bogus", d.path).status, 2);
    // Frame counts out of range never run (one of them used to run forever).
    for (const char* n : {"99999999999999999999", "2147483648", "-5", "12x", "''", "+"})
        EXPECT_EQ(run_vintarium(std::string("--headless --frames ") + n, d.path).status, 2) << n;
}

} // namespace
