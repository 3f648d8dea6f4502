// Floppy images: geometry from the size and the boot sector, insertion and ejection, MSA and gzip
// images with their working copies, hostile MSA and gzip files.
#include <sys/wait.h>

#include <array>

#include "tests/floppy_fixtures.h"
#include "tests/host_fixtures.h"

using namespace floppy_test;

namespace {

struct size_case {
    int32_t size, sides, tracks, spt; // 7/7: no table row fits, the old values stay
};
TEST(FloppyGeometry, SizeGuess) {
    static constexpr std::array cases = {
        size_case{737280, 2, 80, 9},  size_case{368640, 1, 80, 9},  size_case{819200, 2, 80, 10},
        size_case{901120, 2, 80, 11}, size_case{409600, 1, 80, 10}, size_case{450560, 1, 80, 11},
        size_case{755712, 2, 82, 9},  size_case{666111, 1, 7, 7},   size_case{666112, 2, 7, 7},
        size_case{200001, 1, 7, 7},
    };
    for (const auto& c : cases) {
        drive_geometry g{5, 0, 7, 7, 0};
        guess_geometry(g, c.size);
        EXPECT_EQ(g.sides, c.sides) << c.size;
        EXPECT_EQ(g.cylinder, 0) << c.size;
        EXPECT_EQ(g.bytes_per_sector, 512) << c.size;
        EXPECT_EQ(g.tracks, c.tracks) << c.size;
        EXPECT_EQ(g.sectors_per_track, c.spt) << c.size;
    }
}

using FloppyImages = floppy_machine;

struct boot_case {
    boot_geometry g;
    uint32_t file_size;
    int32_t from_boot; // init_fdc result: 0 boot sector used
    int32_t sides, tracks, spt;
};
TEST_F(FloppyImages, BootSectorGeometry) {
    static constexpr std::array cases = {
        boot_case{{512, 1440, 2, 9, 2}, 737280, 0, 2, 80, 9},
        boot_case{{512, 1440, 2, 9, 1}, 737280, 0, 2, 160, 9}, // one side on a big file: two
        boot_case{{512, 720, 2, 9, 1}, 368640, 0, 1, 80, 9},
        boot_case{{512, 720, 2, 9, 1}, 737280, 0, 1, 80, 9}, // nsect <= 799 stays one side
        boot_case{{512, 1600, 2, 10, 2}, 819200, 0, 2, 80, 10},
        boot_case{{512, 1440, 0, 9, 2}, 737280, 1, 2, 80, 9}, // no sectors per cluster: size guess
        boot_case{{512, 1440, 2, 9, 3}, 901120, 1, 2, 80, 11}, // three sides
        boot_case{{512, 1440, 2, 82, 2}, 901120, 1, 2, 80, 11},
        boot_case{{512, 1440, 2, 0, 2}, 819200, 1, 2, 80, 10},
        boot_case{{512, 1440, 2, 9, 0}, 368640, 1, 1, 80, 9},
    };
    for (const auto& c : cases) {
        bytes img = numbered_image(c.file_size);
        put_boot(img, c.g);
        ASSERT_EQ(insert('a', put("boot.st", img)), 1);
        const std::string what = std::to_string(c.g.nsect) + "/" + std::to_string(c.g.spt) + "/" +
                                 std::to_string(c.g.sides) + "/" + std::to_string(c.g.spc);
        EXPECT_EQ(disk[0].sides, c.sides) << what;
        EXPECT_EQ(disk[0].tracks, c.tracks) << what;
        EXPECT_EQ(disk[0].sectors_per_track, c.spt) << what;
        EXPECT_EQ(disk[0].bytes_per_sector, 512) << what;
        EXPECT_EQ(init_fdc(0), c.from_boot) << what;
        rem_drive('A');
    }
}

TEST_F(FloppyImages, InsertEjectAndSizeLimit) {
    bool alerted = false;
    EXPECT_EQ(insert('A', put("small.st", bytes(200000, 0)), &alerted), 0);
    EXPECT_TRUE(alerted);
    EXPECT_EQ(drive_bits, 0);
    EXPECT_EQ(insert('A', tmp.path / "missing.st", &alerted), 0);
    EXPECT_TRUE(alerted);

    const fs::path p = put("ok.st", bytes(200001, 0));
    EXPECT_EQ(insert('b', p, &alerted), 1);
    EXPECT_FALSE(alerted);
    EXPECT_EQ(drive_bits, 2);
    EXPECT_GT(drive_fd[1], 2);
    EXPECT_EQ(WPDisk[1], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(diskbpath + 1), diskbpath[0]), p.string());
    // An occupied drive refuses quietly and keeps its image.
    const int32_t fd = drive_fd[1];
    EXPECT_EQ(insert('B', put("other.st", bytes(737280, 0)), &alerted), 0);
    EXPECT_FALSE(alerted);
    EXPECT_EQ(drive_fd[1], fd);

