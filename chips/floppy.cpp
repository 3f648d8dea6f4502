// Inserting and ejecting floppy images: geometry from the boot sector or the file size, MSA
// expansion and gzip unpacking into private working copies, and writing those copies back.
#include "chips/floppy.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "chips/fdc.h"
#include "chips/floppy_formats.h"
#include "core/files.h"
#include "core/host.h"
#include "core/settings.h"

namespace fs = std::filesystem;

drive_geometry disk[2] = {};
int32_t drive_bits = 0;
int32_t drive_fd[2] = {-1, -1};
int32_t WPDisk[2] = {0x40, 0x40};
int32_t stsize = 0;
uint8_t diskapath[256] = {7, 'n', 'o', 't', 'h', 'i', 'n', 'g'};
uint8_t diskbpath[256] = {7, 'n', 'o', 't', 'h', 'i', 'n', 'g'};

namespace {

constexpr int32_t REFUSED_ALERT = 7;
constexpr int32_t MIN_IMAGE_SIZE = 200000; // a plain image must be larger

enum class image_kind { plain, msa, gzip, gzip_msa };

// What a drive needs besides the open file: where its working copy lives and how to write it back.
struct drive_work {
    fs::path dir; // private 0700 directory of the working copy, empty for plain images
    fs::path original; // the packed file that the working copy came from
    image_kind kind = image_kind::plain;
    msa_header msa; // header of the original MSA image
    fs::path file; // the file that the controller writes: the original or the working copy
    bool readonly = false;
    bool dirty = false;
    int32_t idle_frames = 0; // frames since the last write
    bool write_reported = false; // a failed host write was reported for this insertion
    int lock_fd = -1; // holds the advisory lock on the original while the image is in
};
drive_work work[2];
bool exit_registered = false;
// Why the insertion under way failed, for the refusal alert.
std::string refusal;

bool ends_with_ci(const std::string& name, const char* tail, size_t min_len) {
    const size_t n = std::strlen(tail);
    if (name.size() < min_len) return false;
    for (size_t i = 0; i < n; i++)
        if (std::toupper(uint8_t(name[name.size() - n + i])) != tail[i]) return false;
    return true;
}

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

fs::path work_dir(int d) {
    if (!work[d].dir.empty()) return work[d].dir;
    const fs::path base = temp_folder(true);
    // The process number in the name tells a later run whose working copy it is.
    std::string templ = (base / ("vintarium-" + std::to_string(getpid()) + "-XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        refusal = "no working folder could be made in " + base.string() + ": " + host_error(errno);
        return {};
    }
    work[d].dir = buf.data();
    return work[d].dir;
}

void remove_work_dir(int d) {
    if (work[d].dir.empty()) return;
    std::error_code ec;
    fs::remove_all(work[d].dir, ec);
    work[d].dir.clear();
}

// Creates a fresh working file in the drive's private directory.
int create_work_file(int d, const char* name) {
    const fs::path dir = work_dir(d);
    if (dir.empty()) return -1;
    const fs::path p = dir / name;
    std::error_code ec;
    fs::remove(p, ec);
    const int fd = open_high(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_EXCL, 0600);
    if (fd < 0) refusal = "its working copy could not be made in " + dir.string() + ": " + host_error(errno);
    return fd;
}

// A failed write of the working copy (a full temporary folder, for one).
void working_copy_unwritable(int d) {
    refusal = "its working copy in " + work[d].dir.string() + " could not be written: " + host_error(errno);
}

void store_path(int d, const std::string& path) {
    uint8_t* out = d == 0 ? diskapath : diskbpath;
    std::memset(out, 0, 256);
    std::error_code ec;
    std::string full = fs::absolute(path, ec).lexically_normal().string();
    if (ec) full = path;
    if (full.size() > 255) return; // a frozen state can hold no longer path: leave it empty
    out[0] = uint8_t(full.size());
    std::memcpy(out + 1, full.data(), full.size());
}

// A packed original is written back through a new file in its folder: both must be writable.
bool original_writable(const fs::path& p) {
    const fs::path parent = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    return access(p.c_str(), W_OK) == 0 && access(parent.c_str(), W_OK) == 0;
}

void release_lock(drive_work& w) {
    if (w.lock_fd >= 0) close(w.lock_fd);
    w.lock_fd = -1;
}

// Takes the advisory lock on the original of an image that this run may write, so that two
// running copies of the program never both write one file (links and other names included: the
// lock is on the file itself). False when another copy holds it.
bool lock_original(drive_work& w) {
    if (access(w.original.c_str(), W_OK) != 0) return true; // never written here: no lock needed
    w.lock_fd = open_regular(w.original.string(), O_RDONLY);
    if (w.lock_fd < 0 || flock(w.lock_fd, LOCK_EX | LOCK_NB) == 0) return true;
    const bool busy = errno == EWOULDBLOCK;
    release_lock(w); // a file system without locks: nothing to coordinate with
    return !busy;
}

bool same_file(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return fd >= 0 && fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

int refuse(int d, int fd, const std::string& path) {
    if (fd >= 0) close(fd);
    release_lock(work[d]);
    remove_work_dir(d);
    work[d] = {};
    drive_bits &= ~(1 << d);
    drive_fd[d] = -1;
    const std::string why = refusal.empty() ? "it cannot be read" : refusal;
    std::printf("Floppy image refused: %s: %s\n", path.c_str(), why.c_str());
    std::string detail = base_name(path);
    detail.insert(detail.begin(), '"');
    detail.append("\" cannot be used: ").append(why).append(".");
    FatalError2(REFUSED_ALERT, 1, detail);
    refusal.clear();
    return 0;
}

// Writes a packed image's working copy back into its original: encoded in the original's format
// into a new file beside it, then renamed over it. On failure the original stays as it was.
bool write_back(int d) {
    drive_work& w = work[d];
    const int64_t size = file_size(drive_fd[d]);
    std::vector<uint8_t> data(size > 0 ? size_t(size) : 0);
    if (size <= 0 || !read_at(drive_fd[d], data.data(), data.size(), 0)) return false;
    if (w.kind == image_kind::msa || w.kind == image_kind::gzip_msa) {
        std::vector<uint8_t> packed;
        if (!msa_encode(data, w.msa, packed)) return false;
        data.swap(packed);
    }
    if (w.kind == image_kind::gzip || w.kind == image_kind::gzip_msa) {
        std::vector<uint8_t> packed;
        if (!gz_pack(data, packed)) return false;
        data.swap(packed);
    }
    const fs::path parent = w.original.parent_path().empty() ? fs::path(".") : w.original.parent_path();
    std::string leaf = w.original.filename().string();
    leaf.insert(leaf.begin(), '.');
    leaf.append(".XXXXXX");
    const std::string templ = (parent / leaf).string();
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    struct stat st {};
    bool ok = write_at(fd, data.data(), data.size(), 0);
    if (ok && stat(w.original.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    ok = ok && fsync(fd) == 0;
    // The new file replaces the locked one: it is locked before it takes the name, and its
    // descriptor then holds the drive's lock.
    const bool locked = w.lock_fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    ok = ok && std::rename(name.data(), w.original.c_str()) == 0;
    if (!ok) {
        close(fd);
        unlink(name.data());
        return false;
    }
    if (locked) {
        release_lock(w);
        w.lock_fd = fd;
    } else {
        close(fd);
    }
    return true;
}

} // namespace

bool EndsWithZip(const std::string& name) { return ends_with_ci(name, ".ZIP", 5); }
bool IsZip(const std::string& path) { return EndsWithZip(base_name(path)); }
bool EndsWithGZip(const std::string& name) { return ends_with_ci(name, ".GZ", 4); }
bool IsGZip(const std::string& path) { return EndsWithGZip(base_name(path)); }

bool state_image_allowed(const std::string& path, std::string& why) {
    const std::string name = base_name(path);
    if (path.empty()) {
        why = "the state names no file";
        return false;
    }
    if (!ends_with_ci(name, ".ST", 4) && !ends_with_ci(name, ".MSA", 5) && !EndsWithGZip(name)) {
        why = "its name does not end in .st, .msa or .gz";
        return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        why = host_error(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
        return false;
    }
    if (st.st_size > FLOPPY_MAX_SIZE) {
        why = "at " + std::to_string(st.st_size) + " bytes it is larger than any floppy image";
        return false;
    }
    return true;
}

std::string floppy_work_dir(int drive) { return drive == 0 || drive == 1 ? work[drive].dir.string() : std::string(); }

void floppy_written(int drive) {
    if (drive != 0 && drive != 1) return;
    work[drive].dirty = true;
    work[drive].idle_frames = 0;
}

void floppy_write_failed(int drive, int err) {
    if ((drive != 0 && drive != 1) || work[drive].write_reported) return;
    drive_work& w = work[drive];
    w.write_reported = true;
    std::printf("Cannot write the floppy image %s: %s\n", w.file.c_str(), host_error(err).c_str());
    report_write_failure(w.file.string(), host_error(err));
}

void floppy_frame() {
    for (int d = 0; d < 2; d++) {
        drive_work& w = work[d];
        if (!w.dirty || w.kind == image_kind::plain || ++w.idle_frames < FLOPPY_IDLE_FRAMES) continue;
        w.idle_frames = 0;
        errno = 0;
        if (write_back(d)) {
            w.dirty = false; // the original holds everything written so far
            continue;
        }
        const int err = errno ? errno : EIO;
        if (!w.write_reported) {
            w.write_reported = true;
            std::printf("Could not write the changes back to %s: %s; they are kept in %s\n", w.original.c_str(),
                        host_error(err).c_str(), w.dir.c_str());
            report_write_failure(w.original.string(), host_error(err));
        }
    }
}

void report_orphaned_work() {
    std::error_code ec;
    const fs::path base = temp_folder(false);
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "vintarium-<pid>-XXXXXX"
        if (name.rfind("vintarium-", 0) != 0 || name.size() < 18 || name[name.size() - 7] != '-') continue;
        const std::string digits = name.substr(10, name.size() - 17);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        const pid_t pid = pid_t(std::stol(digits));
        if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue; // its run goes on
        std::error_code fec;
        for (const char* leaf : {"temp1.st", "temp2.st", "tempgzip.st"}) {
            const fs::path copy = it->path() / leaf;
            if (!fs::is_regular_file(copy, fec)) continue;
            std::printf("A floppy working copy left by an earlier run is kept in %s\n", copy.c_str());
            ParamAString("A floppy working copy left by an earlier run is kept in " + copy.string() + ".");
            DisplayError(130);
        }
    }
}

void apply_write_protect() {
    for (int d = 0; d < 2; d++) WPDisk[d] = (!(drive_bits & (1 << d)) || work[d].readonly) ? 0x40 : (WPD ? 0x40 : 0);
}

void floppy_exit() {
    rem_drive('A');
    rem_drive('B');
}

void guess_geometry(drive_geometry& g, int32_t size) {
    g.sides = size > 666111 ? 2 : 1;
    g.cylinder = 0;
    g.bytes_per_sector = 512;
    const int32_t h = (size / 512) / g.sides;
    struct guess {
        int32_t spt, lo, hi;
    };
    static constexpr guess table[] = {{9, 693, 764}, {10, 770, 849}, {11, 847, 934}};
    for (const guess& e : table)
        if (h % e.spt == 0 && h >= e.lo && h <= e.hi) {
            g.sectors_per_track = e.spt;
            g.tracks = h / e.spt;
            return;
        }
}

int init_fdc(int d) {
    if (d < 0 || d > 1 || drive_fd[d] < 0) return 1;
    uint8_t bs[512];
    if (!read_at(drive_fd[d], bs, sizeof bs, 0)) return 1;
    fdc_track = 0;
    fdc_data = 0;
    drive_geometry& g = disk[d];
    g.cylinder = 0;
    auto w16 = [&](int off) { return int32_t(bs[off] | (bs[off + 1] << 8)); };
    g.sides = bs[0x1A];
    g.sectors_per_track = bs[0x18];
    g.bytes_per_sector = w16(0x0B);
    if (g.sides > 2 || g.sectors_per_track > 81 || bs[0x0D] == 0 || g.sides == 0 || g.sectors_per_track == 0)
        return 1;
    const uint32_t nsect = uint32_t(w16(0x13));
    g.tracks = int32_t(nsect / uint32_t(g.sectors_per_track * g.sides));
    const char letter = char('A' + d);
    std::printf("init FDC result (boot sector) FDC %c: %d/%d/%d %d bytes/sector\n", letter, int(g.sides),
                int(g.tracks), int(g.sectors_per_track), int(w16(0x0B)));
    std::printf("bpd %d\n", int(w16(0x0B)));
    std::printf("spc %d\n", int(bs[0x0D]));
    std::printf("res %d\n", int(w16(0x0E)));
    std::printf("nfat %d\n", int(bs[0x10]));
    std::printf("ndir %d\n", int(w16(0x11)));
    std::printf("nsect %d\n", int(nsect));
    std::printf("spf %d\n", int(w16(0x16)));
    std::printf("nside %d\n", int(w16(0x1A)));
    g.bytes_per_sector = 512;
    if (g.sides == 1 && stsize > 500000) g.sides = nsect > 799 ? 2 : 1;
    return 0;
}

void draw_cps(int32_t value) {
    char text[16];
    if (value == 69) std::snprintf(text, sizeof text, "Error!");
    else std::snprintf(text, sizeof text, "Exp:%03d", int(value));
    status_field(rcpr, 235, text);
    do_events();
}

int32_t checkmsa(char letter, int32_t fd) {
    const int d = std::toupper(uint8_t(letter)) == 'A' ? 0 : 1;
    uint8_t h[MSA_HEADER_SIZE];
    if (!read_at(fd, h, sizeof h, 0) || !msa_has_id(h)) {
        disk_menu_enable_drives(1);
        return MSA_NOT;
    }
    disk_menu_enable_drives(0);
    msa_header hdr;
    int out = -1;
    bool ok = msa_parse_header(h, hdr);
    if (!ok) refusal = "its MSA header is not valid";
    if (ok) {
        work[d].msa = hdr;
        disk[d].sectors_per_track = int32_t(hdr.sectors_per_track);
        disk[d].bytes_per_sector = 512;
        disk[d].tracks = int32_t(hdr.last_track + 1);
        disk[d].sides = int32_t(hdr.sides);
        out = create_work_file(d, d == 0 ? "temp1.st" : "temp2.st");
        ok = out >= 0;
    }
    const size_t side = hdr.side_bytes();
    // Which step failed: reading the packed tracks or writing the working copy.
    bool write_failed = false;
    auto store = [&](const uint8_t* src, int64_t at) {
        const bool stored = write_at(out, src, side, at);
        if (!stored) {
            working_copy_unwritable(d);
            write_failed = true;
        }
        return stored;
    };
    std::vector<uint8_t> in(MSA_TRACK_BUFFER), unpacked(MSA_TRACK_BUFFER, 0);
    int64_t pos = MSA_HEADER_SIZE, wpos = 0;
    // Tracks before the file's first track are blank.
    for (uint32_t t = 0; ok && t < hdr.first_track; t++)
        for (uint32_t s = 0; ok && s < hdr.sides; s++, wpos += int64_t(side)) ok = store(unpacked.data(), wpos);
    for (uint32_t t = hdr.first_track; ok && t <= hdr.last_track; t++)
        for (uint32_t s = 1; ok && s <= hdr.sides; s++) {
            uint8_t lw[2];
            ok = read_at(fd, lw, 2, pos);
            const size_t len = size_t(lw[0] << 8 | lw[1]);
            pos += 2;
            ok = ok && len <= side && read_at(fd, in.data(), len, pos);
            if (!ok) break;
            pos += int64_t(len);
            draw_cps(int32_t(t * 10 + s));
            const uint8_t* src = in.data();
            if (len < side) {
                ok = msa_unpack_track(in.data(), len, unpacked.data(), side);
                src = unpacked.data();
            }
            ok = ok && store(src, wpos);
            wpos += int64_t(side);
        }
    DrawStatus();
    if (ok) {
        disk_menu_enable_drives(1);
        return out;
    }
    if (refusal.empty() && !write_failed) refusal = "its MSA tracks are damaged or truncated";
    draw_cps(69);
    if (plat::is_desktop()) plat::sleep_us(40 * 1000000 / 60); // let "Error!" be seen
    if (out >= 0) close(out);
    disk_menu_enable_drives(1);
    return MSA_FAILED;
}

int32_t openzipdisk(const std::string& path, int d) {
    if (!IsGZip(path)) return 0;
    std::vector<uint8_t> data;
    if (!gz_unpack_file(path, data, &refusal)) return -1;
    const int fd = create_work_file(d, "tempgzip.st");
    if (fd < 0) return -1;
    if (!data.empty() && !write_at(fd, data.data(), data.size(), 0)) {
        working_copy_unwritable(d);
        close(fd);
        return -1;
    }
    return fd;
}

int add_drive(char letter, const std::string& path) {
    letter = char(std::toupper(uint8_t(letter)));
    if (letter != 'A' && letter != 'B') return 0;
    const int d = letter - 'A';
    if (drive_bits & (1 << d)) return 0;
    if (!exit_registered) exit_registered = std::atexit(floppy_exit) == 0;
    remove_work_dir(d);
    work[d] = {};
    drive_work& w = work[d];
    std::error_code ec;
    w.original = fs::absolute(path, ec);
    if (ec) w.original = path;

    refusal.clear();
    // An image that another running copy has inserted goes in write-protected.
    const bool in_use = !lock_original(w);
    int fd = openzipdisk(path, d);
    if (fd < 0) return refuse(d, -1, path);
    if (fd > 0) {
        w.kind = image_kind::gzip;
        w.readonly = in_use || !original_writable(w.original);
    } else {
        fd = in_use ? -1 : open_regular(path, O_RDWR, &refusal);
        if (fd < 0 && refusal != "it is not a regular file") {
            fd = open_regular(path, O_RDONLY, &refusal);
            w.readonly = true;
        }
        if (fd < 0) return refuse(d, -1, path);
    }

    if (sound) PauseSound(1);
    const int32_t m = checkmsa(letter, fd);
    if (sound) PauseSound(0);
    if (m == MSA_FAILED) return refuse(d, fd, path);
    if (m > 0) {
        close(fd);
        fd = m;
        if (w.kind == image_kind::gzip) {
            std::error_code rec;
            fs::remove(w.dir / "tempgzip.st", rec); // one working file per drive
            w.kind = image_kind::gzip_msa;
        } else {
            w.kind = image_kind::msa;
            w.readonly = w.readonly || !original_writable(w.original);
        }
    }

    const int64_t size = file_size(fd);
    if (size <= MIN_IMAGE_SIZE || size > INT32_MAX) {
        refusal = size <= MIN_IMAGE_SIZE
                      ? "at " + std::to_string(size) + " bytes it is too short to be a floppy image"
                      : "it is too large to be a floppy image";
        return refuse(d, fd, path);
    }
    stsize = int32_t(size);
    drive_fd[d] = fd;
    w.file = w.kind == image_kind::plain  ? w.original
             : w.kind == image_kind::gzip ? w.dir / "tempgzip.st"
                                          : w.dir / (d == 0 ? "temp1.st" : "temp2.st");
    if (init_fdc(d) == 1) guess_geometry(disk[d], stsize);
    std::printf("non-boot FDC %c: %d/%d/%d %d bytes/sector\n", letter, int(disk[d].sides), int(disk[d].tracks),
                int(disk[d].sectors_per_track), 512);
    drive_bits |= 1 << d;
    WPDisk[d] = w.readonly ? 0x40 : (WPD ? 0x40 : 0);
    store_path(d, path);
    if (in_use)
        say_in_alert(base_name(path) +
                     (same_file(work[1 - d].lock_fd, path) ? " is in the other drive already"
                                                           : " is in use by another copy of Vintarium") +
                     ": drive " + std::string(1, letter) + " has it write-protected");
    return 1;
}

int rem_drive(char letter) {
    letter = char(std::toupper(uint8_t(letter)));
    if (letter != 'A' && letter != 'B') return 0;
    const int d = letter - 'A';
    if (!(drive_bits & (1 << d))) return 0;
    drive_work& w = work[d];
    bool keep = false;
    if (w.dirty && w.kind != image_kind::plain && !write_back(d)) {
        keep = true; // the working copy is all that holds the written sectors now
        std::printf("Could not write the changes back to %s; they are kept in %s\n", w.original.c_str(),
                    w.dir.c_str());
        ParamAString("The floppy image " + w.original.filename().string() +
                     " could not be updated. Its changes are kept in " + w.dir.string());
        DisplayError(130);
    }
    close(drive_fd[d]);
    release_lock(w);
    drive_fd[d] = -1;
    drive_bits &= ~(1 << d);
    WPDisk[d] = 0x40;
    if (keep) w.dir.clear();
    else remove_work_dir(d);
    w = {};
    return 1;
}
