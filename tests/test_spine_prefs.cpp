// The preferences record: every offset on the way out and back, and hostile files.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "chips/shifter.h"
#include "host/platform/platform.h"
#include "spine_rig.h"
#include "tests/host_fixtures.h"

using namespace spine_test;

namespace {

struct PrefsTest : ::testing::Test {
    temp_dir dir;
    // XDG_CONFIG_HOME points into the temporary folder, so reading and writing preferences here
    // does not touch the user's own file. The settings are globals shared by the whole process,
    // which is why every test starts by resetting them.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
        defpref();
        render = 0;
    }
    fs::path file() const { return dir.path / "vintarium" / "Vintarium 1.5 Prefs"; }
    // Reads a little-endian 32-bit value whatever the host's byte order. The bytes are widened to
    // unsigned before shifting, so the top one cannot overflow a signed int: FB FF FF FF comes out
    // as -5. The caller makes sure that off + 3 lies inside the vector.
    static int32_t le(const std::vector<uint8_t>& b, size_t off) {
        return int32_t(uint32_t(b[off]) | (uint32_t(b[off + 1]) << 8) | (uint32_t(b[off + 2]) << 16) |
                       (uint32_t(b[off + 3]) << 24));
    }
};

// Ties a file offset to the global stored there. The pointer lets one table both set the variables
// before writing and check them after reading.
struct offset_case {
    uint32_t offset;
    int32_t* var;
    int32_t value; // set before writing
    int32_t stored; // found in the file
};

TEST_F(PrefsTest, RoundTripAtEveryOffset) {
    const offset_case cases[] = {
        {0, &autograb, 1, 1},  {4, &expand, 1, 1},     {8, &Fastvideo, 1, 1},   {12, &Version, 7, 7},
        {16, &render, 1, 1},   {20, &showFPS, 0, 0},   {24, &vmode, 2, 2},      {28, &Blitter, 1, 1},
        {32, &WPD, 64, 64},    {36, &joytype, 3, 3},   {76, &nsound, 1, 1},     {84, &maxspeed, 1, 1},
        {96, &EnableHD, 0, 0}, {100, &autosave, 0, 0}, {104, &printer, 0, 0},   {108, &cycles_per_instruction, 9, 9},
        {112, &slowfdc, 0, 0}, {120, &mem14mb, 1, 1},  {296, &betterbus, 0, 0},
    };
    for (const auto& c : cases) *c.var = c.value;
    tospath = "/roms/tos 1.04.img";
    ASSERT_EQ(WriteOutPrefs(), 1);
    const auto bytes = read_file(file());
    ASSERT_EQ(bytes.size(), 3372u);
    for (const auto& c : cases) EXPECT_EQ(le(bytes, c.offset), c.stored) << "offset " << c.offset;
    EXPECT_EQ(bytes[40], 0);
    EXPECT_EQ(bytes[41], 0);
    // Offsets 88, 92 and 116 belong to no row of the table, so their expected contents are spelled
    // out here.
    EXPECT_EQ(le(bytes, 88), 1);
    EXPECT_EQ(le(bytes, 92), 0);
    EXPECT_EQ(le(bytes, 116), 1);
    // The path is stored as a length byte at 300, the characters from 301 on and a zero byte after
    // them. The 18 characters of this path fill offsets 301 to 318, and the zero is at 319.
    EXPECT_EQ(bytes[300], tospath.size());
    EXPECT_EQ(std::string(bytes.begin() + 301, bytes.begin() + 301 + long(tospath.size())), tospath);
    EXPECT_EQ(bytes[301 + tospath.size()], 0);
    // The folder made for the file is open to its owner only (mode 0700). The mask keeps just the
    // nine read, write and execute bits for the comparison.
    EXPECT_EQ((fs::status(file().parent_path()).permissions() & fs::perms::all), fs::perms::owner_all);

    // The globals go back to their defaults before reading, so that the values found afterwards
    // come from the file and not from what the test set above.
    defpref();
    render = 0;
    ReadInPrefs();
    for (const auto& c : cases) EXPECT_EQ(*c.var, c.value) << "offset " << c.offset;
    EXPECT_EQ(sound, 1) << "sound follows nsound";
    // Reading the file also hands vmode on to the shifter, so the 2 stored at offset 24 has to
    // appear as its resolution.
    EXPECT_EQ(shifter.resolution, 2);
    EXPECT_EQ(tospath, "/roms/tos 1.04.img");
    EXPECT_TRUE(fs::exists(file())) << "reading keeps the file";
}