    EXPECT_EQ(rem_drive('C'), 0);
    EXPECT_EQ(rem_drive('a'), 0);
    EXPECT_EQ(rem_drive('b'), 1);
    EXPECT_EQ(drive_bits, 0);
    EXPECT_EQ(drive_fd[1], -1);
    EXPECT_EQ(WPDisk[1], 0x40);
    EXPECT_EQ(rem_drive('B'), 0);
}

TEST_F(FloppyImages, WriteProtectionPerDrive) {
    WPD = 64;
    ASSERT_EQ(insert('A', put("a.st", bytes(737280, 0))), 1);
    WPD = 0;
    ASSERT_EQ(insert('B', put("b.st", bytes(737280, 0))), 1);
    EXPECT_EQ(WPDisk[0], 0x40);
    EXPECT_EQ(WPDisk[1], 0);
    apply_write_protect();
    EXPECT_EQ(WPDisk[0], 0);
    rem_drive('B');
    EXPECT_EQ(WPDisk[0], 0); // ejecting B leaves A alone

    // A running executable opens only read-only, even for root.
    rem_drive('A');
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const int probe = open(self.c_str(), O_RDWR);
    if (probe >= 0) {
        close(probe);
        GTEST_SKIP() << "this kernel lets the running executable open for writing";
    }
    ASSERT_EQ(insert('A', self), 1);
    EXPECT_EQ(WPDisk[0], 0x40);
    apply_write_protect();
    EXPECT_EQ(WPDisk[0], 0x40);
}

TEST_F(FloppyImages, MsaExpandsIntoPrivateWorkingCopy) {
    const bytes img = dd_image();
    const bytes msa = make_msa(img, 9, 2);
    ASSERT_LT(msa.size(), img.size());
    const fs::path p = put("game.msa", msa);
    ASSERT_EQ(insert('A', p), 1);
    EXPECT_EQ(stsize, 737280);
    EXPECT_EQ(disk[0].sides, 2);
    EXPECT_EQ(disk[0].tracks, 80);
    EXPECT_EQ(disk[0].sectors_per_track, 9);
    const fs::path dir = floppy_work_dir(0);
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read_file(dir / "temp1.st"), img);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(diskapath + 1), diskapath[0]), p.string());
    rem_drive('A');
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(read_file(p), msa); // nothing written: the original is not rewritten
}

TEST_F(FloppyImages, MsaRecordsAndFirstTrack) {
    // Track records by hand: a 4-byte run record stands for a whole blank side.
    const bytes run = {0x00, 0x04, 0xE5, 0x00, 0x12, 0x00};
    bytes msa = {0x0E, 0x0F, 0, 9, 0, 1, 0, 2, 0, 79};
    for (int i = 0; i < 78 * 2; i++) msa.insert(msa.end(), run.begin(), run.end());
    const fs::path p = put("late.msa", msa);
    ASSERT_EQ(insert('B', p), 1);
    EXPECT_EQ(stsize, 737280); // tracks 0 and 1 are blank, before the file's first track
    EXPECT_EQ(read_file(fs::path(floppy_work_dir(1)) / "temp2.st"), bytes(737280, 0));
}

