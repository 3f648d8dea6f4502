// Alerts, confirmations, the fatal alert and the file dialogs, over the platform layer.
#pragma once
#include <cstdint>
#include <string>

#include "core/host.h"

// Confirmations (locate and bootsector are in core/host.h): 1 for OK, 0 for Cancel.
int32_t resetst(); // reset the machine?
int32_t change(); // change TOS? (also before switching the hard disk)
int32_t quit(); // quit?
int32_t quit_saving(); // quit? (with autosave on: the machine is saved for the next start)

int32_t FatalError(int32_t index, int32_t flag); // with OK and Cancel: 1 for OK

void optionswin(); // the options dialog (dialog 133)
void DoAbout(); // the About dialog (dialog 170)
std::string release_text(); // version, build number and release date

// String lists: 131 messages, 130 explanations (shared indexes), 128 file dialog titles.
std::string string_list(int32_t list, int32_t index);

uint8_t NavStandardPutFile(int32_t title_index, const std::string& proposed, file_reply& reply);
