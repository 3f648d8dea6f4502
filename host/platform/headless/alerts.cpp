// Headless alerts and file choosers: alerts are printed on standard error and answered by a
// setting; file choosers take their answers from a scripted queue ("" cancels).
#include <cstdio>
#include <deque>

#include "host/platform/headless/headless.h"
#include "host/platform/headless/headless_backend.h"

namespace plat::headless {

namespace {
// Nothing here waits for a user: each call prints a trace and returns at once. The confirm answer
// holds until it is set again, while file answers are used up in order by open and save dialogs
// alike, so a script must queue them in the order the dialogs appear.
int confirm_answer = 1;
std::deque<std::string> file_answers;

const char* kind_name(AlertKind k) {
    switch (k) {
    case AlertKind::Note: return "note";
    case AlertKind::Caution: return "caution";
    default: return "stop";
    }
}

// An empty queue cancels and leaves path alone; a queued "" is consumed, clears path and cancels.
bool next_answer(std::string& path) {
    if (file_answers.empty()) return false;
    path = file_answers.front();
    file_answers.pop_front();
    return !path.empty();
}
} // namespace

int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel) {
    // An alert without a cancel button ignores the setting; otherwise any nonzero setting becomes
    // 1.
    const int answer = with_cancel ? (confirm_answer ? 1 : 0) : 1;
    std::fprintf(stderr, "Alert (%s): %s%s%s [%s]\n", kind_name(kind), message.c_str(),
                 explanation.empty() ? "" : " -- ", explanation.c_str(), answer ? "OK" : "Cancel");
    return answer;
}

bool choose_open_file(const std::string& title, std::string& path) {
    std::fprintf(stderr, "File dialog: %s\n", title.c_str());
    return next_answer(path);
}

bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path) {
    std::fprintf(stderr, "Save dialog: %s (%s)\n", title.c_str(), proposed.c_str());
    return next_answer(path);
}

} // namespace plat::headless

void plat::set_confirm_answer(int answer) { headless::confirm_answer = answer; }

// Replaces the queue, dropping answers not yet used.
void plat::set_file_answers(const std::vector<std::string>& paths) {
    headless::file_answers.assign(paths.begin(), paths.end());
}
