// The emulator window as a person uses it, under Xvfb with EmuTOS: the captured mouse moves the
// ST's pointer and drags a selection on the desktop.
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>

#include "chips/ikbd.h"
#include "host/events.h"
#include "tests/auto_folder.h"
#include "tests/window_fixture.h"

namespace {

using namespace window_test;

TEST(WindowDesktop, CapturedMouseMovesTheStPointer) { run_child("WindowDesktopChild.CapturedMouse"); }

struct motion {
    const char* moves; // xdotool commands
    int times; // repeated so often
    int dx, dy; // the ST pointer's expected motion
};
// Small slow steps, large ones in quick succession (two of them still inside the picture should
// they fall in one frame), one beyond a packet's reach (the keyboard processor splits it), and
// back to the start.
constexpr std::array motions = {
    motion{"mousemove_relative -- -4 -3 sleep 0.03", 30, -120, -90},
    motion{"mousemove_relative -- 80 60 sleep 0.05", 2, 160, 120},
    motion{"mousemove_relative -- -150 -100", 1, -150, -100},
    motion{"mousemove_relative -- 11 7 sleep 0.01", 10, 110, 70},
};

std::string repeated(const motion& m) {
    std::string s;
    for (int n = 0; n < m.times; n++) s += std::string(m.moves) + " ";
    return s;
}

// Pixels of a low-resolution screen at `base` that differ from `before`, as a per-pixel mask.
std::vector<bool> changed_pixels(uint32_t base, const std::vector<uint8_t>& before) {
    std::vector<bool> m(320 * 200);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            const uint32_t word = uint32_t(y) * 160 + uint32_t(x / 16) * 8;
            const int bit = 15 - x % 16;
            for (uint32_t p = 0; p < 4; p++) {
                const uint32_t a = word + p * 2;
                const uint16_t now = ram_word(base + a), was = uint16_t(before[a] << 8 | before[a + 1]);
                if (((now ^ was) >> bit) & 1) m[size_t(y) * 320 + size_t(x)] = true;
            }
        }
    return m;
}

// The most changed pixels on one row: the mouse pointer alone changes at most 16.
int widest_changed_row(const std::vector<bool>& m) {
    int best = 0;
    for (int y = 0; y < 200; y++) {
        int n = 0;
        for (int x = 0; x < 320; x++) n += m[size_t(y) * 320 + size_t(x)];
        best = std::max(best, n);
    }
    return best;
}

TEST(WindowDesktopChild, CapturedMouse) {
    WINDOW_CHILD();
    script s;
    uint32_t la = 0;
    int x0 = 0, y0 = 0;
    const fs::path done = fs::temp_directory_path() / ("vintarium-xdotool-" + std::to_string(getpid()));
    auto xdo = [&](std::function<std::string()> args) {
        return [&, args] {
            if (step_first()) xdotool(args(), done);
            return fs::exists(done) && frames_in_step() > 10;
        };
    };
    auto wait = [](long n) { return [n] { return frames_in_step() >= n; }; };
    s.steps.push_back([&] { return (la = find_linea()) != 0; });
    s.steps.push_back(wait(100));
    // The first click captures the mouse.
    s.steps.push_back(xdo([] { return "mousemove " + screen_point(192, 129) + " click 1"; }));
    for (int driver : {1, 0}) {
        s.steps.push_back([driver] {
            stmouse = driver;
            return true;
        });
        for (size_t i = 0; i < motions.size(); i++) {
            s.steps.push_back([&] {
                x0 = st_mouse_x(la);
                y0 = st_mouse_y(la);
                return true;
            });
            s.steps.push_back(xdo([i] { return repeated(motions[i]); }));
            s.steps.push_back([&, i, driver] {
                EXPECT_EQ(st_mouse_x(la) - x0, motions[i].dx)
                    << "from " << x0 << "," << y0 << ", motion " << i << ", ST mouse driver " << driver;
                EXPECT_EQ(st_mouse_y(la) - y0, motions[i].dy) << "motion " << i << ", ST mouse driver " << driver;
                return true;
            });
        }
    }
    // A motion made between the pointer's read and its warp back to the centre is kept.
    s.steps.push_back([] {
        int x = 0, y = 0, status = -1;
        plat::get_mouse(x, y);
        run_command("xdotool mousemove_relative -- 5 4", status);
        plat::set_mouse(192, 129);
        plat::get_mouse(x, y);
        EXPECT_EQ(x, 197) << "the warp undid a motion";
        EXPECT_EQ(y, 133);
        return true;
    });
    // A drag with the left button held draws the desktop's selection rectangle.
    std::vector<uint8_t> before;
    uint32_t screen = 0;
    s.steps.push_back([&] {
        screen = uint32_t(ram_word(0x44E)) << 16 | ram_word(0x450);
        if (screen + 32000 > chipmem_size) return false;
        before.assign(chipmemory + screen, chipmemory + screen + 32000);
        return true;
    });
    s.steps.push_back(
        xdo([] { return std::string("mousedown 1 sleep 0.1 ") + repeated(motions[0]) + " sleep 0.2"; }));
    s.steps.push_back([&] {
        EXPECT_GE(widest_changed_row(changed_pixels(screen, before)), 50) << "no selection rectangle drawn";
        return true;
    });
    s.steps.push_back(xdo([] { return std::string("mouseup 1"); }));
    boot_and_run(s);
    fs::remove(done);
    EXPECT_NE(la, 0u) << "the line-A variables were not found";
}

} // namespace

