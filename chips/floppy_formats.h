// Packed floppy image formats: MSA (run-length packed tracks) and gzip. Pure byte codecs and
// small POSIX file helpers; inserting an image into a drive lives in chips/floppy.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// MSA header: 10 bytes, big-endian words: 0x0E0F, sectors per track, sides - 1, first and last track.
constexpr size_t MSA_HEADER_SIZE = 10;
// Track buffers of the expansion: 19 sectors of 512 bytes with room to spare.
constexpr size_t MSA_TRACK_BUFFER = 10000;
constexpr uint32_t MSA_MAX_SECTORS = 19;
constexpr uint32_t MSA_MAX_LAST_TRACK = 85; // 86 tracks: the longest tracks a drive can step to
constexpr uint8_t MSA_RUN_MARK = 0xE5;

struct msa_header {
    uint32_t sectors_per_track = 0;
    uint32_t sides = 0;
    uint32_t first_track = 0;
    uint32_t last_track = 0;
    size_t side_bytes() const { return size_t(sectors_per_track) * 512; }
};

bool msa_has_id(const uint8_t* h);
// Parses and checks a header (identifier, 1-19 sectors, 1 or 2 sides, first <= last <= 85).
bool msa_parse_header(const uint8_t* h, msa_header& out);
void msa_write_header(const msa_header& hdr, uint8_t* h);
// Unpacks one track record of `len` bytes into exactly `side` bytes at `out`; false when a run
// or a literal would pass the side, a run marker lacks its value and count, or the result is short.
bool msa_unpack_track(const uint8_t* in, size_t len, uint8_t* out, size_t side);
// Packs one track side; the caller stores it raw when the result is not shorter than the side.
std::vector<uint8_t> msa_pack_track(const uint8_t* side, size_t n);
// Encodes a plain image of whole tracks as MSA. Tracks before hdr.first_track are dropped when
// they hold only zeros, otherwise the file starts at track 0. False when the size is not whole tracks.
bool msa_encode(const std::vector<uint8_t>& plain, msa_header hdr, std::vector<uint8_t>& out);

// gzip
constexpr size_t GZ_LIMIT = 1000000; // unpacked images of this size or more are refused
constexpr size_t GZ_PIECE = 256;
// Unpacks a gzip file; false when it cannot be opened, is not a regular file, is not gzip data,
// fails to unpack, is truncated or unpacks to GZ_LIMIT bytes or more (the reason in `why`).
bool gz_unpack_file(const std::string& path, std::vector<uint8_t>& out, std::string* why = nullptr);
// Compresses bytes into a gzip stream.
bool gz_pack(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

// POSIX helpers: whole transfers at an offset, retrying short ones.
bool read_at(int fd, void* buf, size_t n, int64_t off);
bool write_at(int fd, const void* buf, size_t n, int64_t off);
int64_t file_size(int fd); // -1 when unknown
// Opens a file and keeps the descriptor away from 0-2, the standard streams.
int open_high(const char* path, int flags, int mode = 0600);
