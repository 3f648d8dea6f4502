// Frozen-state files: the writer and reader of the whole file over the modules' block functions.
#include "core/freeze.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "blitter/blitter.h"
#include "chips/fdc.h"
#include "chips/ikbd.h"
#include "chips/mfp.h"
#include "chips/midi.h"
#include "chips/psg.h"
#include "chips/shifter.h"
#include "core/cpu_freeze.h"
#include "core/files.h"
#include "core/host.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/mmu.h"

int32_t frozen_states_available = 1;
int32_t frozen_followups_deferred = 0;

int32_t freeze_interface(std::FILE* f) {
    const uint8_t zero[4] = {};
    return std::fwrite(zero, 1, 4, f) == 4 ? 0 : -1;
}

int32_t unfreeze_interface(std::FILE* f) {
    uint8_t scratch[4];
    return std::fread(scratch, 1, 4, f) == 4 ? 0 : -1;
}

namespace {

struct block_entry {
    const char* name;
    int32_t (*write)(std::FILE*);
    int32_t (*read)(std::FILE*);
};

// The file's block order; the info block comes first and is checked on its own.
const block_entry blocks[] = {
    {"info", freeze_info, unfreeze_info},       {"shifter", freeze_shifter, unfreeze_shifter},
    {"acia", freeze_acia, unfreeze_acia},       {"blitter", freeze_blitter, unfreeze_blitter},
    {"event", freeze_event, unfreeze_event},    {"mfp", freeze_mfp, unfreeze_mfp},
    {"fdc", freeze_fdc, unfreeze_fdc},          {"interface", freeze_interface, unfreeze_interface},
    {"midi", freeze_midi, unfreeze_midi},       {"newmfp", freeze_newmfp, unfreeze_newmfp},
    {"psg", freeze_psg, unfreeze_psg},          {"mmu", freeze_mmu, unfreeze_mmu},
    {"newcpu", freeze_newcpu, unfreeze_newcpu}, {"memory", freeze_memory, unfreeze_memory},
    {"screen", freeze_screen, unfreeze_screen},
};

void report(const char* what, const std::string& path, const std::string& reason) {
    say_in_alert(std::string(what) + path + ": " + reason);
}

void save_failed(const std::string& path, const std::string& reason) {
    report("could not save the state: ", path, reason);
}

void restore_failed(const std::string& path, const std::string& reason) {
    report("could not restore the state: ", path, reason);
}

// Every writer in block order; the name of the first that failed, or null.
const char* write_blocks(std::FILE* f) {
    for (const block_entry& b : blocks)
        if (b.write(f) != 0) return b.name;
    return nullptr;
}

// Every reader after the info block, with the follow-up actions deferred; the name of the first
// block that was short or refused, or null.
const char* read_blocks(std::FILE* f) {
    frozen_followups_deferred = 1;
    const char* failed = nullptr;
    for (size_t i = 1; i < std::size(blocks) && !failed; ++i)
        if (blocks[i].read(f) != 0) failed = blocks[i].name;
    frozen_followups_deferred = 0;
    return failed;
}

// The machine as a frozen state in memory, for putting it back after a refused file, with the
// MFP's frame counts of long timer periods, which its block does not hold.
struct snapshot {
    char* data = nullptr;
    size_t size = 0;
    int32_t frames_left[4];
    ~snapshot() { std::free(data); }
    bool take() {
        std::copy(std::begin(mfp_frames_left), std::end(mfp_frames_left), frames_left);
        std::FILE* f = open_memstream(&data, &size);
        if (!f) return false;
        const bool ok = write_blocks(f) == nullptr;
        return std::fclose(f) == 0 && ok;
    }
    void put_back() {
        std::FILE* f = fmemopen(data, size, "rb");
        uint8_t info[16];
        const bool ok = f && std::fread(info, 1, sizeof info, f) == sizeof info && read_blocks(f) == nullptr;
        if (f) std::fclose(f);
        if (!ok) std::printf("The running machine could not be put back as it was\n");
        std::copy(std::begin(frames_left), std::end(frames_left), mfp_frames_left);
        newcpu_resume();
    }
};

// The hidden name of the temporary file that a save of `leaf` writes first: "." + leaf + ".XXXXXX".
std::string temporary_leaf(const std::string& leaf) {
    std::string t(".");
    t.append(leaf, 0, 200);
    t.append(".XXXXXX");
    return t;
}

bool read_prefix(int fd, std::vector<uint8_t>& out, std::string& reason) {
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = host_error(errno);
            return false;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    out.resize(got);
    return true;
}

} // namespace

