// Desktop backend, menus section: a GTK menu bar built from the program's table above the picture.
// Check items never keep a mark of their own (the program writes every mark); opening the menu
// bar is reported as a Menu event, and the program's menu tracking runs GTK until it closes.
#include <gtk/gtk.h>

#include <cctype>
#include <map>
#include <string>
#include <utility>

#include "host/platform/desktop_events.h"
#include "host/platform/gtk/gtk_events.h"
#include "host/platform/gtk/gtk_window.h"

namespace {

GtkWidget* bar = nullptr; // owned here (a reference) so it outlives rebuilds of the window
std::map<std::pair<int, int>, GtkWidget*> item_widgets;
std::map<std::pair<int, int>, GtkWidget*> text_labels; // of items with a key equivalent
std::map<int, GtkWidget*> menus, titles;
bool menu_open = false; // a menu of the bar is shown
bool open_pending = false; // a Menu event was pushed for the open menu and is not served yet
bool restoring = false; // the program's mark is being written back
uint32_t chosen = 0;

void write_state(int menu, int item) {
    auto it = item_widgets.find({menu, item});
    const plat::MenuItemState* s = plat::menu_state(menu, item);
    if (it == item_widgets.end() || !s) return;
    GtkWidget* w = it->second;
    auto label = text_labels.find({menu, item});
    if (label != text_labels.end()) gtk_label_set_text(GTK_LABEL(label->second), s->text.c_str());
    else gtk_menu_item_set_label(GTK_MENU_ITEM(w), s->text.c_str());
    gtk_widget_set_sensitive(w, s->enabled);
    if (GTK_IS_CHECK_MENU_ITEM(w)) {
        restoring = true;
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), s->mark);
        restoring = false;
    }
}

void on_activate(GtkMenuItem*, gpointer data) {
    if (restoring) return;
    const uint32_t command = GPOINTER_TO_UINT(data);
    write_state(int(command >> 16), int(command & 0xFFFF)); // undo the toolkit's own toggle
    if (open_pending) {
        chosen = command;
        return;
    }
    plat::Event e; // chosen without the bar being opened (keyboard navigation, a test)
    e.kind = plat::EventKind::Menu;
    e.menu = command;
    plat::push_event(e);
}

void on_menu_shown(GtkWidget*, gpointer) {
    menu_open = true;
    if (open_pending) return;
    open_pending = true;
    chosen = 0;
    plat::Event e;
    e.kind = plat::EventKind::Menu;
    plat::push_event(e);
}

void on_bar_deactivate(GtkMenuShell*, gpointer) { menu_open = false; }

void no_toolkit_keys() {
    GtkSettings* s = gtk_settings_get_default();
    if (s)
        g_object_set(s, "gtk-menu-bar-accel", "", "gtk-enable-mnemonics", FALSE, "gtk-enable-accels", TRUE, nullptr);
}

// The item's text, and on the right its key equivalent as the host key gives it (the right
// Control key, which a toolkit accelerator cannot name apart from the left one).
void add_key_label(int menu, const plat::MenuItemSpec& entry, GtkWidget* item) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    GtkWidget* text = gtk_label_new(entry.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_widget_set_hexpand(text, TRUE);
    const char key[] = {char(std::toupper(static_cast<unsigned char>(entry.key))), 0};
    GtkWidget* keys = gtk_label_new((std::string("Right Ctrl+") + key).c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(keys), "dim-label");
    gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(box), keys, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    text_labels[{menu, entry.item}] = text;
}

GtkWidget* make_item(int menu, const plat::MenuItemSpec& entry) {
    GtkWidget* w;
    if (entry.key) {
        w = entry.check ? gtk_check_menu_item_new() : gtk_menu_item_new();
        add_key_label(menu, entry, w);
    } else {
        w = entry.check ? gtk_check_menu_item_new_with_label(entry.text.c_str())
                        : gtk_menu_item_new_with_label(entry.text.c_str());
    }
    if (!entry.submenu)
        g_signal_connect(w, "activate", G_CALLBACK(on_activate),
                         GUINT_TO_POINTER(uint32_t(menu) << 16 | uint32_t(entry.item)));
    item_widgets[{menu, entry.item}] = w;
    return w;
}

} // namespace