namespace {

using namespace window_test;

TEST(WindowDesktop, TypedKeysReachTheOs) { run_child("WindowDesktopChild.Typing"); }

// Every printable character of the ST's US layout, without and with Shift, typed quickly.
constexpr const char* typed =
    "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./ ~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>? World !@#";

struct special_key {
    const char* name; // xdotool key name
    uint32_t got; // scan code << 16 | character, as the OS returns it
    uint32_t mask = 0xFF00FF;
};
// The ST keys without a character of their own, Control held with a letter, and the ISO key left
// of Z (X's brokenbar lies only on that key, at a level that holds further modifiers).
constexpr std::array special_keys = {
    special_key{"Insert", 0x520000}, special_key{"Home", 0x470000},   special_key{"End", 0x610000},
    special_key{"Delete", 0x53007F}, special_key{"ctrl+a", 0x1E0001}, special_key{"brokenbar", 0x600000, 0xFF0000},
};

uint32_t ram_long(uint32_t a) { return uint32_t(ram_word(a)) << 16 | ram_word(a + 2); }

// The key log of tests/m68k/auto/keylog.s: the address of its count word.
uint32_t find_key_log() {
    for (uint32_t a = 0x800; a + 16 < chipmem_size; a += 2)
        if (std::memcmp(chipmemory + a, "KEYLOG!!", 8) == 0) return a + 8;
    return 0;
}

TEST(WindowDesktopChild, Typing) {
    WINDOW_CHILD();
    if (!auto_test::have_tools()) GTEST_SKIP() << "needs m68k-linux-gnu-as and mtools";
    script s;
    uint32_t log = 0;
    const fs::path done = fs::temp_directory_path() / ("vintarium-xdotool-" + std::to_string(getpid()));
    const fs::path text = fs::temp_directory_path() / ("vintarium-typed-" + std::to_string(getpid()));
    std::ofstream(text) << typed;
    std::string keys;
    for (const auto& k : special_keys) keys += std::string(k.name) + " ";
    const size_t expected = std::strlen(typed) + special_keys.size();
    s.steps.push_back([&] { return (log = find_key_log()) != 0; });
    // The pointer rests over the window (the keyboard follows it), which is never clicked: keys
    // and modifiers reach the ST without the mouse being captured.
    s.steps.push_back([&] {
        if (step_first())
            xdotool("mousemove " + screen_point(192, 129) + " sleep 0.3 type --delay 30 --file '" + text.string() +
                        "' && xdotool key --delay 60 " + keys,
                    done);
        return fs::exists(done) && (ram_word(log) >= expected || frames_in_step() > 500);
    });
    boot_and_run(
        s, [](const fs::path& dir) { auto_test::auto_folder_disk(dir, "keylog"); }, 300);
    fs::remove(done);
    fs::remove(text);
    ASSERT_NE(log, 0u) << "the key log program did not start";
    const size_t n = ram_word(log);
    std::string chars;
    for (size_t i = 0; i < n && i < std::strlen(typed); i++)
        chars += char(ram_long(log + 2 + uint32_t(i) * 4) & 0xFF);
    EXPECT_EQ(chars, typed);
    std::string rest;
    for (size_t i = std::strlen(typed); i < n; i++) {
        char b[16];
        std::snprintf(b, sizeof b, " %06x", ram_long(log + 2 + uint32_t(i) * 4) & 0xFF00FF);
        rest += b;
    }
    ASSERT_EQ(n, expected) << "after the characters:" << rest;
    for (size_t i = 0; i < special_keys.size(); i++)
        EXPECT_EQ(ram_long(log + 2 + uint32_t(std::strlen(typed) + i) * 4) & special_keys[i].mask,
                  special_keys[i].got)
            << special_keys[i].name;
}

} // namespace

