// Regular-file opening shared by every place that opens a file by name.
#include "core/files.h"

#include <cerrno>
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
