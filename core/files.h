// Opening files by name without ever blocking: a FIFO, a device or a directory given where a
// file is expected is refused with a reason instead of hanging in open().
#pragma once
#include <cstdio>
#include <string>
#include <sys/types.h>

// Opens `path` with open(2) `flags` only when it is (or, with O_CREAT, becomes) a regular file.
// The descriptor is close-on-exec, above 2 and blocking again once open. -1 when refused, with
// the reason in `why` ("it is not a regular file" or the host's error text).
int open_regular(const std::string& path, int flags, std::string* why = nullptr, mode_t mode = 0666);
// The same as a stdio stream; `mode` is "rb", "wb", "ab" or "r+b".
std::FILE* fopen_regular(const std::string& path, const char* mode, std::string* why = nullptr);
// The host's text for an errno value.
std::string host_error(int err);