bool freeze(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A hidden name beside the target, short enough for any file system.
    std::string temp = (folder / temporary_leaf(target.filename().string())).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        save_failed(path, std::strerror(errno));
        return false;
    }
    // Locked while it is written: the next start removes such a file only when no save holds it.
    flock(fd, LOCK_EX | LOCK_NB);
    // The new file takes the permissions of the regular file it replaces, else those of a newly
    // made file: never those of whatever a link of that name points at.
    struct stat st;
    mode_t mode;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0644 & ~mask;
    }
    fchmod(fd, mode);
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        save_failed(path, std::strerror(e));
        return false;
    }
    errno = 0;
    const char* block = write_blocks(f);
    int e = block ? errno : 0;
    bool ok = !block;
    auto step = [&](bool good) {
        if (ok && !good) ok = false, e = errno;
    };
    step(std::fflush(f) == 0);
    step(fsync(fileno(f)) == 0);
    step(std::fclose(f) == 0);
    if (ok) step(std::rename(temp.c_str(), path.c_str()) == 0);
    if (!ok) {
        ::unlink(temp.c_str());
        save_failed(path, e ? std::strerror(e) : std::string("the ") + block + " block could not be written");
        return false;
    }
    return true;
}

bool unfreeze(const std::string& path) {
    std::string why;
    const int fd = open_regular(path, O_RDONLY, &why);
    if (fd < 0) {
        std::error_code ec;
        restore_failed(path, std::filesystem::is_directory(path, ec) ? "it is a folder" : why);
        return false;
    }
    // A file longer than a complete state (an old writer left a longer file's tail in place)
    // is read up to the end of its screen block.
    const size_t complete = FROZEN_BASE_SIZE + size_t(chipmem_size);
    std::vector<uint8_t> data(complete);
    std::string reason;
    const bool read_ok = read_prefix(fd, data, reason);
    ::close(fd);
    if (!read_ok) {
        restore_failed(path, reason);
        return false;
    }
    // fmemopen refuses an empty buffer: an empty file reads as the empty device.
    std::FILE* in = data.empty() ? std::fopen("/dev/null", "rb") : fmemopen(data.data(), data.size(), "rb");
    if (!in) {
        restore_failed(path, std::strerror(errno));
        return false;
    }
    // A state for another RAM size, TOS or cartridge: the info block's reader names the mismatch.
    if (unfreeze_info(in) != 0) {
        std::fclose(in);
        return false;
    }
    if (data.size() < complete) {
        std::fclose(in);
        restore_failed(path, "the file is incomplete (" + std::to_string(data.size()) + " of " +
                                 std::to_string(complete) + " bytes)");
        return false;
    }
    snapshot before;
    if (!before.take()) {
        std::fclose(in);
        restore_failed(path, "the running machine could not be kept for a refused file");
        return false;
    }
    const char* failed = read_blocks(in);
    std::fclose(in);
    if (failed) {
        before.put_back();
        restore_failed(path, std::string("the ") + failed + " block is damaged");
        return false;
    }
    event_resume();
    fdc_restore_drives();
    newcpu_resume();
    screen_resume();
    return true;
}

bool autosave_state_found(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    const std::string name = path.filename().string();
    if (::stat(path.c_str(), &st) != 0) {
        std::printf("%s is a link to a missing file: not restored\n", name.c_str());
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::printf("%s is not a regular file: not restored\n", name.c_str());
        return false;
    }
    return true;
}

void remove_abandoned_state_files() {
    namespace fs = std::filesystem;
    const fs::path folder = app_file(AUTOSAVE_STATE_NAME).parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool ours = false;
        for (const char* leaf : {AUTOSAVE_STATE_NAME, DEBUGGER_STATE_NAME}) {
            const std::string t = temporary_leaf(leaf);
            ours = ours || (name.size() == t.size() && name.compare(0, t.size() - 6, t, 0, t.size() - 6) == 0);
        }
        struct stat st {};
        if (!ours || ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const int fd = open_regular(it->path().string(), O_RDONLY);
        if (fd < 0) continue;
        const bool abandoned = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (abandoned && ::unlink(it->path().c_str()) == 0)
            std::printf("Removed %s, left by a save that did not finish\n", it->path().c_str());
        ::close(fd);
    }
}
