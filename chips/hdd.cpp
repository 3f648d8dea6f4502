// Hard-disk call port and images: Rwabs and Getbpb served from raw 512-byte-sector files, the
// drive and boot-drive words the driver reads, the two line-A requests and the new empty image.
#include "chips/hdd.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chips/fdc.h"
#include "chips/floppy.h"
#include "chips/floppy_formats.h"
#include "core/blockio.h"
#include "core/cpu.h"
#include "core/files.h"
#include "core/host.h"
#include "core/linea.h"
#include "core/memory.h"
#include "core/tos.h"
#include "core/settings.h"

int32_t hddcpresent = 0, hdddpresent = 0;
hdd_bpb c_bpb{}, d_bpb{};
int32_t hard_disk_available = 1;

namespace {

constexpr uint32_t SECTOR = 512;
constexpr off_t HDD_ROOT_DIR = (1 + 2 * 40) * SECTOR; // after the boot sector and two FATs
// TOS's BIOS errors: general, bad request, write fault, read fault.
constexpr uint32_t E_ERROR = uint32_t(-1), EBADRQ = uint32_t(-5), EWRITF = uint32_t(-10), EREADF = uint32_t(-11);

// The image of C: (0) and D: (1).
struct hdd_image {
    const char* name;
    std::string path;
    int fd = -1;
    bool failure_said = false; // a failed host transfer was said since the image was opened
};
hdd_image images[2] = {{"HDD-C.dmg", {}}, {"HDD-D.dmg", {}}};

// Opens an image for reading and writing and takes an advisory lock on it, so that a second
// running copy of the program cannot write the same file system behind this one's back.
// An image that is there but cannot be used is said on the console and in an alert.
int open_image(const std::string& path, const char* name) {
    const auto refuse = [](const std::string& line) {
        say_in_alert(line);
        return -1;
    };
    // O_NONBLOCK and the type check: a FIFO or a device of that name is refused, never waited on.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == ENOENT && look_for_file(path) == file_presence::absent) return -1;
    if (fd < 0) return refuse(std::string(name) + " could not be opened: " + host_error(errno) + ": not loaded");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(std::string(name) + " could not be opened: it is not a regular file: not loaded");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return refuse(std::string(name) + " is in use by another copy of Vintarium: not loaded");
    }
    std::printf("loaded %s\n", name);
    return fd;
}

// Sectors the volume of a boot sector spans: the 16-bit total, or the 32-bit one when that is 0.
uint32_t volume_sectors(const uint8_t* bs) {
    const uint32_t total = le_get16(bs + 0x13);
    return total != 0 ? total : le_get32(bs + 0x20);
}

// What TOS cannot use of an open image is said: no boot sector, no file system, or a file that
// ends before its volume does (requests past the end fail).
void check_image(const hdd_image& im, const hdd_bpb& b) {
    const int64_t size = file_size(im.fd);
    const std::string name = im.name;
    if (size < SECTOR) {
        say_in_alert(name + " holds no boot sector, only " + std::to_string(size < 0 ? 0 : size) +
                     " bytes: TOS cannot read it");
        return;
    }
    if (b.recsiz == 0) {
        say_in_alert(name + " holds no FAT12 or FAT16 file system of 512-byte sectors: TOS cannot read it");
        return;
    }
    uint8_t bs[SECTOR];
    if (!read_at(im.fd, bs, SECTOR, 0)) return;
    const uint64_t needs = volume_sectors(bs), holds = uint64_t(size) / SECTOR;
    if (holds < needs)
        say_in_alert(name + " is shorter than its volume: the volume needs " + std::to_string(needs) +
                     " sectors of 512 bytes, the file holds " + std::to_string(holds));
}

// A failed host read or write of an image is said once until the image is opened again.
void say_host_failure(hdd_image& im, bool write, int err) {
    if (im.failure_said) return;
    im.failure_said = true;
    const std::string why = host_error(err != 0 ? err : EIO);
    if (write) {
        std::printf("Cannot write the hard-disk image %s: %s\n", im.path.c_str(), why.c_str());
        report_write_failure(im.path, why);
    } else {
        say_in_alert("Cannot read the hard-disk image " + im.path + ": " + why);
    }
}

void restart_machine() {
    ramreset();
    m68k_reset();
}

} // namespace

