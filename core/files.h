// Opening files by name without ever blocking: a FIFO, a device or a directory given where a
// file is expected is refused with a reason instead of hanging in open(). Where files are looked
// for by name, and the folder for working copies.
#pragma once
#include <cstdio>
#include <filesystem>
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

// What stands at a name where a file is looked for (a link is followed). A link to a missing file
// is not "no file": it is said on the console ("disk1.st is a link to a missing file") and the
// caller treats it as a file that cannot be opened. errno is left as it was.
enum class file_presence { absent, present, broken_link };
file_presence look_for_file(const std::filesystem::path& path);

// The folder for working copies: TMPDIR when it names a usable folder (absolute, a directory we may
// write in), else /tmp, as also when it is unset. With `tell`, where a working copy is about to be
// made, a TMPDIR that cannot be used is said in a line naming its problem and the folder used
// (once for each value of TMPDIR).
std::filesystem::path temp_folder(bool tell);
