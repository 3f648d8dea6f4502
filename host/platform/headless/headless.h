// Scripting hooks of the headless backend, for tests: the answers of alerts, file choosers,
// dialogs and address launches, the recorded status-line texts, the Caps Lock state and the
// null audio device. None of them is part of the production interface.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace plat {

void set_confirm_answer(int answer); // confirmations: 1 OK, 0 Cancel
void set_file_answers(const std::vector<std::string>& paths); // file choosers' queue, "" = cancel
void set_dialog_clicks(const std::vector<int>& items); // check-box dialog clicks, in order
void set_uri_answer(bool ok);
const std::vector<std::string>& opened_uris(); // addresses passed to open_uri
void set_caps_lock(bool on);
bool cursor_shown();
// Every scripted answer back to its start: OK, no file, no clicks, addresses open, Caps Lock off.
void reset_scripts();
uint32_t window_present_count(); // window_present calls since start, on either backend

// draw_text calls since the last clear.
struct TextCall {
    int x, y;
    std::string text;
    uint32_t rgb;
};
const std::vector<TextCall>& text_calls();
void clear_text_calls();

// Null device: one callback run of `frames` frames when open and playing, else silence; returns
// whether the callback ran.
bool audio_render_null(int16_t* out, int frames);

} // namespace plat
