// Desktop backend, dialogs: modal GTK message dialogs for alerts and confirmations, GTK file
// choosers, and the options and About dialogs. gtk_dialog_run halts the emulation while open.
#include <gtk/gtk.h>

#include "host/platform/desktop_events.h"
#include "host/platform/gtk/gtk_events.h"
#include "host/platform/gtk/gtk_window.h"

namespace {

int next_answer = -1; // a test's answer for the next dialog, -1 for none

GtkWindow* parent_window() {
    GtkWidget* top = gtk_emulator_window();
    return top ? GTK_WINDOW(top) : nullptr;
}

// Hidden first, with the events still pending served, then destroyed: the release of the key that
// accepted the dialog must not reach it unrealized. The dialog took the releases of the keys let
// go meanwhile.
void close_dialog(GtkWidget* dialog) {
    gtk_widget_hide(dialog);
    gtk_pump_pending();
    gtk_widget_destroy(dialog);
    gtk_pump_pending();
    plat::desktop::release_keys();
}

gint run(GtkWidget* dialog) {
    gtk_dialog_prepared(GTK_DIALOG(dialog));
    const gint r = gtk_dialog_run(GTK_DIALOG(dialog));
    close_dialog(dialog);
    return r;
}

GtkMessageType message_type(plat::AlertKind k) {
    switch (k) {
    case plat::AlertKind::Note: return GTK_MESSAGE_INFO;
    case plat::AlertKind::Caution: return GTK_MESSAGE_WARNING;
    default: return GTK_MESSAGE_ERROR;
    }
}

void on_box_toggled(GtkToggleButton* b, gpointer fn) {
    const int item = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "item"));
    reinterpret_cast<plat::ToggleFn>(fn)(item, gtk_toggle_button_get_active(b));
}

bool choose_file(GtkFileChooserAction action, const std::string& title, const std::string* proposed,
                 std::string& path) {
    GtkWidget* d = gtk_file_chooser_dialog_new(title.c_str(), parent_window(), action, "_Cancel", GTK_RESPONSE_CANCEL,
                                               action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open",
                                               GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    // A folder first: without one the chooser opens on its recent files, and a path typed then
    // switches it to a folder while the recent list can still reach its file list; a row
    // selected there makes GTK ask the folder model, not made yet ("Gtk-CRITICAL:
    // _gtk_file_system_model_get_info: assertion 'GTK_IS_FILE_SYSTEM_MODEL (model)' failed").
    gchar* cwd = g_get_current_dir();
    gtk_file_chooser_set_current_folder(fc, cwd);
    g_free(cwd);
    gtk_file_chooser_set_select_multiple(fc, FALSE);
    gtk_file_chooser_set_preview_widget_active(fc, FALSE);
    if (proposed) {
        gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
        gtk_file_chooser_set_current_name(fc, proposed->c_str());
    }
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    // The location entry shown and focused from the start: typing a path then goes straight into
    // it, instead of through the entry that the first typed key would create while keys are
    // still being passed to it.
    if (!proposed)
        if (GtkWidget* w = gtk_find_chooser_widget(d)) g_signal_emit_by_name(w, "location-popup", "");
    gtk_dialog_prepared(GTK_DIALOG(d));
    const gint r = gtk_dialog_run(GTK_DIALOG(d));
    bool ok = false;
    if (r == GTK_RESPONSE_ACCEPT) {
        gchar* f = gtk_file_chooser_get_filename(fc);
        if (f) {
            path = f;
            ok = true;
        }
        g_free(f);
    }
    close_dialog(d);
    return ok;
}

} // namespace

GtkWidget* gtk_find_chooser_widget(GtkWidget* w) {
    if (GTK_IS_FILE_CHOOSER_WIDGET(w)) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = gtk_find_chooser_widget(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

void gtk_dialog_prepared(GtkDialog* dialog) {
    if (next_answer < 0) return;
    const gint response = next_answer ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL;
    next_answer = -1;
    g_object_set_data(G_OBJECT(dialog), "answer", GINT_TO_POINTER(response));
    g_timeout_add(
        100,
        [](gpointer d) -> gboolean {
            gtk_dialog_response(GTK_DIALOG(d), GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "answer")));
            return G_SOURCE_REMOVE;
        },
        dialog);
}

namespace plat::desktop {

int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel) {
    GtkWidget* d = gtk_message_dialog_new(parent_window(), GTK_DIALOG_MODAL, message_type(kind), GTK_BUTTONS_NONE,
                                          "%s", message.c_str());
    if (!explanation.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", explanation.c_str());
    gtk_window_set_title(GTK_WINDOW(d), "Vintarium");
    if (with_cancel) gtk_dialog_add_button(GTK_DIALOG(d), "Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(d), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    const gint r = run(d);
    return with_cancel ? (r == GTK_RESPONSE_OK ? 1 : 0) : 1;
}

bool choose_open_file(const std::string& title, std::string& path) {
    return choose_file(GTK_FILE_CHOOSER_ACTION_OPEN, title, nullptr, path);
}

bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path) {
    return choose_file(GTK_FILE_CHOOSER_ACTION_SAVE, title, &proposed, path);
}

void check_dialog(const std::string& title, const std::vector<CheckBox>& boxes, ToggleFn toggled) {
    GtkWidget* d = gtk_dialog_new_with_buttons(title.c_str(), parent_window(), GTK_DIALOG_MODAL, "OK",
                                               GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(d));
    gtk_container_set_border_width(GTK_CONTAINER(area), 12);
    for (const CheckBox& b : boxes) {
        GtkWidget* c = gtk_check_button_new_with_label(b.text.c_str());
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), b.on);
        g_object_set_data(G_OBJECT(c), "item", GINT_TO_POINTER(b.item));
        if (toggled) g_signal_connect(c, "toggled", G_CALLBACK(on_box_toggled), reinterpret_cast<gpointer>(toggled));
        gtk_box_pack_start(GTK_BOX(area), c, FALSE, FALSE, 2);
    }
    gtk_widget_show_all(d);
    run(d);
}

void about_dialog(const std::string& title, const std::string& text) {
    GtkWidget* d = gtk_message_dialog_new(parent_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                          text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(d), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    run(d);
}

void answer_next_dialog(int answer) { next_answer = answer ? 1 : 0; }

} // namespace plat::desktop