#ifdef VINTARIUM_HAVE_DESKTOP
#include <gtk/gtk.h>

#include "chips/floppy.h"
#include "host/menus.h"
#include "host/platform/desktop_events.h"
#include "host/platform/gtk/gtk_events.h"
#include "host/platform/gtk/gtk_window.h"
#include "host/screen.h"

namespace {

using namespace window_test;

TEST(WindowDesktop, SizesPauseAndDialogs) { run_child("WindowDesktopChild.SizesPauseAndDialogs"); }

GtkWidget* menu_bar() {
    GtkWidget* top = gtk_emulator_window();
    GtkWidget* box = top ? gtk_bin_get_child(GTK_BIN(top)) : nullptr;
    if (!box || !GTK_IS_CONTAINER(box)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget* bar = nullptr;
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_MENU_BAR(c->data)) bar = GTK_WIDGET(c->data);
    g_list_free(children);
    return bar;
}

bool menu_bar_shown() { return menu_bar() && gtk_widget_get_visible(menu_bar()); }

// xdotool commands that open a menu as a person does: a click on its title in the bar (0
// Vintarium, 1 Emulation, 2 Options, 3 Disks).
std::string open_menu(int title) {
    GtkWidget* bar = menu_bar();
    if (!bar) return "sleep 0";
    GList* titles = gtk_container_get_children(GTK_CONTAINER(bar));
    GtkWidget* t = GTK_WIDGET(g_list_nth_data(titles, guint(title)));
    g_list_free(titles);
    if (!t) return "sleep 0";
    GtkAllocation a;
    gtk_widget_get_allocation(t, &a);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(t), &ox, &oy);
    return "mousemove " + std::to_string(ox + a.x + a.width / 2) + " " + std::to_string(oy + a.y + a.height / 2) +
           " click 1 sleep 0.5";
}

// Then Down to the item's row and Return (`then` between, to go into a submenu).
std::string menu_keys(int title, int row, const std::string& then = "") {
    std::string keys = open_menu(title) + " key --delay 80";
    for (int i = 0; i <= row; i++) keys += " Down";
    return keys + then + " Return sleep 0.3";
}

struct picture {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    // The share of pixels that are not black, in percent.
    int lit() const {
        size_t n = 0;
        for (uint32_t p : px) n += p != 0;
        return px.empty() ? 0 : int(n * 100 / px.size());
    }
};

picture shown() {
    picture p;
    plat::window_read_back(p.px, p.w, p.h);
    return p;
}

