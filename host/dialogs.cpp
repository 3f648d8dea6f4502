// Confirmations, notices, the fatal alert and the file dialogs, shown through the platform layer.
#include "host/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "chips/psg.h"
#include "chips/shifter.h"
#include "core/host.h"
#include "core/cpu.h"
#include "host/events.h"
#include "host/platform/platform.h"
#include "host/prefs.h"

namespace {

// String list 131: alert messages; 130: their explanations (same index).
const char* const messages[] = {
    "",
    "Reset the Atari ST?",
    "Reset the Atari ST for this change?",
    "Quit Vintarium?",
    "No TOS image could be loaded.",
    "Write a boot sector?",
    "",
    "This floppy image cannot be inserted.",
    "This hard-disk image file exists already.",
    "",
    "The web address could not be opened.",
    "The hard-disk image was made.",
    "The hard-disk image was not made.",
    "The hard disk needs a TOS above 1.3.",
};
// Entry n here explains entry n of the table above, so both tables keep 14 entries in the same
// order. The empty strings at 0, 6 and 9 hold places: removing one would shift every later index
// that callers pass as a plain number.
const char* const explanations[] = {
    "",
    "Everything not saved on the emulated machine will be lost.",
    "The machine starts again; everything not saved on it will be lost.",
    "The emulated machine stops; unsaved work on it is lost.",
    "Locate a TOS ROM image (tos.img) to start the emulated machine.",
    "A program on the emulated machine wants to write a boot sector to the floppy image.",
    "",
    "The file is not a floppy image that Vintarium can read, or it cannot be opened.",
    "OK replaces it with a new, empty image; Cancel keeps it as it is.",
    "",
    "No program to open the address was found.",
    "It lies in the application folder.",
    "The file could not be written.",
    "Load TOS 1.4 or later, or EmuTOS, to use the hard disk.",
};
// String list 128: file dialog titles.
const char* const titles[] = {"", "Choose a TOS image", "Save a frozen state",
                              "Choose a floppy image or a frozen state"};

// Text for the next DisplayError, set by ParamAString and kept until the next call of it.
std::string alert_param;

// Every dialog takes the keyboard.
void dialog_opens() { let_go_of_keys(true); }

// OK and Cancel on message `index`, with its own explanation unless `explanation` is given.
int32_t confirm(int32_t index, plat::AlertKind kind, const std::string& explanation = {}) {
    const std::string text = explanation.empty() ? string_list(130, index) : explanation;
    // Before the alert opens, key events still queued are dropped and keys held on the ST are
    // released, as their release may never reach the pump while the dialog has the keyboard.
    dialog_opens();
    // Only a result of 1 counts as OK; whatever else the platform returns becomes 0, so callers
    // can test the answer as a boolean.
    return plat::alert(kind, string_list(131, index), text, true) == 1 ? 1 : 0;
}

} // namespace

// Looks up one text by list and index. An unknown list or an index outside its table gives an
// empty string: string_list(128, 3) is the last dialog title, string_list(128, 4) is empty.
std::string string_list(int32_t list, int32_t index) {
    auto pick = [index](const char* const* table, size_t n) -> std::string {
        // The sign is tested before the cast, since -1 as size_t would be a huge number.
        return index >= 0 && size_t(index) < n ? table[index] : "";
    };
    switch (list) {
    case 131: return pick(messages, std::size(messages));
    case 130: return pick(explanations, std::size(explanations));
    case 128: return pick(titles, std::size(titles));
    default: return "";
    }
}

int32_t resetst() { return confirm(1, plat::AlertKind::Caution); }
int32_t change() { return confirm(2, plat::AlertKind::Stop); }
int32_t quit() { return confirm(3, plat::AlertKind::Stop); }
// Asks the same question as quit() but replaces its warning about lost work, because with autosave
// on the quit sequence freezes the machine first.
int32_t quit_saving() {
    return confirm(3, plat::AlertKind::Stop,
                   "The machine is saved in \"Auto Saved State\" and resumes at the next start.");
}
int32_t locate() { return confirm(4, plat::AlertKind::Stop); }
int32_t bootsector() { return confirm(5, plat::AlertKind::Stop); }

// A notice without a choice: the result is 1 whatever the user does. Only the low byte of `flag`
// picks the icon, so 0x100 still gives Caution. A non-empty `detail` replaces the listed
// explanation.
int32_t FatalError2(int32_t index, int32_t flag, const std::string& detail) {
    dialog_opens();
    plat::alert((flag & 0xFF) ? plat::AlertKind::Stop : plat::AlertKind::Caution, string_list(131, index),
                detail.empty() ? string_list(130, index) : detail, false);
    return 1;
}

int32_t FatalError(int32_t index, int32_t flag) {
    plat::show_cursor(true);
    return confirm(index, (flag & 0xFF) ? plat::AlertKind::Stop : plat::AlertKind::Caution);
}

// Texts of the toolbox were length-prefixed: at most 255 characters.
void ParamAString(const std::string& text) { alert_param = text.substr(0, 255); }

// Shows whatever ParamAString stored last, so that call must come first. The number passed in does
// not select a text.
int16_t DisplayError(int32_t) {
    dialog_opens();
    plat::alert(plat::AlertKind::Stop, alert_param, "", false);
    return 1;
}

