// A small stand-in for the host shell, so the machine's CPU, chip and floppy tests link without
// GTK, SDL or the host library: no window, no sound, no menus; alerts go to standard error and
// confirmations take the scripted answer; keys and pointer are set by the tests.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/events.h"
#include "core/host.h"
#include "host/paths.h"
#include "host/platform/headless/headless.h"
#include "host/platform/platform.h"

// Screen, menu and sound calls do nothing here, while questions, alerts, keys and the pointer run
// on a few file-local variables. Tests set those through the plat setters, and the host functions
// read them back. Messages are printed to standard error, where a test can capture and search
// them. This state lasts for the whole process, so an answer or a held key stays until something
// sets it again.
int32_t updatevideo = 0, drawnext = 0, cpal = 0, videosize = 32000;
qd_rect rcpr;
int32_t pause1 = 0, joymode = 0, flagmouse = 0;
std::filesystem::path app_spec;

namespace {
int confirm_answer = 1;
std::string alert_param;
uint8_t keymap[16];
struct {
    int x = 0, y = 0;
} pointer;
const auto clock_origin = std::chrono::steady_clock::now();

int32_t confirm(const char* question) {
    std::fprintf(stderr, "Confirm: %s [%s]\n", question, confirm_answer ? "OK" : "Cancel");
    return confirm_answer ? 1 : 0;
}
} // namespace

int32_t Color2Index(uint16_t red, uint16_t green, uint16_t blue) {
    // Keeps the high byte of each 16-bit component and looks nothing up: red 0xFFFF, green 0x8000,
    // blue 0x1234 give 0xFF8012.
    return int32_t((uint32_t(red >> 8) << 16) | (uint32_t(green >> 8) << 8) | uint32_t(blue >> 8));
}
int Screen_Init() { return 0; }
void open_screen() {}
void Screen_Draw() {}
void drawraster(int32_t) {}
void update_palette() { cpal = 0; }
void clearborder() {}

void DrawStatus() {}
void light(uint32_t, int32_t) {}
void draw_fps() {}
void status_field(const qd_rect&, int32_t, const std::string&) {}
void update_menu() {}
void disk_menu_enable_drives(int32_t) {}
void InternetConfig_Init() {}

void intern() {}
int32_t locate() { return confirm("No TOS image could be loaded."); }
int32_t bootsector() { return confirm("Write a boot sector?"); }
// The one notice the machine shows: the floppy image that cannot be inserted (index 7).
int32_t FatalError2(int32_t index, int32_t flag, const std::string& detail) {
    // Only the low byte of flag picks the word, so 0x100 prints "caution". The index 7 sentence is
    // searched for by insert() in tests/floppy_fixtures.h, so both must change together.
    std::fprintf(stderr, "Notice (%s): %s%s%s\n", (flag & 0xFF) ? "stop" : "caution",
                 index == 7 ? "This floppy image cannot be inserted." : std::to_string(index).c_str(),
                 detail.empty() ? "" : " ", detail.c_str());
    return 1;
}
int32_t FatalError(int32_t index, int32_t) { return confirm(std::to_string(index).c_str()); }
void report_write_failure(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "Alert: The file %s could not be written: %s.\n", path.c_str(), why.c_str());
}
void report_machine_stop(const std::string& text) { std::fprintf(stderr, "Alert: %s\n", text.c_str()); }

// The shell's frozen-state blocks keep their sizes (16 and 84 bytes), as zeros.
namespace {
int32_t write_zeros(std::FILE* f, size_t n) {
    // n must not exceed these 84 bytes, the larger of the two block sizes.
    const uint8_t zero[84] = {};
    return std::fwrite(zero, 1, n, f) == n ? 0 : -1;
}
int32_t skip(std::FILE* f, size_t n) {
    uint8_t scratch[84];
    // Reading the block rather than seeking past it makes a truncated file return -1.
    return std::fread(scratch, 1, n, f) == n ? 0 : -1;
}
} // namespace
int32_t freeze_event(std::FILE* f) { return write_zeros(f, 16); }
int32_t unfreeze_event(std::FILE* f) { return skip(f, 16); }
int32_t freeze_screen(std::FILE* f) { return write_zeros(f, 84); }
int32_t unfreeze_screen(std::FILE* f) { return skip(f, 84); }
void event_resume() {}
void screen_resume() {}
// The text waits here for the next DisplayError, cut to 255 bytes.
void ParamAString(const std::string& text) { alert_param = text.substr(0, 255); }
int16_t DisplayError(int32_t) {
    std::fprintf(stderr, "Alert: %s\n", alert_param.c_str());
    return 1;
}
void Error(int32_t code) {
    std::fprintf(stderr, "Fatal error %d\n", int(code));
    std::fflush(stdout);
    // Ends the process without destructors or exit handlers, which is why stdout is flushed by
    // hand first.
    std::_Exit(1);
}
uint8_t NavStandardGetFile(file_reply& reply, int32_t) {
    reply = file_reply{};
    return 0;
}

void set_app_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(dir, ec);
    // If no absolute path can be formed, the folder is used as given. Normalising works on the
    // text alone, so the folder need not exist.
    app_spec = ec ? dir : abs.lexically_normal();
}
std::filesystem::path app_file(const std::string& name) { return app_spec / name; }

int32_t InitializeSound() { return 0; }
int32_t sound_start() { return 0; }
void sound_stop() {}
void sound_update() {}
void sound_reset() {}
void PauseSound(int32_t) {}
void MuteSound(int32_t) {}

void do_events() {}
// A quit request comes at the transfer's n-th look at the host (0: never); tests set it and
// count the looks.
int fake_quit_at_transfer_poll = 0, fake_transfer_polls = 0;
bool serve_events_in_transfer() {
    ++fake_transfer_polls;
    // The counter is used up as it runs: set to 3, it falls to 2, then 1, and the third call sets
    // bQuitProgram. It then rests at 0, but later calls still return true until bQuitProgram is
    // cleared.
    if (fake_quit_at_transfer_poll > 0 && --fake_quit_at_transfer_poll == 0) bQuitProgram = 1;
    return bQuitProgram != 0;
}
void do_mouse() {}
void do_pause() {}
void InitAppleEvents() {}

namespace plat {
void get_keys(uint8_t out[16]) { std::memcpy(out, keymap, sizeof keymap); }
void set_key(int key, bool down) {
    // Key codes index a 128-bit map, so others would write outside it. Code 58 is byte 7, bit 2.
    if (key < 0 || key > 127) return;
    if (down) keymap[key >> 3] |= uint8_t(1u << (key & 7));
    else keymap[key >> 3] &= uint8_t(~(1u << (key & 7)));
}
void get_mouse(int& x, int& y) { x = pointer.x, y = pointer.y; }
void set_mouse(int x, int y) { pointer = {x, y}; }
void set_confirm_answer(int answer) { confirm_answer = answer; }
void divert_interrupt(bool) {}
bool take_interrupt() { return false; }
void request_quit() {}

bool is_desktop() { return false; }
uint64_t microseconds() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - clock_origin)
            .count());
}
// Sixty ticks a second. Multiplying before dividing keeps the fraction: 1,500,000 microseconds
// give 90 ticks, not 60.
uint32_t tick_count() { return uint32_t(microseconds() * 60 / 1000000); }
void sleep_us(uint32_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
} // namespace plat