TEST(WindowDesktopChild, SizesPauseAndDialogs) {
    WINDOW_CHILD();
    script s;
    uint32_t la = 0;
    const fs::path done = fs::temp_directory_path() / ("vintarium-xdotool-" + std::to_string(getpid()));
    const fs::path blank = fs::temp_directory_path() / ("vintarium-blank-" + std::to_string(getpid()) + ".st");
    std::ofstream(blank, std::ios::binary) << std::string(737280, '\0');
    auto wait = [](long n) { return [n] { return frames_in_step() >= n; }; };
    // xdotool in the background (choosing menu items, answering the dialogs they open), then a
    // few frames.
    auto xdo = [&](std::function<std::string()> keys) {
        return [&, keys] {
            if (step_first()) xdotool(keys(), done);
            return fs::exists(done) && frames_in_step() > 15;
        };
    };
    auto expect_picture = [](int width, const char* what) {
        return [width, what] {
            const picture p = shown();
            EXPECT_EQ(p.w, width) << what;
            EXPECT_GT(p.lit(), 50) << what << ": the picture is not drawn";
            return true;
        };
    };
    s.steps.push_back([&] { return (la = find_linea()) != 0; });
    s.steps.push_back(wait(100));
    // Double size, full screen and back: the picture is drawn at once each time.
    s.steps.push_back(xdo([] { return menu_keys(2, 1); })); // Double Size
    s.steps.push_back(expect_picture(768, "double size"));
    s.steps.push_back(xdo([] { return menu_keys(2, 2); })); // In a Window (full screen)
    s.steps.push_back([] {
        EXPECT_FALSE(menu_bar_shown()) << "full screen shows the menu bar";
        EXPECT_EQ(plat::window_surface()->width, 384) << "full screen scales the normal picture";
        EXPECT_EQ(plat::window_surface()->height, 267);
        return true;
    });
    s.steps.push_back(xdo([] { return std::string("key super+f"); })); // the bar is hidden
    s.steps.push_back([] {
        EXPECT_TRUE(menu_bar_shown());
        EXPECT_EQ(expand, 1) << "double size as before full screen";
        return true;
    });
    s.steps.push_back(expect_picture(768, "back from full screen"));
    s.steps.push_back(xdo([] { return menu_keys(2, 1); }));
    s.steps.push_back(expect_picture(384, "normal size"));
    // Pause and go on (Super+P, served inside the pause loop): the grey pattern goes away.
    picture before;
    s.steps.push_back([&] {
        before = shown();
        return true;
    });
    s.steps.push_back(xdo([] { return std::string("key super+p sleep 1 key super+p"); }));
    s.steps.push_back([&] {
        const picture after = shown();
        size_t same = 0;
        for (size_t i = 0; i < after.px.size() && i < before.px.size(); i++) same += after.px[i] == before.px[i];
        EXPECT_GT(same * 100, before.px.size() * 95) << "the pause's pattern stayed";
        return true;
    });
    // A confirmation and a file chooser accepted with Return.
    s.steps.push_back(xdo([] { return menu_keys(1, 1) + " sleep 1 key Return"; })); // Reset, confirmed
    s.steps.push_back(xdo([] { return std::string("key super+r sleep 1 key Return"); }));
    s.steps.push_back(xdo([&] { // Insert Disk in Drive A:
        return menu_keys(3, 0) + " sleep 1.5 type --delay 20 '" + blank.string() +
               "' && sleep 0.5 && xdotool key Return";
    }));
    s.steps.push_back([&] {
        EXPECT_EQ(drive_bits & 1, 1) << "the chosen image is not in drive A";
        EXPECT_EQ(name1, blank.filename().string());
        return true;
    });
    boot_and_run(s);
    fs::remove(done);
    fs::remove(blank);
}


TEST(WindowDesktop, DropChangesTheDiskAndLeavesTheMenusWorking) { run_child("WindowDesktopChild.Drop"); }

void give_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
    gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

// A window of our own at (900, 100) from which a file can be dragged, as from a file manager.
GtkWidget* drag_source(gchar* uri) {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(w), 900, 100);
    gtk_window_set_default_size(GTK_WINDOW(w), 120, 120);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(w), box);
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("disk"));
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(give_uri), uri);
    gtk_widget_show_all(w);
    return w;
}

