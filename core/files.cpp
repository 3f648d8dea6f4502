// Regular-file opening shared by every place that opens a file by name, the look-up of files by
// name and the folder for working copies.
#include "core/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* NOT_REGULAR = "it is not a regular file";

void set_why(std::string* why, const std::string& text) {
    if (why) *why = text;
}
} // namespace

std::string host_error(int err) { return std::strerror(err); }

int open_regular(const std::string& path, int flags, std::string* why, mode_t mode) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        set_why(why, NOT_REGULAR);
        return -1;
    }
    // O_NONBLOCK: a FIFO swapped in after the check still cannot hold up the open.
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        set_why(why, errno == ENXIO ? NOT_REGULAR : host_error(errno));
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        set_why(why, NOT_REGULAR);
        return -1;
    }
    if (fd <= 2) { // never one of the standard streams, which stand for "no file" nowhere
        const int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        const int err = errno;
        close(fd);
        if (high < 0) {
            set_why(why, host_error(err));
            return -1;
        }
        fd = high;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE* fopen_regular(const std::string& path, const char* mode, std::string* why) {
    int flags = O_RDONLY;
    if (std::strcmp(mode, "wb") == 0) flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (std::strcmp(mode, "ab") == 0) flags = O_WRONLY | O_CREAT | O_APPEND;
    else if (std::strcmp(mode, "r+b") == 0) flags = O_RDWR;
    const int fd = open_regular(path, flags, why);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, mode);
    if (!f) {
        set_why(why, host_error(errno));
        close(fd);
    }
    return f;
}

file_presence look_for_file(const std::filesystem::path& path) {
    const int saved = errno;
    struct stat st {};
    file_presence found = file_presence::present;
    if (stat(path.c_str(), &st) != 0) {
        found = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? file_presence::broken_link
                                                                     : file_presence::absent;
    }
    if (found == file_presence::broken_link) std::printf("%s is a link to a missing file\n", path.filename().c_str());
    errno = saved;
    return found;
}

std::filesystem::path temp_folder(bool tell) {
    static const std::filesystem::path fallback = "/tmp";
    const char* env = std::getenv("TMPDIR");
    const std::string value = env ? env : "";
    std::string why;
    struct stat st {};
    if (value.empty()) return fallback; // the system's own default, not a fallback
    if (value[0] != '/') why = "TMPDIR " + value + " is not an absolute path";
    else if (stat(value.c_str(), &st) != 0) why = "TMPDIR " + value + " cannot be used: " + host_error(errno);
    else if (!S_ISDIR(st.st_mode)) why = "TMPDIR " + value + " is not a folder";
    else if (access(value.c_str(), W_OK | X_OK) != 0)
        why = "TMPDIR " + value + " cannot be used: " + host_error(errno);
    if (why.empty()) return value;
    if (!tell) return fallback;
    static std::string told; // the line once for each value of TMPDIR
    if (told != value) {
        std::printf("%s; working copies go to %s\n", why.c_str(), fallback.c_str());
        told = value;
    }
    return fallback;
}