TEST_F(PrefsTest, MediumResolutionIsStoredAsLow) {
    vmode = 1;
    ASSERT_EQ(WriteOutPrefs(), 1);
    EXPECT_EQ(le(read_file(file()), 24), 0);
}

TEST_F(PrefsTest, NoFileGivesDefaultsAndWritesOne) {
    // Both start away from their defaults, so the test can see that ReadInPrefs() resets them when
    // there is no file.
    joytype = 3;
    showFPS = 0;
    ReadInPrefs();
    EXPECT_EQ(joytype, 1);
    EXPECT_EQ(showFPS, 1);
    EXPECT_EQ(cycles_per_instruction, 8);
    EXPECT_EQ(tospath, "nothing");
    EXPECT_EQ(fs::file_size(file()), 3372u);
}

TEST_F(PrefsTest, HostileFilesFallBackFieldByField) {
    struct hostile_case {
        const char* what;
        size_t size;
        uint32_t offset; // field poked with `value`
        int32_t value;
        int32_t* var;
        int32_t expect;
    };
    // A value out of range costs only its own field, which falls back to the default: joytype 99
    // becomes 1 and a cycle scale of -5 becomes 8. The 40-byte file ends right behind joytype,
    // which takes bytes 36 to 39, so that field is still read and offset 108 is not.
    const hostile_case cases[] = {
        {"joytype out of range", 3372, 36, 99, &joytype, 1},
        {"negative cycle scale", 3372, 108, -5, &cycles_per_instruction, 8},
        {"WPD neither 0 nor 64", 3372, 32, 63, &WPD, 0},
        {"vmode 7", 3372, 24, 7, &vmode, 0},
        {"valid field kept", 3372, 36, 2, &joytype, 2},
        {"short file keeps what it covers", 40, 36, 3, &joytype, 3},
        {"short file: fields past its end default", 40, 108, 3, &cycles_per_instruction, 8},
        {"empty file", 0, 0, 0, &showFPS, 1},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b(3372, 0);
        auto put = [&](uint32_t off, int32_t v) {
            for (int k = 0; k < 4; ++k) b[off + k] = uint8_t(uint32_t(v) >> (8 * k));
        };
        // These three get valid values first, so the record is sound apart from the poked field.
        // The poke has to come after them, since it may hit the same offset.
        put(36, 1);
        put(108, 8);
        put(20, 1);
        put(c.offset, c.value);
        b[300] = 250; // a 250-character path, which a short file does not reach
        std::memset(b.data() + 301, 'x', 250);
        // Cut last, so that everything beyond the case's size is dropped, the poked value
        // included. A 40-byte file thus loses the path at offset 300, and tospath has to stay
        // "nothing".
        b.resize(c.size);
        fs::create_directories(file().parent_path());
        write_file(file(), b);
        defpref();
        ReadInPrefs();
        EXPECT_EQ(*c.var, c.expect) << c.what;
        EXPECT_EQ(tospath, c.size == 3372 ? std::string(250, 'x') : std::string("nothing")) << c.what;
    }
}

