// Headless backend of the events and dialogs sections: the pointer stays where a script (or a warp)
// put it, Caps Lock is a flag, URI launches are recorded and answered by a setting,
// and dialogs take their clicks from a script.
#include <cstdio>
#include <deque>

#include "host/platform/headless/headless.h"
#include "host/platform/headless/headless_backend.h"

namespace plat::headless {

namespace {
int mouse_x = 0, mouse_y = 0;
bool caps_on = false;
bool uri_answer = true;
std::vector<std::string> uris;
std::deque<int> dialog_clicks;
// Where the headless window's content would stand on the screen.
constexpr int ORIGIN_X = 40, ORIGIN_Y = 60;
} // namespace

void get_mouse(int& x, int& y) {
    x = mouse_x;
    y = mouse_y;
}

void set_mouse(int x, int y) {
    mouse_x = x;
    mouse_y = y;
}

bool caps_lock() { return caps_on; }

void content_origin(int& x, int& y) {
    x = ORIGIN_X;
    y = ORIGIN_Y;
}

bool open_uri(const std::string& uri) {
    uris.push_back(uri);
    std::fprintf(stderr, "Open address: %s [%s]\n", uri.c_str(), uri_answer ? "opened" : "failed");
    return uri_answer;
}

void check_dialog(const std::string& title, const std::vector<CheckBox>& boxes, ToggleFn toggled) {
    std::fprintf(stderr, "Dialog: %s\n", title.c_str());
    std::vector<CheckBox> state = boxes;
    while (!dialog_clicks.empty()) {
        const int item = dialog_clicks.front();
        dialog_clicks.pop_front();
        if (item == 1) break;
        for (CheckBox& b : state)
            if (b.item == item) {
                b.on = !b.on;
                if (toggled) toggled(item, b.on);
            }
    }
}


void about_dialog(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "Dialog: %s -- %s\n", title.c_str(), text.c_str());
}

} // namespace plat::headless

void plat::set_caps_lock(bool on) { headless::caps_on = on; }
const std::vector<std::string>& plat::opened_uris() { return headless::uris; }
void plat::set_uri_answer(bool ok) { headless::uri_answer = ok; }
void plat::set_dialog_clicks(const std::vector<int>& items) {
    headless::dialog_clicks.assign(items.begin(), items.end());
}