// Ends the process and does not return to its caller. Code 7 has no text of its own and takes the
// default, "Unknown error 7...".
void Error(int32_t code) {
    switch (code) {
    case 1: ParamAString("Not enough memory to create a window... Vintarium will exit..."); break;
    case 2: ParamAString("Unable to allocate ST Ram memory... Vintarium will exit..."); break;
    case 3: ParamAString("Sound memory error... Vintarium will exit..."); break;
    case 4: ParamAString("Errors during init... Vintarium will exit..."); break;
    case 5: ParamAString("PSG initialisation error... Vintarium will exit..."); break;
    case 6: ParamAString("ST Rom memory error... Vintarium will exit..."); break;
    case 8: ParamAString("Offscreen memory error... Vintarium will exit..."); break;
    default:
        // Rather than a stale text from an earlier alert.
        ParamAString("Unknown error " + std::to_string(code) + "... Vintarium will exit...");
        break;
    }
    DisplayError(130);
    PSG_PrinterFlush(); // what was printed so far survives the immediate end
    // _Exit runs no destructors or exit handlers and need not flush stdio, so console output is
    // flushed by hand.
    std::fflush(stdout);
    std::_Exit(1);
}

void report_write_failure(const std::string& path, const std::string& why) {
    ParamAString("The file " + path + " could not be written: " + why + ".");
    DisplayError(130);
}

void report_machine_stop(const std::string& text) {
    ParamAString(text);
    DisplayError(130);
}

std::string release_text() { return "Version 1.5 (build 1), 2025"; }

void intern() {
    std::printf("---Vintarium Atari ST Emulator---\n");
    std::printf("Vintarium by the Vintarium developers\n");
    std::printf("%s\n", release_text().c_str());
    std::printf("Booting the ST...\n");
}

// Returns 1 and fills `reply.path` only when a non-empty path was chosen. On Cancel the path keeps
// its earlier value, so callers must look at `chosen` or the result first.
uint8_t NavStandardGetFile(file_reply& reply, int32_t title_index) {
    dialog_opens();
    plat::show_cursor(true);
    reply.chosen = false;
    std::string path;
    if (plat::choose_open_file(string_list(128, title_index), path) && !path.empty()) {
        reply.path = path;
        reply.chosen = true;
    }
    return reply.chosen ? 1 : 0;
}

uint8_t NavStandardPutFile(int32_t title_index, const std::string& proposed, file_reply& reply) {
    dialog_opens();
    plat::show_cursor(true);
    reply.chosen = false;
    reply.replacing = false;
    std::string path;
    if (plat::choose_save_file(string_list(128, title_index), proposed, path) && !path.empty()) {
        std::error_code ec;
        // The error_code overload does not throw; if the path cannot be examined, `replacing`
        // stays false.
        reply.replacing = std::filesystem::exists(path, ec);
        reply.path = path;
        reply.chosen = true;
    }
    return reply.chosen ? 1 : 0;
}

namespace {

// The check boxes of the options dialog and the settings they store.
struct option_box {
    // Links a box to its setting: the dialog reports changes by this number, not by table
    // position, so gaps are harmless but each number must be unique.
    int item;
    const char* text;
    int32_t* setting;
};
const option_box option_boxes[] = {
    {2, "Save the machine at quit and restore it at start", &autosave},
    {3, "Printer connected", &printer},
    {4, "Fast video (the video counter follows each raster line)", &Fastvideo},
    {5, "Blitter", &Blitter},
    {7, "Slow floppy completion", &slowfdc},
    {8, "Bus errors for unanswered addresses", &betterbus},
    {9, "Fixed 640x400 screen (VDI)", &fixvdi},
    {10, "14 MB of ST RAM", &mem14mb},
};

// Callback of the options dialog. It writes straight into the global setting as 0 or 1; a number
// not in the table changes nothing.
void store_option(int item, bool on) {
    for (const option_box& b : option_boxes)
        if (b.item == item) *b.setting = on ? 1 : 0;
}

} // namespace

void optionswin() {
    ShowCursorAbsolute();
    // Taken before the dialog opens, because store_option overwrites the settings themselves and
    // the comparisons below need the old values.
    const int32_t old_fixvdi = fixvdi, old_mem14mb = mem14mb, old_blitter = Blitter;
    std::vector<plat::CheckBox> boxes;
    for (const option_box& b : option_boxes) boxes.push_back({b.item, b.text, *b.setting != 0});
    dialog_opens();
    plat::check_dialog("Vintarium Options", boxes, store_option);
    MouseCentre();
    // A changed screen option sets up the shifter again and then resets the ST without asking.
    if (fixvdi != old_fixvdi) {
        init_shifter(0);
        m68k_reset();
    }
    // TOS looks for the Blitter only while it starts: a chip taken away under it would end its
    // next drawing in a bus error. The change takes a reset, or is undone.
    if (Blitter != old_blitter && fixvdi == old_fixvdi) {
        if (resetst()) m68k_reset();
        else Blitter = old_blitter;
    }
    // The new memory setting stays stored, but nothing here resizes the running machine's RAM; the
    // user is only told to restart.
    if (mem14mb != old_mem14mb) {
        ParamAString("You need to restart Vintarium to activate this option");
        DisplayError(130);
    }
}

void DoAbout() {
    dialog_opens();
    plat::about_dialog("About Vintarium", "Vintarium Atari ST Emulator\n" + release_text());
    MouseCentre();
}