TEST(WindowDesktopChild, Drop) {
    WINDOW_CHILD();
    script s;
    const fs::path done = fs::temp_directory_path() / ("vintarium-xdotool-" + std::to_string(getpid()));
    const fs::path dropped = fs::temp_directory_path() / ("vintarium-dropped-" + std::to_string(getpid()) + ".st");
    std::ofstream(dropped, std::ios::binary) << std::string(737280, '\0');
    gchar* uri = g_filename_to_uri(dropped.c_str(), nullptr, nullptr);
    GtkWidget* source = nullptr;
    long empty_frames = 0;
    int32_t fps = 0;
    auto xdo = [&](std::function<std::string()> keys) {
        return [&, keys] {
            if (step_first()) xdotool(keys(), done);
            return fs::exists(done) && frames_in_step() > 15;
        };
    };
    s.steps.push_back([&] {
        source = drag_source(uri);
        return (drive_bits & 1) != 0; // disk1.st is in drive A
    });
    s.steps.push_back([] { return frames_in_step() >= 20; });
    s.steps.push_back(xdo([] {
        return "mousemove 960 160 mousedown 1 sleep 0.3 mousemove 950 170 sleep 0.2 mousemove 700 300 sleep 0.2 mousemove " +
               screen_point(192, 129) + " sleep 0.3 mousemove " + screen_point(200, 135) +
               " sleep 0.3 mouseup 1 sleep 0.2";
    }));
    s.steps.push_back([&] {
        if (!(drive_bits & 1)) ++empty_frames;
        return name1 == dropped.filename().string() && (drive_bits & 1) != 0;
    });
    s.steps.push_back([&] {
        fps = showFPS;
        return true;
    });
    // Back from the source window straight onto the menu bar: Show Frames per Second.
    s.steps.push_back(xdo([] { return "mousemove 960 160 sleep 0.3 " + menu_keys(2, 3); }));
    s.steps.push_back([&] {
        EXPECT_EQ(showFPS, 1 - fps) << "the menu did not work after the drop";
        return true;
    });
    boot_and_run(s, [](const fs::path& dir) {
        std::ofstream(dir / "disk1.st", std::ios::binary) << std::string(737280, '\0');
    });
    if (source) gtk_widget_destroy(source);
    g_free(uri);
    fs::remove(done);
    fs::remove(dropped);
    EXPECT_GE(empty_frames, 25) << "TOS was not shown the drive empty between the disks";
}

// An open chooser that shows no location entry (it went to its recent files, where a typed path
// can make GTK ask a folder model not made yet).
constexpr const char* NO_ENTRY = "an open chooser without its location entry";

// The dialogs shown and the pause, sampled from the toolkit's loop (which runs inside the pause
// loop and the dialogs while the frames stand still).
std::set<std::string> seen;
gboolean look(gpointer) {
    if (pause1) seen.insert("paused");
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) {
        if (!GTK_IS_DIALOG(t->data) || !gtk_widget_get_visible(GTK_WIDGET(t->data))) continue;
        if (const char* title = gtk_window_get_title(GTK_WINDOW(t->data))) seen.insert(title);
        GtkWidget* chooser = gtk_find_chooser_widget(GTK_WIDGET(t->data));
        if (chooser && gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)) == GTK_FILE_CHOOSER_ACTION_OPEN) {
            gchar* subtitle = nullptr; // "Enter location" while the entry is shown
            g_object_get(chooser, "subtitle", &subtitle, nullptr);
            if (!subtitle) seen.insert(NO_ENTRY);
            g_free(subtitle);
        }
        if (GTK_IS_MESSAGE_DIALOG(t->data)) {
            gchar* text = nullptr;
            g_object_get(t->data, "text", &text, nullptr);
            if (text) seen.insert(text);
            g_free(text);
        }
    }
    g_list_free(tops);
    return G_SOURCE_CONTINUE;
}

// Cancels the message dialogs shown and closes the menu bar's menu.
gboolean close_dialogs_and_menus(gpointer) {
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next)
        if (GTK_IS_MESSAGE_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data)))
            gtk_dialog_response(GTK_DIALOG(t->data), GTK_RESPONSE_CANCEL);
    g_list_free(tops);
    if (GtkWidget* bar = menu_bar()) gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
    return G_SOURCE_REMOVE;
}

