// The preferences file "Vintarium 1.5 Prefs": one 3372-byte record, 32-bit fields
// little-endian, written to a temporary file and renamed into place.
#include "host/prefs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/blockio.h"
#include "core/files.h"
#include "core/host.h"
#include "core/tos.h"
#include "host/platform/platform.h"

#include "chips/shifter.h"

prefs_record thePrefs;

int32_t prefs_record::get(uint32_t off) const { return int32_t(le_get32(bytes + off)); }

void prefs_record::put(uint32_t off, int32_t v) { le_put32(bytes + off, uint32_t(v)); }

namespace {

constexpr uint32_t TOSPATH_OFFSET = 300;

// Bytes of thePrefs that the last load covered; fields beyond them take their defaults.
uint32_t covered = PREFS_SIZE;

// A saved setting: its offset, its variable and the values it may take (its default is the
// settings' own; `render` defaults to 0).
struct pref_field {
    uint32_t offset;
    int32_t* var;
    int32_t lo, hi;
};

const pref_field fields[] = {
    {0, &autograb, 0, 1},  {4, &expand, 0, 1},     {8, &Fastvideo, 0, 1},   {12, &Version, INT32_MIN, INT32_MAX},
    {16, &render, 0, 1},   {20, &showFPS, 0, 1},   {24, &vmode, 0, 2},      {28, &Blitter, 0, 1},
    {32, &WPD, 0, 64},     {36, &joytype, 1, 3},   {76, &nsound, 0, 1},     {84, &maxspeed, 0, 1},
    {96, &EnableHD, 0, 1}, {100, &autosave, 0, 1}, {104, &printer, 0, 1},   {108, &cycles_per_instruction, 1, 64},
    {112, &slowfdc, 0, 1}, {120, &mem14mb, 0, 1},  {296, &betterbus, 0, 1},
};

bool valid(const pref_field& f, int32_t v) {
    if (f.var == &WPD) return v == 0 || v == 64;
    return v >= f.lo && v <= f.hi;
}

void apply_vmode_to_shifter() { shifter.resolution = uint16_t(vmode); }

// A preferences file that exists but cannot be read: said once, then the defaults are used.
int32_t prefs_unread(const std::filesystem::path& path, const std::string& why) {
    std::printf("Preferences not read: %s: %s; the defaults are used\n", path.c_str(), why.c_str());
    return 0;
}

} // namespace

std::filesystem::path prefs_path() {
    const auto dir = plat::config_dir();
    return dir.empty() ? dir : dir / PREFS_FILE_NAME;
}

void defpref() {
    for (const auto& f : fields) *f.var = setting_default(f.var);
    sound = nsound;
    tospath = "nothing";
}

void dopref() {
    covered = PREFS_SIZE;
    for (const auto& f : fields) thePrefs.put(f.offset, *f.var);
    thePrefs.put(24, vmode == 1 ? 0 : vmode); // medium resolution is kept as low
    thePrefs.bytes[40] = 0;
    thePrefs.bytes[41] = 0;
    thePrefs.put(88, 1);
    thePrefs.put(92, 0);
    thePrefs.put(116, 1);
    // Length byte, the characters, a terminating zero; a path beyond 255 characters is not kept.
    const std::string& p = tospath.size() <= 255 ? tospath : std::string("nothing");
    thePrefs.bytes[TOSPATH_OFFSET] = uint8_t(p.size());
    std::memcpy(thePrefs.bytes + TOSPATH_OFFSET + 1, p.data(), p.size());
    thePrefs.bytes[TOSPATH_OFFSET + 1 + p.size()] = 0;
}

void rpref() {
    for (const auto& f : fields) {
        const int32_t v = thePrefs.get(f.offset);
        *f.var = (f.offset + 4 <= covered && valid(f, v)) ? v : setting_default(f.var);
    }
    sound = nsound;
    apply_vmode_to_shifter();
    const uint32_t len = thePrefs.bytes[TOSPATH_OFFSET];
    const char* s = reinterpret_cast<const char*>(thePrefs.bytes + TOSPATH_OFFSET + 1);
    tospath.assign(s, strnlen(s, len));
    if (tospath.empty() || TOSPATH_OFFSET + 1 + len > covered) tospath = "nothing";
}

int32_t LoadPrefs(prefs_record& rec) {
    const auto path = prefs_path();
    std::string why;
    std::error_code ec;
    if (path.empty()) return 0; // no preferences folder: the defaults
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return 0; // first start
    std::FILE* f = fopen_regular(path.string(), "rb", &why);
    if (!f) return prefs_unread(path, why);
    prefs_record staged;
    const size_t n = std::fread(staged.bytes, 1, PREFS_SIZE, f);
    const int err = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (err) return prefs_unread(path, host_error(err));
    if (n == 0) return 0;
    // A short file: the fields it does not cover fall back to their defaults in rpref.
    rec = staged;
    covered = uint32_t(n);
    return 1;
}

int32_t SavePrefs(const prefs_record& rec) { return save_prefs_in(plat::config_dir(), rec); }

int32_t save_prefs_in(const std::filesystem::path& dir, const prefs_record& rec) {
    if (dir.empty()) {
        std::printf("Preferences not saved: no folder for them (XDG_CONFIG_HOME and HOME name no absolute "
                    "folder and the password database gives no home folder)\n");
        return 0;
    }
    const auto target = dir / PREFS_FILE_NAME;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (!ec) ::chmod(dir.c_str(), 0700);
    }
    std::string tmp = (dir / (std::string(PREFS_FILE_NAME) + ".XXXXXX")).string();
    // The first failing step's host error is the reason given.
    int err = 0;
    auto step = [&err](bool done) {
        if (!done && !err) err = errno ? errno : EIO;
        return done;
    };
    errno = 0;
    const int fd = ::mkstemp(tmp.data());
    bool ok = step(fd >= 0);
    if (ok) {
        std::FILE* f = ::fdopen(fd, "wb");
        if (!step(f != nullptr)) {
            ::close(fd);
            ok = false;
        } else {
            ok = step(std::fwrite(rec.bytes, 1, PREFS_SIZE, f) == PREFS_SIZE);
            ok = step(std::fflush(f) == 0) && ok;
            ok = step(::fsync(::fileno(f)) == 0) && ok;
            ok = step(std::fclose(f) == 0) && ok;
        }
        if (ok) ok = step(std::filesystem::file_size(tmp, ec) == PREFS_SIZE && !ec);
        if (ok) ok = step(std::rename(tmp.c_str(), target.c_str()) == 0);
        if (!ok) ::unlink(tmp.c_str());
    }
    if (!ok) {
        std::printf("Preferences not saved: %s: %s\n", target.c_str(), host_error(err).c_str());
        static bool told = false; // the alert once a run; the start and the end both save
        if (!told) report_write_failure(target.string(), host_error(err));
        told = true;
        return 0;
    }
    return 1;
}

void ReadInPrefs() {
    if (!LoadPrefs(thePrefs)) {
        defpref();
        thePrefs = prefs_record{};
        covered = PREFS_SIZE;
        dopref();
        SavePrefs(thePrefs);
    }
    rpref();
}

int32_t WriteOutPrefs() {
    dopref();
    return SavePrefs(thePrefs);
}
