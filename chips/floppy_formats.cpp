// MSA and gzip codecs for floppy images, and the file helpers the floppy code shares.
#include "chips/floppy_formats.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "core/files.h"

namespace {
uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
void put_be16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
} // namespace

bool msa_has_id(const uint8_t* h) { return h[0] == 0x0E && h[1] == 0x0F; }

// Checks run before `out` is assigned, so a refused header leaves the caller's struct untouched.
bool msa_parse_header(const uint8_t* h, msa_header& out) {
    if (!msa_has_id(h)) return false;
    const uint32_t spt = be16(h + 2), sides1 = be16(h + 4), first = be16(h + 6), last = be16(h + 8);
    if (spt < 1 || spt > MSA_MAX_SECTORS || sides1 > 1) return false;
    if (first > last || last > MSA_MAX_LAST_TRACK) return false;
    // The file stores sides minus one: a word of 1 becomes two sides here, and msa_write_header
    // subtracts it again.
    out = {spt, sides1 + 1, first, last};
    return true;
}

void msa_write_header(const msa_header& hdr, uint8_t* h) {
    put_be16(h, 0x0E0F);
    put_be16(h + 2, hdr.sectors_per_track);
    put_be16(h + 4, hdr.sides - 1);
    put_be16(h + 6, hdr.first_track);
    put_be16(h + 8, hdr.last_track);
}

// Walks the record with `i` on the input and `o` on the output. A marker takes four bytes: E5 00
// 02 00 gives 512 zeros. Every other byte is copied as it stands.
bool msa_unpack_track(const uint8_t* in, size_t len, uint8_t* out, size_t side) {
    size_t o = 0;
    for (size_t i = 0; i < len;) {
        if (in[i] == MSA_RUN_MARK) {
            if (len - i < 4) return false; // value or count would lie outside the record
            const uint8_t value = in[i + 1];
            const size_t n = be16(in + i + 2);
            // `o` never passes `side`, so this subtraction cannot wrap, whereas `o + n` would need
            // its own bound.
            if (n > side - o) return false;
            std::memset(out + o, value, n);
            o += n;
            i += 4;
        } else {
            if (o >= side) return false;
            out[o++] = in[i++];
        }
    }
    return o == side;
}

std::vector<uint8_t> msa_pack_track(const uint8_t* side, size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n;) {
        const uint8_t b = side[i];
        // The run stops at 0xFFFF because its count is stored in 16 bits; a longer one continues
        // as a new run.
        size_t run = 1;
        while (i + run < n && side[i + run] == b && run < 0xFFFF) run++;
        // A run costs four bytes, so three equal bytes stay literal. The marker value itself is
        // packed even when alone, as E5 E5 00 01, because msa_unpack_track would take a literal E5
        // for a run.
        if (run >= 4 || b == MSA_RUN_MARK) {
            out.insert(out.end(), {MSA_RUN_MARK, b, uint8_t(run >> 8), uint8_t(run)});
            i += run;
        } else {
            out.push_back(b);
            i++;
        }
    }
    return out;
}

bool msa_encode(const std::vector<uint8_t>& plain, msa_header hdr, std::vector<uint8_t>& out) {
    const size_t side = hdr.side_bytes(), track = side * hdr.sides;
    // `track` is tested first, since a header with no sectors or sides would make the modulo
    // divide by zero.
    if (track == 0 || plain.empty() || plain.size() % track != 0) return false;
    const size_t tracks = plain.size() / track;
    if (tracks - 1 > 0xFFFF) return false;
    // The last track comes from the image size, not from the caller's header: 80 whole tracks give
    // 79.
    hdr.last_track = uint32_t(tracks - 1);
    if (hdr.first_track > hdr.last_track) hdr.first_track = 0;
    // A write before the file's first track must not be dropped: start at track 0 then.
    for (size_t i = 0; i < size_t(hdr.first_track) * track; i++)
        if (plain[i]) {
            hdr.first_track = 0;
            break;
        }
    out.assign(MSA_HEADER_SIZE, 0);
    msa_write_header(hdr, out.data());
    for (size_t t = hdr.first_track; t < tracks; t++)
        for (size_t s = 0; s < hdr.sides; s++) {
            const uint8_t* p = plain.data() + t * track + s * side;
            std::vector<uint8_t> packed = msa_pack_track(p, side);
            // Equal length counts as raw too: the length word is all that tells a reader whether a
            // record is packed, and a full side's length means raw.
            const bool raw = packed.size() >= side;
            const size_t len = raw ? side : packed.size();
            out.push_back(uint8_t(len >> 8));
            out.push_back(uint8_t(len));
            if (raw) out.insert(out.end(), p, p + side);
            else out.insert(out.end(), packed.begin(), packed.end());
        }
    return true;
}