// Hostile MSA files: each refused with alert 7, the drive left empty and no working copy left.
struct hostile_case {
    const char* what;
    size_t offset; // where to poke (SIZE_MAX: truncate to `value` bytes instead)
    std::array<uint8_t, 4> poke;
    size_t poke_len;
};
TEST_F(FloppyImages, HostileMsaRefused) {
    // Base: a valid 9-sector, 2-sided file of 24 tracks in raw records (221184 bytes expanded).
    bytes good = {0x0E, 0x0F, 0, 9, 0, 1, 0, 0, 0, 23};
    for (int side = 0; side < 48; side++) {
        good.insert(good.end(), {0x12, 0x00});
        for (int i = 0; i < 4608; i++) good.push_back(uint8_t(i * 7 + side));
    }
    ASSERT_EQ(insert('A', put("good.msa", good)), 1);
    ASSERT_EQ(stsize, 221184);
    rem_drive('A');
    const size_t rec1 = 10, rec2 = 10 + 2 + 4608;
    static constexpr size_t TRUNC = SIZE_MAX;
    static const std::array cases = {
        hostile_case{"no sectors", 2, {0, 0}, 2},
        hostile_case{"20 sectors", 2, {0, 20}, 2},
        hostile_case{"81 sectors", 2, {0, 81}, 2},
        hostile_case{"3 sides", 4, {0, 2}, 2},
        hostile_case{"sides word high byte", 4, {1, 0}, 2},
        hostile_case{"first after last", 6, {0, 30}, 2},
        hostile_case{"last track 200", 8, {0, 200}, 2},
        hostile_case{"record longer than a side", rec1, {0x12, 0x01}, 2},
        hostile_case{"record of 0xFFFF", rec1, {0xFF, 0xFF}, 2},
        hostile_case{"run past the side", rec1, {0x00, 0x04}, 2}, // record: first 4 data bytes
        hostile_case{"short side", rec2, {0x00, 0x01}, 2}, // 1 literal byte
        hostile_case{"marker without count", rec2, {0x00, 0x02}, 2},
        hostile_case{"truncated in a record", TRUNC, {}, 100},
        hostile_case{"truncated in a length", TRUNC, {}, rec2 + 1},
        hostile_case{"header only", TRUNC, {}, 10},
        hostile_case{"short header", TRUNC, {}, 6},
    };
    for (const auto& c : cases) {
        bytes m = good;
        if (c.offset == TRUNC) {
            m.resize(c.poke_len);
        } else {
            std::copy(c.poke.begin(), c.poke.begin() + c.poke_len, m.begin() + c.offset);
        }
        if (std::string(c.what) == "run past the side") {
            const bytes run = {0xE5, 0x00, 0x12, 0x01}; // 4609 bytes
            std::copy(run.begin(), run.end(), m.begin() + rec1 + 2);
        }
        if (std::string(c.what) == "marker without count") {
            m[rec2 + 2] = 0x41;
            m[rec2 + 3] = 0xE5; // the marker's value and count lie beyond the record
        }
        const fs::path p = put("bad.msa", m);
        bool alerted = false;
        // The header-only and short files are refused too: as MSA (no tracks) or by their size.
        EXPECT_EQ(insert('A', p, &alerted), 0) << c.what;
        EXPECT_TRUE(alerted) << c.what;
        EXPECT_EQ(drive_bits, 0) << c.what;
        EXPECT_EQ(drive_fd[0], -1) << c.what;
        EXPECT_EQ(floppy_work_dir(0), "") << c.what;
        rem_drive('A');
    }
}

TEST_F(FloppyImages, GzipImages) {
    const bytes img = dd_image();
    // Names ending in ".gz" in any case are unpacked, down to four characters.
    for (const char* name : {"disk.st.gz", "DISK.ST.GZ", "a.Gz"}) {
        const fs::path p = tmp.path / name;
        write_gz(p, img);
        ASSERT_EQ(insert('B', p), 1) << name;
        const fs::path dir = floppy_work_dir(1);
        EXPECT_EQ(read_file(dir / "tempgzip.st"), img) << name;
        EXPECT_EQ(disk[1].tracks, 80);
        rem_drive('B');
        EXPECT_FALSE(fs::exists(dir));
    }
    EXPECT_FALSE(IsGZip("/x/.gz"));
    EXPECT_TRUE(IsGZip("/x/a.gz"));
    EXPECT_TRUE(IsZip("/x/a.zip"));
    EXPECT_FALSE(IsZip("/x/.zip"));

    // An MSA image inside gzip: one working file per drive, the expanded one.
    const fs::path pm = tmp.path / "game.msa.gz";
    write_gz(pm, make_msa(img, 9, 2));
    ASSERT_EQ(insert('A', pm), 1);
    const fs::path dir = floppy_work_dir(0);
    EXPECT_EQ(read_file(dir / "temp1.st"), img);
    EXPECT_FALSE(fs::exists(dir / "tempgzip.st"));
}

