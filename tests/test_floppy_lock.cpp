// Floppy images are locked while inserted: a second writer of one file, in this run or in another
// running copy of the program, gets the image write-protected and is told so.
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "spine_rig.h"
#include "tests/floppy_fixtures.h"

using namespace floppy_test;

namespace {

struct FloppyLock : floppy_machine {
    // Inserts and returns what was said on either stream.
    std::string insert_saying(char letter, const fs::path& p, int& result) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        result = add_drive(letter, p.string());
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    }
    // A sector write on drive `d` from RAM; the controller's status.
    uint32_t write_sector(int d) {
        snd_porta = (d == 0 ? 0x04 : 0x02) | 0x01;
        disk[d].cylinder = fdc_track = 0;
        std::fill(chipmemory + 0x10000, chipmemory + 0x10200, 0x77);
        sector_command(0xA0, 2, 1, 0x10000);
        return uint32_t(fdc_status);
    }
    static bool locked_elsewhere(const fs::path& p) {
        const int fd = open(p.c_str(), O_RDONLY);
        const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0;
        close(fd);
        return busy;
    }
};

TEST_F(FloppyLock, OneImageInBothDrivesHasOneWriter) {
    const fs::path a = put("a.st", dd_image()), link = tmp.path / "link.st";
    fs::create_symlink(a, link);
    const bytes before = read_file(a);
    int r = 0;
    EXPECT_EQ(insert_saying('A', a, r).find("in use"), std::string::npos);
    ASSERT_EQ(r, 1);
    EXPECT_TRUE(locked_elsewhere(a));
    const std::string said = insert_saying('B', link, r);
    ASSERT_EQ(r, 1);
    EXPECT_NE(said.find("link.st is in the other drive already: drive B has it write-protected"), std::string::npos)
        << said;
    EXPECT_EQ(WPDisk[1], 0x40);
    EXPECT_EQ(write_sector(1) & FDC_WPROT, FDC_WPROT);
    EXPECT_EQ(read_file(a), before);
    EXPECT_EQ(write_sector(0) & (FDC_WPROT | FDC_RNF), 0u) << "drive A writes";
    rem_drive('A');
    rem_drive('B');
    EXPECT_FALSE(locked_elsewhere(a)) << "an eject gives the lock back";
}

// The write-back of a packed image puts a new file in the original's place: the lock goes with it.
TEST_F(FloppyLock, PackedImageKeepsItsLockThroughTheWriteBack) {
    const fs::path msa = put("x.msa", make_msa(dd_image(), 9, 2));
    const auto inode = [](const fs::path& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        return st.st_ino;
    };
    const ino_t first = inode(msa);
    int r = 0;
    insert_saying('A', msa, r);
    ASSERT_EQ(r, 1);
    ASSERT_EQ(write_sector(0) & (FDC_WPROT | FDC_RNF), 0u);
    for (int i = 0; i < FLOPPY_IDLE_FRAMES; i++) floppy_frame();
    ASSERT_NE(inode(msa), first) << "the image was written back";
    EXPECT_TRUE(locked_elsewhere(msa));
    rem_drive('A');
    EXPECT_FALSE(locked_elsewhere(msa));
}

// Another running copy of the program, started on the same application folder's disk1.st.
TEST_F(FloppyLock, AnotherRunningCopyAndThisOneNeverBothWrite) {
    spine_test::temp_dir app;
    spine_test::write_file(app.path / "tos.img", spine_test::make_rom(1, 4));
    const fs::path disk1 = app.path / "disk1.st";
    write_file(disk1, dd_image());
    const bytes before = read_file(disk1);
    const std::string program = VINTARIUM_BINARY_DIR "/vintarium";
    const fs::path log = app.path / "log";
    const auto start = [&](const char* frames) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("XDG_CONFIG_HOME", (app.path / "cfg").c_str(), 1);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            execl(program.c_str(), program.c_str(), "--headless", "--app-dir", app.path.c_str(), "--frames", frames,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    const auto exit_status = [](pid_t pid) {
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    const auto text = [&] {
        const bytes b = read_file(log);
        return std::string(b.begin(), b.end());
    };

    // The other copy inserts disk1.st first: this one gets it write-protected.
    const pid_t other = start("100000");
    for (int i = 0; i < 400 && text().find("Disk1.st inserted in drive A") == std::string::npos; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_NE(text().find("Disk1.st inserted in drive A"), std::string::npos) << text();
    int r = 0;
    const std::string said = insert_saying('A', disk1, r);
    EXPECT_EQ(r, 1);
    EXPECT_NE(said.find("disk1.st is in use by another copy of Vintarium"), std::string::npos) << said;
    EXPECT_EQ(write_sector(0) & FDC_WPROT, FDC_WPROT);
    rem_drive('A');
    kill(other, SIGTERM);
    EXPECT_EQ(exit_status(other), 0) << text();
    EXPECT_EQ(read_file(disk1), before);

    // This one holds it: the other copy is told at its start.
    ASSERT_EQ(insert_saying('A', disk1, r).find("in use"), std::string::npos);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(exit_status(start("2")), 0);
    EXPECT_NE(text().find("disk1.st is in use by another copy of Vintarium: drive A has it write-protected"),
              std::string::npos)
        << text();
}

} // namespace