// xdotool commands that give the emulator window the keyboard (a dialog closed leaves it nowhere
// without a window manager).
std::string focus_ours() { return "search --onlyvisible --name '^" + plat::window_title() + "$' windowfocus --sync"; }

TEST(WindowDesktop, HeldKeysAreLetGoOnPauseDialogMenuAndFocus) { run_child("WindowDesktopChild.HeldKeys"); }

// Shift, A and B held; the input goes elsewhere, A is released meanwhile, and the input comes back
// with Shift and B still held: TOS no longer repeats A, holds no Shift, and B is not pressed again.
TEST(WindowDesktopChild, HeldKeys) {
    WINDOW_CHILD();
    if (!auto_test::have_tools()) GTEST_SKIP() << "needs m68k-linux-gnu-as and mtools";
    script s;
    uint32_t log = 0; // the key log's count word; the keys and the shift word follow
    uint16_t mark = 0;
    const std::string other_title = "vintarium-other-" + std::to_string(getpid());
    GtkWidget* other = nullptr;
    const fs::path done = fs::temp_directory_path() / ("vintarium-xdotool-" + std::to_string(getpid()));
    auto count = [&] { return ram_word(log); };
    auto shift = [&] { return ram_word(log + 2 + 4000); };
    auto xdo = [&](std::function<std::string()> keys, long settle) {
        return [&, keys, settle] {
            if (step_first()) xdotool(keys(), done);
            return fs::exists(done) && frames_in_step() > settle;
        };
    };
    // The dialog and the menu are closed from the toolkit's loop (Escape with Shift held does not).
    struct elsewhere {
        const char* what;
        std::function<std::string()> go, back;
        bool close_from_loop;
    };
    const std::vector<elsewhere> cases = {
        {"pause", [] { return std::string("key Control_R+p"); }, [] { return std::string("key Control_R+p"); },
         false},
        {"dialog", [] { return std::string("key Control_R+r"); }, [] { return std::string("sleep 1.5"); }, true},
        {"menu", [] { return open_menu(1); }, [] { return std::string("sleep 1.5"); }, true},
        {"focus", [&] { return "search --onlyvisible --name '" + other_title + "' windowfocus --sync"; }, focus_ours,
         false},
    };
    s.steps.push_back([&] {
        if (!other) {
            other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_window_set_title(GTK_WINDOW(other), other_title.c_str());
            gtk_window_move(GTK_WINDOW(other), 900, 100);
            gtk_window_set_default_size(GTK_WINDOW(other), 120, 120);
            gtk_widget_show_all(other);
        }
        return (log = find_key_log()) != 0;
    });
    for (const elsewhere& c : cases) {
        s.steps.push_back(xdo([] { return focus_ours() + " && xdotool keydown Shift_L keydown a keydown b"; }, 0));
        s.steps.push_back([&] {
            if (step_first()) mark = count();
            return ((shift() & 2) && count() >= mark + 4) || frames_in_step() > 300; // TOS repeats
        });
        s.steps.push_back([&, c] {
            EXPECT_TRUE(shift() & 2) << c.what << ": Shift did not reach TOS";
            EXPECT_GE(count(), mark + 4) << c.what << ": TOS does not repeat the keys held";
            return true;
        });
        s.steps.push_back([&, c] {
            if (step_first() && c.close_from_loop) g_timeout_add(1800, close_dialogs_and_menus, nullptr);
            return true;
        });
        s.steps.push_back(xdo(
            [&, c] {
                return c.go() + " && xdotool sleep 0.5 keyup a sleep 0.3 && xdotool " + c.back() + " sleep 0.2";
            },
            10));
        s.steps.push_back([&] {
            mark = count();
            return true;
        });
        s.steps.push_back([] { return frames_in_step() >= 75; });
        s.steps.push_back([&, c] {
            EXPECT_EQ(count(), mark) << c.what << ": a key stayed down on the ST or was pressed again";
            EXPECT_EQ(shift() & 0x0F, 0) << c.what << ": a modifier stayed down or was pressed again";
            return true;
        });
        s.steps.push_back(xdo([] { return std::string("keyup b keyup Shift_L sleep 0.2 key x"); }, 25));
        s.steps.push_back([&, c] {
            EXPECT_EQ(count(), mark + 1) << c.what << ": the keys do not work afterwards";
            EXPECT_EQ(chipmemory[log + 2 + uint32_t(count() - 1) * 4 + 1], 0x2D) << c.what << ": not the X key";
            EXPECT_EQ(shift() & 0x0F, 0) << c.what;
            return true;
        });
    }
    boot_and_run(
        s, [](const fs::path& dir) { auto_test::auto_folder_disk(dir, "keylog"); }, 300);
    if (other) gtk_widget_destroy(other);
    fs::remove(done);
    EXPECT_NE(log, 0u) << "the key log program did not start";
}

