// Alerts, confirmations, the fatal alert and the file dialogs, over the platform layer.
#pragma once
#include <cstdint>
#include <string>

// Confirmations: 1 for OK, 0 for Cancel.
int32_t resetst();    // reset the machine?
int32_t change();     // change TOS? (also before switching the hard disk)
int32_t quit();       // quit?
int32_t quit_saving(); // quit? (with autosave on: the machine is saved for the next start)
int32_t locate();     // no TOS image: locate one?
int32_t bootsector(); // write a boot sector?

// A notice with OK only from index `index` of the message lists; stop alert when the low
// byte of `flag` is nonzero, else caution. A nonempty `detail` (which file, and why) stands in
// for the list's explanation. Returns 1.
int32_t FatalError2(int32_t index, int32_t flag, const std::string& detail = "");
int32_t FatalError(int32_t index, int32_t flag); // with OK and Cancel: 1 for OK

void ParamAString(const std::string& text); // first parameter text of the next alert 130
int16_t DisplayError(int32_t alert_id);     // shows the alert; returns the item hit (1)
[[noreturn]] void Error(int32_t code);      // fatal alert, then the program ends at once

void intern(); // the start banner

void optionswin(); // the options dialog (dialog 133)
void DoAbout();    // the About dialog (dialog 170)
std::string release_text(); // version, build number and release date

// String lists: 131 messages, 130 explanations (shared indexes), 128 file dialog titles.
std::string string_list(int32_t list, int32_t index);

struct file_reply {
    bool chosen = false;
    bool replacing = false;
    std::string path;
};
uint8_t NavStandardGetFile(file_reply& reply, int32_t title_index);
uint8_t NavStandardPutFile(int32_t title_index, const std::string& proposed, file_reply& reply);
