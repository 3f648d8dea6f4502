// Menus section of the platform layer: the model of every item (text, mark, enablement) that the
// program writes, kept for both backends; the desktop backend shows it in a GTK menu bar.
#include <map>
#include <utility>

#include "host/platform/backend.h"
#include "host/platform/desktop_events.h"

namespace plat {

namespace {
// Holds the menu model as a map from (menu id, item number) to state. Building the bar replaces
// the whole model; afterwards the setters edit entries through change(), which passes real changes
// on to the active backend. Queries read only this map and never ask the backend.
std::map<std::pair<int, int>, MenuItemState> items;

MenuItemState* find(int menu, int item) {
    auto it = items.find({menu, item});
    return it == items.end() ? nullptr : &it->second;
}

// The functor edits the state and returns whether anything differed; unknown items and repeated
// values therefore never reach the backend.
template <class F> void change(int menu, int item, F f) {
    MenuItemState* s = find(menu, item);
    if (!s || !f(*s)) return;
    backend().menu_item_changed(menu, item);
}
} // namespace

// The pointer is valid only until the next menu_bar_build, which clears the map.
const MenuItemState* menu_state(int menu, int item) { return find(menu, item); }

void menu_bar_build(const std::vector<MenuSpec>& menus) {
    items.clear();
    // Items start unmarked and enabled; a repeated id and item pair keeps the last text.
    for (const MenuSpec& m : menus)
        for (const MenuItemSpec& i : m.items) items[{m.id, i.item}] = MenuItemState{i.text, false, true};
    backend().menu_bar_build(menus);
}

void menu_bar_show(bool on) { backend().menu_bar_show(on); }

void menu_set_text(int menu, int item, const std::string& text) {
    change(menu, item, [&](MenuItemState& s) {
        if (s.text == text) return false;
        s.text = text;
        return true;
    });
}

void menu_set_mark(int menu, int item, bool on) {
    // exchange stores the new mark and yields the old one, so setting true over true reports no
    // change.
    change(menu, item, [&](MenuItemState& s) { return std::exchange(s.mark, on) != on; });
}

void menu_set_enabled(int menu, int item, bool on) {
    change(menu, item, [&](MenuItemState& s) { return std::exchange(s.enabled, on) != on; });
}

bool menu_exists(int menu, int item) { return find(menu, item) != nullptr; }

std::string menu_text(int menu, int item) {
    const MenuItemState* s = find(menu, item);
    return s ? s->text : "";
}

bool menu_mark(int menu, int item) {
    const MenuItemState* s = find(menu, item);
    return s && s->mark;
}

bool menu_enabled(int menu, int item) {
    const MenuItemState* s = find(menu, item);
    return s && s->enabled;
}

// A nonzero scripted choice skips the backend's tracking altogether.
uint32_t menu_track(uint32_t scripted) { return scripted ? scripted : backend().menu_track(); }

} // namespace plat