TEST(WindowDesktop, ShortcutsReachTheirCommandsAndChoosersTakeTypedPaths) {
    run_child("WindowDesktopChild.ShortcutsAndChoosers");
}

// Each menu key equivalent through the host key (right Control) and F11, and a path typed into
// each file chooser (drives A and B, Change TOS, save and restore state).
TEST(WindowDesktopChild, ShortcutsAndChoosers) {
    WINDOW_CHILD();
    script s;
    const fs::path done = fs::temp_directory_path() / ("vintarium-xdotool-" + std::to_string(getpid()));
    fs::path dir;
    // One image a drive: the same file in both drives would go into B write-protected, with an alert.
    const std::string blank = (fs::temp_directory_path() / ("vintarium-blank-" + std::to_string(getpid()) + ".st"));
    const std::string blank_b = (fs::temp_directory_path() /
                                 ("vintarium-blank-b-" + std::to_string(getpid()) + ".st"));
    for (const std::string& b : {blank, blank_b}) std::ofstream(b, std::ios::binary) << std::string(737280, '\0');
    auto in_chooser = [](const std::string& path) {
        return " sleep 1.5 key ctrl+a type --delay 20 '" + path + "' && sleep 0.5 && xdotool key Return sleep 1";
    };
    struct shortcut_case {
        const char* what;
        std::function<std::string()> keys;
        std::function<void()> check;
    };
    auto saw = [](const char* text) { return [text] { EXPECT_TRUE(seen.count(text)) << "no \"" << text << '"'; }; };
    int32_t was = 0;
    const std::vector<shortcut_case> cases = {
        {"reset", [] { return std::string("key Control_R+r sleep 1 key Escape"); }, saw("Reset the Atari ST?")},
        {"quit", [] { return std::string("key Control_R+q sleep 1 key Escape"); },
         [&] {
             saw("Quit Vintarium?")();
             EXPECT_EQ(bQuitProgram, 0);
         }},
        {"pause", [] { return std::string("key Control_R+p sleep 0.5 key Control_R+p"); }, saw("paused")},
        {"options", [] { return std::string("key Control_R+comma sleep 1 key Return"); }, saw("Vintarium Options")},
        {"double size", [] { return std::string("key Control_R+d"); }, [] { EXPECT_EQ(expand, 1); }},
        {"F11: full screen", [] { return std::string("key F11"); }, [] { EXPECT_EQ(fullscreen, 1); }},
        {"full screen off", [] { return std::string("key Control_R+f"); }, [] { EXPECT_EQ(fullscreen, 0); }},
        {"normal size", [] { return std::string("key Control_R+d"); }, [] { EXPECT_EQ(expand, 0); }},
        {"sound", [] { return std::string("key Control_R+s"); }, [] { EXPECT_EQ(nsound, 1); }},
        {"no sound", [] { return std::string("key Control_R+s"); }, [] { EXPECT_EQ(nsound, 0); }},
        {"maximum speed", [] { return std::string("key Control_R+n"); }, [] { EXPECT_EQ(maxspeed, 1); }},
        {"normal speed", [] { return std::string("key Control_R+n"); }, [] { EXPECT_EQ(maxspeed, 0); }},
        {"write protection",
         [&] {
             was = WPD;
             return std::string("key Control_R+w");
         },
         [&] { EXPECT_EQ(WPD, was ? 0 : 64); }},
        {"write protection back", [] { return std::string("key Control_R+w"); }, [&] { EXPECT_EQ(WPD, was); }},
        {"drive A", [&] { return "key Control_R+1" + in_chooser(blank); },
         [] { EXPECT_EQ(drive_bits & 1, 1) << "the image typed is not in drive A"; }},
        {"drive B", [&] { return "key Control_R+2" + in_chooser(blank_b); },
         [] { EXPECT_EQ(drive_bits & 2, 2) << "the image typed is not in drive B"; }},
        {"save state", [&] { return menu_keys(1, 3, " Right") + in_chooser((dir / "typed.frz").string()); },
         [&] { EXPECT_TRUE(fs::exists(dir / "typed.frz")) << "the state was not saved where typed"; }},
        {"restore state", [&] { return menu_keys(1, 3, " Right Down") + in_chooser((dir / "typed.frz").string()); },
         saw("Choose a floppy image or a frozen state")},
        {"change TOS", [&] { return "key Control_R+t sleep 1 key Return" + in_chooser((dir / "tos.img").string()); },
         [saw] {
             saw("Choose a TOS image")();
             EXPECT_EQ(tos, 26);
         }},
        {"monochrome", [] { return std::string("key Control_R+m"); }, [] { EXPECT_EQ(vmode, 2); }},
        {"colour", [] { return std::string("key Control_R+m"); }, [] { EXPECT_LE(vmode, 1); }},
    };
    guint probe = 0;
    std::chrono::steady_clock::time_point finished;
    s.steps.push_back([&] {
        probe = g_timeout_add(40, look, nullptr);
        return frames_in_step() >= 100;
    });
    for (const shortcut_case& c : cases) {
        s.steps.push_back([&, c] {
            if (step_first()) {
                seen.clear();
                xdotool(c.keys(), done);
                finished = {};
            }
            // A while after the keys, not only frames: at maximum speed frames pass faster than
            // the host events are served.
            const auto now = std::chrono::steady_clock::now();
            if (finished == std::chrono::steady_clock::time_point{} && fs::exists(done)) finished = now;
            return finished != std::chrono::steady_clock::time_point{} &&
                   now - finished > std::chrono::milliseconds(300) && frames_in_step() > 15;
        });
        s.steps.push_back([&, c] {
            SCOPED_TRACE(c.what);
            c.check();
            for (const std::string& t : seen)
                EXPECT_TRUE(t.find("not") == std::string::npos && t.find("could") == std::string::npos)
                    << "refused: " << t;
            EXPECT_FALSE(seen.count(NO_ENTRY));
            return true;
        });
    }
    // Holding the host key gives the pointer back.
    s.steps.push_back([&] {
        if (step_first())
            xdotool(focus_ours() + " && xdotool mousemove " + screen_point(192, 129) + " click 1 sleep 0.3", done);
        return fs::exists(done) && frames_in_step() > 10;
    });
    s.steps.push_back([] {
        EXPECT_EQ(grabbed, 1) << "the click did not capture the mouse";
        return true;
    });
    s.steps.push_back([&] {
        if (step_first()) xdotool("keydown Control_R sleep 0.5", done);
        return fs::exists(done) && frames_in_step() > 10;
    });
    s.steps.push_back([&] {
        EXPECT_EQ(grabbed, 0) << "the host key did not give the pointer back";
        EXPECT_EQ(cursorVisible, 1);
        if (step_first()) xdotool("keyup Control_R", done);
        return fs::exists(done);
    });
    boot_and_run(s, [&](const fs::path& d) {
        dir = d;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    });
    if (probe) g_source_remove(probe);
    fs::remove(done);
    fs::remove(blank);
    fs::remove(blank_b);
}
} // namespace
#endif
