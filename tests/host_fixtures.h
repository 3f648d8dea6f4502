// Host fixtures for failure tests: a small full file system (a tmpfs mount, where the host lets
// us mount one) and a FIFO.
#pragma once
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace host_test {

// A 64 KB tmpfs at a fresh folder; `mounted` false (with `why`) when the host refuses the mount.
struct small_fs {
    std::filesystem::path path;
    bool mounted = false;
    std::string why;
    small_fs() {
        std::string t = (std::filesystem::temp_directory_path() / "vintarium-fullfs-XXXXXX").string();
        if (!mkdtemp(t.data())) {
            why = "no folder for the mount";
            return;
        }
        path = t;
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0) mounted = true;
        else why = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
    }
    // Fills the file system up to its last byte.
    void fill() const {
        std::ofstream out(path / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && out; i++) out.write(block.data(), std::streamsize(block.size()));
    }
    ~small_fs() {
        if (mounted) umount(path.c_str());
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline bool make_fifo(const std::filesystem::path& p) { return mkfifo(p.c_str(), 0600) == 0; }

} // namespace host_test