hdd_bpb bpb_from_bootsector(const uint8_t* bs) {
    const uint32_t bps = le_get16(bs + 0x0B), spc = bs[0x0D], res = le_get16(bs + 0x0E), nfat = bs[0x10];
    const uint32_t ndir = le_get16(bs + 0x11), fsiz = le_get16(bs + 0x16);
    uint32_t total = volume_sectors(bs);
    // The port moves 512-byte sectors; TOS keeps two FATs and addresses 16-bit sector numbers.
    if (bps != SECTOR || spc == 0 || spc * bps > 0xFFFF || res == 0 || nfat != 2 || fsiz == 0) return {};
    const uint32_t rdlen = (ndir * 32 + bps - 1) / bps;
    const uint32_t datrec = res + nfat * fsiz + rdlen;
    if (datrec >= total) return {};
    // The volume's own cluster count decides the FAT's entry size.
    const bool fat16 = (total - datrec) / spc >= 4085;
    // Only clusters within reach of 16-bit sector numbers and of the FAT are offered; entries 0
    // and 1 of the FAT are reserved.
    if (total > 0x10000) total = 0x10000;
    if (datrec >= total) return {};
    uint32_t numcl = (total - datrec) / spc;
    const uint32_t fat_entries = fat16 ? fsiz * bps / 2 : fsiz * bps * 2 / 3;
    if (fat_entries <= 2) return {};
    if (numcl > fat_entries - 2) numcl = fat_entries - 2;
    if (numcl == 0) return {};
    return {uint16_t(bps),        uint16_t(spc),    uint16_t(spc * bps), uint16_t(rdlen),        uint16_t(fsiz),
            uint16_t(res + fsiz), uint16_t(datrec), uint16_t(numcl),     uint16_t(fat16 ? 1 : 0)};
}

void readbs() {
    const auto one = [](const hdd_image& im) {
        uint8_t* bs = bufferdma;
        if (im.fd < 0 || !read_at(im.fd, bs, SECTOR, 0)) return hdd_bpb{};
        return bpb_from_bootsector(bs);
    };
    c_bpb = one(images[0]);
    d_bpb = one(images[1]);
}

int open_hdd() {
    close_hdd();
    return reopen_hdd();
}

int reopen_hdd() {
    bool opened[2] = {};
    for (int i = 0; i < 2; ++i) {
        hdd_image& im = images[i];
        if (im.fd >= 0) continue;
        im.path = app_file(im.name).string();
        im.fd = open_image(im.path, im.name);
        im.failure_said = false;
        opened[i] = im.fd >= 0;
    }
    hddcpresent = images[0].fd >= 0 ? 1 : 0;
    hdddpresent = images[1].fd >= 0 ? 1 : 0;
    if (!hddcpresent) {
        // Every service needs C:; D: stays open and waits for it.
        if (opened[1]) std::printf("HDD-D.dmg is not served: drive D needs drive C\n");
        return 0;
    }
    readbs();
    // D: is checked once it can be served: when it or C: was opened now.
    if (opened[0]) check_image(images[0], c_bpb);
    if (hdddpresent && (opened[0] || opened[1])) check_image(images[1], d_bpb);
    return 1;
}

void close_hdd() {
    for (hdd_image& im : images) {
        if (im.fd >= 0) ::close(im.fd);
        im.fd = -1;
    }
    hddcpresent = hdddpresent = 0;
    c_bpb = d_bpb = {};
}

void hdd() {
    uint32_t& d0 = regs.registers[0];
    const uint32_t sp = regs.registers[15];
    // Only bit 0 is the direction: TOS sets other bits (no media change, physical unit).
    const bool write = (get_word(sp + 4) & 1) != 0;
    const uint32_t buffer = get_long(sp + 6) & 0xFFFFFF;
    const uint32_t count = get_word(sp + 10), first = get_word(sp + 12), dev = get_word(sp + 14);
    hdd_image* im = dev == 2 && hddcpresent ? &images[0] : dev == 3 && hdddpresent ? &images[1] : nullptr;
    const int64_t size = im ? file_size(im->fd) : -1;
    const int64_t pos = int64_t(first) * SECTOR, len = int64_t(count) * SECTOR;
    // No image, or a range past its end: an error, nothing moved and the file never grows.
    if (!hddcpresent || size < 0 || pos + len > size) {
        d0 = E_ERROR;
        return;
    }
    // A buffer outside RAM would take a bus error per byte: refused before anything moves.
    if (!dma_fits_ram(buffer, len)) {
        d0 = EBADRQ;
        return;
    }
    light(2, write ? 1 : 0);
    errno = 0;
    if (write ? !write_sectors(im->fd, pos, len, buffer) : !read_sectors(im->fd, pos, len, buffer)) {
        say_host_failure(*im, write, errno);
        d0 = write ? EWRITF : EREADF;
        return;
    }
    d0 = 0;
}

