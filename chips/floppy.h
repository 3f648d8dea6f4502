// Floppy images in the two drives A and B: plain sector images, MSA images and gzip images.
// Packed images are unpacked into a private working copy (a 0700 temporary directory per drive,
// "vintarium-<pid>-XXXXXX"); sectors written there are packed back into the original file soon
// after the writes stop, at eject and at program end.
#pragma once
#include <cstdint>
#include <string>

struct drive_geometry {
    int32_t cylinder; // where the head stands
    int32_t sides;
    int32_t tracks;
    int32_t sectors_per_track;
    int32_t bytes_per_sector; // 512 once an image is in
};

extern drive_geometry disk[2];
extern int32_t drive_bits; // bit 0 drive A holds an image, bit 1 drive B
extern int32_t drive_fd[2]; // open image files (descriptors, -1 = empty; never 0-2)
// Write protection per drive, 0x40 or 0: the WPD setting at insertion, 0x40 for an image that
// opens only read-only, 0x40 for an empty drive.
extern int32_t WPDisk[2];
extern int32_t stsize; // size of the image being inserted (after unpacking)
extern uint8_t diskapath[256]; // length-prefixed full path of the file in drive A
extern uint8_t diskbpath[256]; // ... and in drive B (packed images: the packed file)

// 1 inserted; 0 when the drive is occupied (no alert) or the image was refused (after alert 7,
// which names the file and the reason).
int add_drive(char letter, const std::string& path);
// 1 ejected; 0 for a letter other than A/B or an empty drive. Packed images are written back.
int rem_drive(char letter);
// The largest image a drive can use: 86 tracks, two sides, 81 sectors of 512 bytes.
constexpr int64_t FLOPPY_MAX_SIZE = int64_t(86) * 2 * 81 * 512;
// A frozen state names its floppies by path, which may come from anywhere: one is inserted again
// only when it is a regular file whose name ends in ".st", ".msa" or ".gz" (any case) and which
// is no larger than FLOPPY_MAX_SIZE. False with the reason in `why`.
bool state_image_allowed(const std::string& path, std::string& why);
// 0 when the boot sector gave the geometry, 1 when it is unusable or the drive has no file.
int init_fdc(int drive);
// Geometry from the image size when the boot sector is unusable (keeps spt/tracks when no guess fits).
void guess_geometry(drive_geometry& g, int32_t size);

// checkmsa results besides a descriptor of the expanded working copy.
constexpr int32_t MSA_NOT = 0, MSA_FAILED = -1;
int32_t checkmsa(char letter, int32_t fd);
// 0 when the name does not end in ".GZ"; -1 when unpacking failed; else the working copy
// "tempgzip.st" of the drive, open read/write.
int32_t openzipdisk(const std::string& path, int drive);
void draw_cps(int32_t value); // "Exp:%03d" in the status line's progress field, "Error!" for 69

bool EndsWithZip(const std::string& name);
bool IsZip(const std::string& path);
bool EndsWithGZip(const std::string& name);
bool IsGZip(const std::string& path);

// The disk menu's write-protect command: every drive takes WPD, read-only images stay protected.
void apply_write_protect();
// The controller wrote to a drive's image (packed images are written back at eject, at exit and
// once the drive has been left alone for a while).
void floppy_written(int drive);
// The controller's write to a drive's image failed on the host (`err` an errno value): reported
// once per insertion, naming the file.
void floppy_write_failed(int drive, int err);
// Called at every frame end: a packed image's working copy is written back into the original
// after FLOPPY_IDLE_FRAMES frames without a write, as the drive's motor would have stopped.
constexpr int32_t FLOPPY_IDLE_FRAMES = 100;
void floppy_frame();
// Working copies left in the temporary folder by runs that no longer exist are reported with
// their paths (and kept: they may hold the only copy of what was written).
void report_orphaned_work();
// Ejects both drives (writing packed images back); registered with atexit at the first insertion.
void floppy_exit();
// The private directory of a drive's working copy, empty when it has none.
std::string floppy_work_dir(int drive);

// Provided by the menus: enable (1) or disable (0) the two drive items of the disk menu while
// an MSA image is expanded.
void disk_menu_enable_drives(int32_t on);