TEST_F(FloppyImages, GzipFailuresRefused) {
    const bytes img = dd_image();
    const fs::path good = tmp.path / "good.st.gz";
    write_gz(good, img);
    const bytes packed = read_file(good);

    bytes corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0xFF;
    bytes badcrc = packed;
    badcrc[badcrc.size() - 6] ^= 0x01; // CRC-32 in the trailer
    bytes truncated(packed.begin(), packed.begin() + packed.size() / 2);
    struct fail_case {
        const char* name;
        bytes content;
    };
    const std::array cases = {
        fail_case{"corrupt.st.gz", corrupt}, fail_case{"crc.st.gz", badcrc}, fail_case{"truncated.st.gz", truncated},
        fail_case{"raw.st.gz", img}, // not gzip data at all: never taken as a raw disk
    };
    for (const auto& c : cases) {
        bool alerted = false;
        EXPECT_EQ(insert('A', put(c.name, c.content), &alerted), 0) << c.name;
        EXPECT_TRUE(alerted) << c.name;
        EXPECT_EQ(drive_bits, 0) << c.name;
        EXPECT_EQ(floppy_work_dir(0), "") << c.name;
    }
    // Unpacking to the limit or beyond is refused too.
    const fs::path big = tmp.path / "big.st.gz";
    write_gz(big, bytes(GZ_LIMIT, 0));
    bool alerted = false;
    EXPECT_EQ(insert('A', big, &alerted), 0);
    EXPECT_TRUE(alerted);
    const fs::path under = tmp.path / "under.st.gz";
    write_gz(under, bytes(GZ_LIMIT - 1, 0));
    EXPECT_EQ(insert('A', under), 1);
}

// Every refusal names the file and says why, so two documents refused at once can be told apart.
TEST_F(FloppyImages, RefusalsNameTheFileAndTheReason) {
    bytes bad_header = {0x0E, 0x0F, 0, 30, 0, 1, 0, 0, 0, 79};
    bytes cut_msa = make_msa(dd_image(), 9, 2);
    cut_msa.resize(cut_msa.size() / 2);
    const fs::path gz = tmp.path / "whole.st.gz";
    write_gz(gz, dd_image());
    bytes cut_gz = read_file(gz);
    cut_gz.resize(cut_gz.size() / 2);
    fs::create_directory(tmp.path / "folder.st");
    ASSERT_TRUE(host_test::make_fifo(tmp.path / "pipe.st"));
    ASSERT_TRUE(host_test::make_fifo(tmp.path / "pipe.st.gz"));
    struct refusal_case {
        const char* name;
        const bytes* content; // null: the file is made above or not at all
        const char* reason;
    };
    const bytes short_file(1000, 0), raw(300000, 0);
    const std::array cases = {
        refusal_case{"short.st", &short_file, "at 1000 bytes it is too short to be a floppy image"},
        refusal_case{"header.msa", &bad_header, "its MSA header is not valid"},
        refusal_case{"cut.msa", &cut_msa, "its MSA tracks are damaged or truncated"},
        refusal_case{"raw.st.gz", &raw, "it is not gzip data"},
        refusal_case{"cut.st.gz", &cut_gz, "its gzip data is"},
        refusal_case{"missing.st", nullptr, "No such file or directory"},
        refusal_case{"folder.st", nullptr, "it is not a regular file"},
        refusal_case{"pipe.st", nullptr, "it is not a regular file"}, // never blocks in open
        refusal_case{"pipe.st.gz", nullptr, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        const fs::path p = c.content ? put(c.name, *c.content) : tmp.path / c.name;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(add_drive('A', p.string()), 0) << c.name;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("This floppy image cannot be inserted."), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("\"") + c.name + "\" cannot be used: " + c.reason), std::string::npos)
            << c.name << ": " << err;
        EXPECT_EQ(drive_bits, 0) << c.name;
    }
}