bool gz_unpack_file(const std::string& path, std::vector<uint8_t>& out, std::string* why) {
    out.clear();
    std::string reason;
    const int fd = open_regular(path, O_RDONLY, &reason);
    // Once gzdopen succeeds the stream owns the descriptor and gzclose closes it; if it fails, the
    // descriptor must be closed here.
    gzFile z = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (!z) {
        if (fd >= 0) {
            reason = "it cannot be read as gzip data";
            close(fd);
        }
        if (why) *why = reason;
        return false;
    }
    bool ok = true;
    uint8_t piece[GZ_PIECE];
    for (;;) {
        const int n = gzread(z, piece, GZ_PIECE);
        if (n < 0) {
            ok = false;
            reason = "its gzip data is damaged";
            break;
        }
        if (n == 0) break;
        // gzread passes plain files through unchanged, so success alone does not prove gzip data.
        // The question is asked after a read, when zlib has seen the header.
        if (gzdirect(z)) {
            ok = false;
            reason = "it is not gzip data";
            break;
        }
        // Tested before appending, so `out` stays below the limit: after 3906 full pieces it holds
        // 999936 bytes, and another full piece is refused.
        if (out.size() + size_t(n) >= GZ_LIMIT) {
            ok = false;
            reason = "it unpacks to more than a floppy disk holds";
            break;
        }
        out.insert(out.end(), piece, piece + n);
    }
    // gzclose reports a stream that ended inside a member (a truncated file).
    if (gzclose(z) != Z_OK && ok) {
        ok = false;
        reason = "its gzip data is truncated or damaged";
    }
    // Pieces gathered before the failure are dropped, so a caller never sees a partial image.
    if (!ok) {
        out.clear();
        if (why) *why = reason;
    }
    return ok;
}

bool gz_pack(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    z_stream s{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own.
    if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // Room for the worst case lets the single Z_FINISH call below complete without an output loop.
    out.resize(deflateBound(&s, uLong(in.size())) + 64);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    const int r = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return r == Z_STREAM_END;
}

namespace {
// Repeats a pread/pwrite until the whole length has moved; false on an error or end of file.
template <typename Byte, typename Op> bool whole_transfer(int fd, Byte* p, size_t n, int64_t off, Op op) {
    while (n) {
        const ssize_t r = op(fd, p, n, off_t(off));
        if (r < 0 && errno == EINTR) continue;
        // Zero must end the loop as well, or a read past the end of the file would repeat forever.
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
        off += r;
    }
    return true;
}
} // namespace

bool read_at(int fd, void* buf, size_t n, int64_t off) {
    // pread and pwrite take their own offset, so the descriptor's file position is neither used
    // nor moved.
    return whole_transfer(fd, static_cast<uint8_t*>(buf), n, off, pread);
}

bool write_at(int fd, const void* buf, size_t n, int64_t off) {
    return whole_transfer(fd, static_cast<const uint8_t*>(buf), n, off, pwrite);
}

int64_t file_size(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}

int open_high(const char* path, int flags, int mode) {
    const int fd = open(path, flags | O_CLOEXEC, mode);
    if (fd < 0 || fd > 2) return fd;
    // Picks the lowest free descriptor from 3 up. Close-on-exec is requested again because a
    // duplicate does not inherit it. If this fails, the low descriptor is still closed and -1 is
    // returned.
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return high;
}