void hbdp() {
    uint32_t& d0 = regs.registers[0];
    const uint32_t dev = get_word(regs.registers[15] + 4);
    const hdd_bpb* b = dev == 2 && hddcpresent ? &c_bpb : dev == 3 && hdddpresent ? &d_bpb : nullptr;
    // A drive without an image or without a usable file system has no block: 0, as TOS expects.
    if (!hddcpresent || !b || b->recsiz == 0) {
        d0 = 0;
        return;
    }
    const uint16_t words[9] = {b->recsiz, b->clsiz,  b->clsizb, b->rdlen, b->fsiz,
                               b->fatrec, b->datrec, b->numcl,  b->bflags};
    for (uint32_t i = 0; i < 9; ++i) put_word(HDD_BPB_ADDR + 2 * i, words[i]);
    d0 = HDD_BPB_ADDR;
}

uint32_t hdd_GetW(uint32_t addr) {
    const int32_t hd_tos = (tos > 13 || emutos) ? EnableHD : 0;
    switch (addr & 0xFFFFFF) {
    case 0xFFF702: return (drive_bits & 1) ? 0 : 2;
    case 0xFFF704: return uint32_t(hddcpresent & hd_tos);
    case 0xFFF706: return uint32_t(hdddpresent & hd_tos);
    default: return addr & 0xFFFF;
    }
}

void hdd_PutB(uint32_t addr, uint32_t value) {
    if ((addr & 0xFFFFFF) == 0xFFF700 && (value & 0xFF) == 0x45) return hdd();
    if ((addr & 0xFFFFFF) == 0xFFF700 && (value & 0xFF) == 0x46) return hbdp();
    restart_machine();
}

void hdd_PutW(uint32_t addr, uint32_t value) {
    addr &= 0xFFFFFF;
    value &= 0xFFFF;
    if (addr == 0xFFF700 && value == 0x45) return hdd();
    if (addr == 0xFFF700 && value == 0x46) return hbdp();
    if (addr == 0xFFF706 && value == 1) return getlinea();
    if (addr == 0xFFF706 && value == 2) {
        if (fixvdi) Init_Linea();
        return;
    }
    restart_machine();
}

void hdd_PutL(uint32_t addr, uint32_t) {
    std::printf("Bus error @hdd_PutL = %" PRIx32 "\n", addr);
    Exception(2, addr);
}

void proto() {
    uint8_t* b = bufferdma;
    std::memset(b, 0, SECTOR);
    const uint8_t head[0x3E] = {0xEB, 0x34, 0x90, 'H',  'D',  'D',  0,    0x32, 0x2E, 0x30, 0x20, // jump, name
                                0x00, 0x02, 4,    1,    0,    2,    0x00, 0x02, 0x00, 0xA0, 0xF8,
                                40,   0, // 512 B, 4/cluster, 1 res, 2 FATs, 512 entries, 40960, F8, 40
                                32,   0,    64,   0,    0,    0,    0,    0,    0,    0,    0,
                                0, // 32 sectors/track, 64 heads, hidden, 32-bit total
                                0x80, 0,    0x29, 0x00, 0x00, 0x65, 0x24, // drive, signature, serial
                                'H',  'D',  'D',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ', // label
                                'F',  'A',  'T',  '1',  '6',  ' ',  ' ',  ' '};
    std::memcpy(b, head, sizeof head);
    b[0x1FE] = 0x55;
    b[0x1FF] = 0xAA;
}

int create_hd() {
    const std::string path = app_file(HDD_NEW_IMAGE).string();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        ParamAString("Formating existing HDD file...");
        if (FatalError(8, 0) != 1) return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    light(2, 1);
    ok = ok && ::ftruncate(fd, HDD_SIZE) == 0;
    constexpr uint32_t PIECE = 32768;
    std::memset(bufferdma, 0, PIECE);
    for (uint32_t at = 0; ok && at < HDD_SIZE; at += PIECE) ok = write_at(fd, bufferdma, PIECE, at);
    proto();
    ok = ok && write_at(fd, bufferdma, SECTOR, 0);
    static constexpr uint8_t fat_start[4] = {0xF8, 0xFF, 0xFF, 0xFF};
    ok = ok && write_at(fd, fat_start, 4, SECTOR) && write_at(fd, fat_start, 4, SECTOR + 40 * SECTOR);
    // The boot sector's label also stands as the root directory's first entry (attribute 0x08),
    // as FAT checkers expect of a labelled volume.
    static constexpr uint8_t label[12] = {'H', 'D', 'D', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x08};
    ok = ok && write_at(fd, label, sizeof label, HDD_ROOT_DIR);
    if (::close(fd) != 0) ok = false;
    return ok ? 1 : 0;
}