// The working copy of a packed image cannot be written (a full temporary folder): the folder and
// the host's error are named, and the partial copy is removed.
TEST_F(FloppyImages, WorkingCopyFailuresNameTheFolder) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    const fs::path msa = put("game.msa", make_msa(dd_image(), 9, 2));
    auto refusal_of = [&](const fs::path& tmpdir) {
        setenv("TMPDIR", tmpdir.c_str(), 1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(add_drive('A', msa.string()), 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (old) setenv("TMPDIR", saved.c_str(), 1);
        else unsetenv("TMPDIR");
        EXPECT_EQ(drive_bits, 0);
        return err;
    };
    host_test::small_fs full;
    if (!full.mounted) GTEST_SKIP() << "no full file system for the working copy: " << full.why;
    const std::string none = refusal_of(full.path);
    EXPECT_NE(none.find("could not be written: No space left on device"), std::string::npos) << none;
    EXPECT_EQ(std::distance(fs::directory_iterator(full.path), fs::directory_iterator()), 0)
        << "the failed working copy is removed";
}

// TMPDIR that is unset, missing, not a folder or relative: the working copy goes to /tmp and a line
// says why; a usable TMPDIR takes it in silence.
TEST_F(FloppyImages, TmpdirFallbackIsSaid) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    const fs::path msa = put("game.msa", make_msa(dd_image(), 9, 2));
    const fs::path missing = tmp.path / "gone", file = put("plain-file", {1});
    struct tmpdir_case {
        const char* value; // null: unset
        std::string line; // empty: nothing is said
        std::string folder;
    };
    const tmpdir_case cases[] = {
        {missing.c_str(), "TMPDIR " + missing.string() + " cannot be used: No such file or directory", "/tmp"},
        {nullptr, "", "/tmp"}, // the system's default: no fallback to tell of
        {file.c_str(), "TMPDIR " + file.string() + " is not a folder", "/tmp"},
        {"relative", "TMPDIR relative is not an absolute path", "/tmp"},
        {tmp.path.c_str(), "", tmp.path.string()},
    };
    for (const auto& c : cases) {
        if (c.value) setenv("TMPDIR", c.value, 1);
        else unsetenv("TMPDIR");
        ::testing::internal::CaptureStdout();
        const int inserted = add_drive('A', msa.string());
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string dir = floppy_work_dir(0);
        rem_drive('A');
        EXPECT_EQ(inserted, 1) << c.line;
        if (c.line.empty()) EXPECT_EQ(out.find("working copies go to"), std::string::npos) << out;
        else EXPECT_NE(out.find(c.line + "; working copies go to /tmp\n"), std::string::npos) << out;
        EXPECT_EQ(dir.rfind(c.folder + "/vintarium-", 0), 0u) << dir;
    }
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

// A working copy whose run is gone is reported at the next start with its path, and kept.
TEST_F(FloppyImages, OrphanedWorkingCopyIsReported) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.path.c_str(), 1);
    // A finished child's process number stands for a run that no longer exists.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const fs::path orphan = tmp.path / ("vintarium-" + std::to_string(gone) + "-AbC123");
    const fs::path live = tmp.path / ("vintarium-" + std::to_string(getppid()) + "-XyZ789");
    for (const fs::path& d : {orphan, live}) {
        fs::create_directory(d);
        write_file(d / "temp1.st", bytes(16, 1));
    }
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    report_orphaned_work();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_EQ(out,
              "A floppy working copy left by an earlier run is kept in " + (orphan / "temp1.st").string() + "\n");
    EXPECT_NE(err.find((orphan / "temp1.st").string()), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(orphan / "temp1.st"));
}

} // namespace