void gtk_menus_attach(GtkWidget* top, GtkWidget* area) {
    if (!top || !area || !bar) return;
    GtkWidget* parent = gtk_widget_get_parent(area);
    if (parent == top) {
        g_object_ref(area);
        gtk_container_remove(GTK_CONTAINER(top), area);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(top), box);
        gtk_box_pack_start(GTK_BOX(box), area, TRUE, TRUE, 0);
        g_object_unref(area);
        parent = box;
    }
    if (GtkWidget* old = gtk_widget_get_parent(bar)) gtk_container_remove(GTK_CONTAINER(old), bar);
    gtk_box_pack_start(GTK_BOX(parent), bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(parent), bar, 0);
    gtk_widget_show_all(bar);
}

namespace plat::desktop {

void menu_bar_build(const std::vector<MenuSpec>& specs) {
    no_toolkit_keys();
    if (bar) {
        if (GtkWidget* old = gtk_widget_get_parent(bar)) gtk_container_remove(GTK_CONTAINER(old), bar);
        g_object_unref(bar);
    }
    item_widgets.clear();
    text_labels.clear();
    menus.clear();
    titles.clear();
    bar = gtk_menu_bar_new();
    g_object_ref_sink(bar);
    g_signal_connect(bar, "deactivate", G_CALLBACK(on_bar_deactivate), nullptr);
    for (const MenuSpec& m : specs) {
        GtkWidget* menu = gtk_menu_new();
        g_signal_connect(menu, "show", G_CALLBACK(on_menu_shown), nullptr);
        menus[m.id] = menu;
    }
    for (const MenuSpec& m : specs) {
        GtkWidget* menu = menus[m.id];
        int last = 0;
        for (const MenuItemSpec& i : m.items) {
            if (last && i.item > last + 1) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
            GtkWidget* w = make_item(m.id, i);
            if (i.submenu && menus.count(i.submenu)) gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), menus[i.submenu]);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
            last = i.item;
        }
        if (m.in_bar) {
            GtkWidget* title = gtk_menu_item_new_with_label(m.title.c_str());
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
            gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
            titles[m.id] = title;
        }
    }
    for (const auto& [key, w] : item_widgets) write_state(key.first, key.second);
    gtk_widget_show_all(bar);
    // Shown and hidden by menu_bar_show alone: the window's show_all at every resize would bring
    // a hidden bar back in full screen.
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_menus_attach(gtk_emulator_window(), gtk_picture_area());
}

void menu_bar_show(bool on) {
    if (bar) gtk_widget_set_visible(bar, on);
}

void menu_item_changed(int menu, int item) { write_state(menu, item); }

uint32_t menu_track() {
    while (menu_open && bar) gtk_main_iteration_do(TRUE);
    gtk_pump_pending(); // an item's activation follows the bar's deactivation
    open_pending = false;
    plat::desktop::release_keys(); // the open menu took the releases of the keys let go meanwhile
    return std::exchange(chosen, 0u);
}

bool menu_click(uint32_t command) {
    const int id = int(command >> 16);
    auto t = titles.find(id);
    auto w = item_widgets.find({id, int(command & 0xFFFF)});
    if (!bar || t == titles.end() || w == item_widgets.end()) return false;
    // Open the title as a click would, then choose the item once the menu is up.
    gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), t->second);
    g_signal_emit_by_name(t->second, "activate-item");
    static GtkWidget* target;
    target = w->second;
    g_timeout_add(
        100,
        [](gpointer) -> gboolean {
            GtkWidget* parent = gtk_widget_get_parent(target);
            if (GTK_IS_MENU_SHELL(parent)) gtk_menu_shell_activate_item(GTK_MENU_SHELL(parent), target, TRUE);
            if (bar) gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
            return G_SOURCE_REMOVE;
        },
        nullptr);
    return true;
}

} // namespace plat::desktop