TEST_F(PrefsTest, FailedWriteReportsAndReturnsZero) {
    write_file(dir.path / "vintarium", {1}); // a file where the folder should be
    const std::string target = (dir.path / "vintarium" / "Vintarium 1.5 Prefs").string();
    // Two rounds, because the console line has to come with each failure while the alert on stderr
    // must not repeat. Only the second round can check the alert, as the first may or may not show
    // it.
    for (int i = 0; i < 2; i++) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(WriteOutPrefs(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Preferences not saved: " + target + ": Not a directory\n");
        const std::string err = testing::internal::GetCapturedStderr();
        // The alert comes once a run (this test may run after another failed save in the process).
        if (i == 1) {
            EXPECT_EQ(err.find("could not be written"), std::string::npos) << err;
        }
    }
}

// A preferences file that cannot be read (a folder, a FIFO that would block) is named with the
// host's reason; the defaults are used.
TEST_F(PrefsTest, UnreadableFileIsNamedWithTheReason) {
    struct unread_case {
        const char* what;
        bool fifo;
        const char* why;
    };
    static constexpr unread_case cases[] = {{"a folder", false, "it is not a regular file"},
                                            {"a FIFO", true, "it is not a regular file"}};
    for (const auto& c : cases) {
        fs::create_directories(file().parent_path());
        fs::remove_all(file());
        if (c.fifo) {
            ASSERT_TRUE(host_test::make_fifo(file()));
        } else {
            fs::create_directory(file());
        }
        // A value other than the default 1, so that the check below proves the fallback took
        // place.
        joytype = 3;
        testing::internal::CaptureStdout();
        ReadInPrefs();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Preferences not read: " + file().string() + ": " + c.why + "; the defaults are used\n"),
                  std::string::npos)
            << c.what << ": " << out;
        EXPECT_EQ(joytype, 1) << c.what;
    }
}

// The preferences folder: XDG_CONFIG_HOME when absolute, else HOME when absolute, else the password
// database's home folder; never a folder relative to the current one.
TEST(PrefsFolder, FromTheEnvironmentOrThePasswordDatabase) {
    struct folder_case {
        const char *xdg, *home, *passwd;
        const char* expect;
    };
    // Null stands for a variable that is not set, and an empty or relative path is passed over in
    // the same way. XDG_CONFIG_HOME gets only "vintarium" appended, the two home folders
    // ".config/vintarium". With "x", "h" and "p" nothing absolute is left and the result is an
    // empty path.
    static constexpr folder_case cases[] = {
        {"/x", "/h", "/p", "/x/vintarium"},
        {"x", "/h", "/p", "/h/.config/vintarium"},
        {"", "/h", "/p", "/h/.config/vintarium"},
        {nullptr, "/h", nullptr, "/h/.config/vintarium"},
        {nullptr, "h", "/p", "/p/.config/vintarium"},
        {nullptr, "", "/p", "/p/.config/vintarium"},
        {nullptr, nullptr, "/p", "/p/.config/vintarium"},
        {"x", "h", "p", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::config_dir_from(c.xdg, c.home, c.passwd), fs::path(c.expect))
            << (c.xdg ? c.xdg : "unset") << " " << (c.home ? c.home : "unset") << " "
            << (c.passwd ? c.passwd : "none");

    // The environment naming no absolute folder: the password database's entry of this user.
    const std::string xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // Copied into strings, because the pointers from getenv() may no longer hold once the
    // environment is changed below.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "relative", 1);
    const passwd* pw = getpwuid(getuid());
    // The user may have no entry in the password database, in which case getpwuid() returns null
    // and the expected folder is the empty path.
    const fs::path expect = pw && pw->pw_dir[0] == '/' ? fs::path(pw->pw_dir) / ".config" / "vintarium" : fs::path();
    EXPECT_EQ(plat::config_dir(), expect);
    // A variable that was unset comes back as an empty string, which the folder rules treat like
    // an unset one.
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
}

// Without a preferences folder nothing is saved, a line says so, and nothing lands in the current folder.
TEST(PrefsFolder, NoFolderSavesNothingAndSaysSo) {
    temp_dir cwd;
    const fs::path before = fs::current_path();
    // The current folder becomes an empty temporary one, so a file written by a relative path
    // would show up in the last check.
    fs::current_path(cwd.path);
    testing::internal::CaptureStdout();
    EXPECT_EQ(save_prefs_in({}, thePrefs), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Goes back before any check runs and before temp_dir removes the folder the process stands
    // in.
    fs::current_path(before);
    // rfind() with position 0 matches only at the start of the text, so this asks whether the
    // output begins with the message.
    EXPECT_EQ(out.rfind("Preferences not saved: no folder for them", 0), 0u) << out;
    EXPECT_TRUE(fs::is_empty(cwd.path));
}

} // namespace
