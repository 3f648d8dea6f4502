// Menus and commands, headless: the marks, texts and enablement written from the settings, the
// commands by menu id << 16 | item, menu key equivalents, the disk items and the web links.
#include <array>
#include <filesystem>
#include <tuple>

#include "chips/hdd.h"
#include "chips/midi.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/tos.h"
#include "host/paths.h"
#include "host/platform/headless/headless.h"
#include "host/prefs.h"
#include "tests/events_fixture.h"

using namespace events_test;

namespace {

struct MenusTest : host_machine {};

uint32_t pc() { return regs.pc + uint32_t(regs.insn_ptr - regs.insn_base); }

TEST_F(MenusTest, UpdateMenuFollowsTheSettings) {
    struct mark_case {
        const char* what;
        int32_t* setting;
        int32_t value;
        int menu, item;
        bool marked;
    };
    const std::vector<mark_case> cases = {
        {"windowed", &fullscreen, 0, 131, 4, true},    {"full screen", &fullscreen, 1, 131, 4, false},
        {"double size", &expand, 1, 131, 2, true},     {"normal size", &expand, 0, 131, 2, false},
        {"protected", &WPD, 64, 132, 4, true},         {"unprotected", &WPD, 0, 132, 4, false},
        {"hard disk", &EnableHD, 1, 132, 7, true},     {"no hard disk", &EnableHD, 0, 132, 7, false},
        {"sound", &nsound, 1, 131, 10, true},          {"no sound", &nsound, 0, 131, 10, false},
        {"normal speed", &maxspeed, 0, 131, 12, true}, {"maximum speed", &maxspeed, 1, 131, 12, false},
        {"frame rate", &showFPS, 1, 131, 5, true},     {"no frame rate", &showFPS, 0, 131, 5, false},
    };
    for (const mark_case& c : cases) {
        const int32_t saved = *c.setting;
        *c.setting = c.value;
        update_menu();
        EXPECT_EQ(plat::menu_mark(c.menu, c.item), c.marked) << c.what;
        *c.setting = saved;
    }
    vmode = 2;
    update_menu();
    EXPECT_EQ(plat::menu_text(131, 1), "Switch to Color");
    vmode = 0;
    update_menu();
    EXPECT_EQ(plat::menu_text(131, 1), "Switch to Monochrome");
    EXPECT_TRUE(plat::menu_mark(132, 5));
    EXPECT_FALSE(plat::menu_enabled(131, 16));
    // MIDI routing 0: item 1 marked, OMS input and output disabled.
    EXPECT_EQ(gRouting(), 0);
    EXPECT_TRUE(plat::menu_mark(135, 1));
    EXPECT_FALSE(plat::menu_mark(135, 2));
    EXPECT_FALSE(plat::menu_enabled(135, 5));
    EXPECT_FALSE(plat::menu_enabled(135, 2)) << "no QuickTime MIDI";
    // The frozen-state commands are on.
    EXPECT_TRUE(plat::menu_enabled(138, 1));
    EXPECT_TRUE(plat::menu_enabled(138, 2));
    // The hard disk: a new image can always be made; the hard-disk item needs TOS 1.4 or later.
    const int32_t saved_tos = tos, saved_emutos = emutos;
    for (const auto& [t, e, on] : {std::tuple{10, 0, false}, {12, 1, true}, {14, 0, true}, {26, 0, true}}) {
        tos = t, emutos = e;
        update_menu();
        EXPECT_TRUE(plat::menu_enabled(132, 6));
        EXPECT_EQ(plat::menu_enabled(132, 7), on) << "tos " << t;
    }
    tos = saved_tos, emutos = saved_emutos;
    EXPECT_TRUE(plat::menu_enabled(129, 5));
    EXPECT_EQ(plat::menu_text(131, 8), "Enable ST mouse driver");
}

TEST_F(MenusTest, CommandTable) {
    struct toggle_case {
        uint32_t command;
        int32_t* setting;
        int32_t off, on;
    };
    const std::vector<toggle_case> toggles = {
        {menu_command(131, 5), &showFPS, 0, 1}, {menu_command(131, 7), &autograb, 0, 1},
        {menu_command(131, 8), &stmouse, 0, 1}, {menu_command(131, 12), &maxspeed, 1, 0},
        {menu_command(132, 4), &WPD, 0, 64},    {menu_command(131, 2), &expand, 0, 1},
    };
    for (const toggle_case& c : toggles) {
        const int id = int(c.command >> 16), item = int(c.command & 0xFFFF);
        *c.setting = c.off;
        HandleMenu(c.command);
        EXPECT_EQ(*c.setting, c.on) << id << ":" << item;
        EXPECT_TRUE(plat::menu_mark(id, item)) << id << ":" << item;
        HandleMenu(c.command);
        EXPECT_EQ(*c.setting, c.off) << id << ":" << item;
        EXPECT_FALSE(plat::menu_mark(id, item)) << id << ":" << item;
    }
    expand = 0;
    maxspeed = 0;

    // Joystick keys 2: exactly item 2 marked.
    HandleMenu(menu_command(137, 2));
    EXPECT_EQ(joytype, 2);
    EXPECT_EQ(fire1, 82);
    for (int i = 1; i <= 3; i++) EXPECT_EQ(plat::menu_mark(137, i), i == 2) << i;
    HandleMenu(menu_command(137, 1));

    // Reset: cancelled does nothing; confirmed resets, and item 4 also clears the RAM.
    for (auto [item, answer, reset, cleared] :
         {std::tuple{3, 0, false, false}, {3, 1, true, false}, {4, 1, true, true}}) {
        m68k_setpc(0x1000);
        chipmemory[0x2000] = 0x77;
        plat::set_confirm_answer(answer);
        HandleMenu(menu_command(129, item));
        EXPECT_EQ(pc() == 0xFC0000u, reset) << item << " " << answer;
        EXPECT_EQ(chipmemory[0x2000] == 0, cleared) << item << " " << answer;
    }

    // Colour to monochrome and back.
    HandleMenu(menu_command(131, 1));
    EXPECT_EQ(shifter.resolution, 2);
    EXPECT_EQ(plat::menu_text(131, 1), "Switch to Color");
    HandleMenu(menu_command(131, 1));
    EXPECT_EQ(shifter.resolution, 0);
    EXPECT_EQ(plat::menu_text(131, 1), "Switch to Monochrome");

    // Full screen hides the menu bar and shows the normal picture (scaled by the window); back
    // gives the size the user had, and every change of size redraws the picture.
    for (int32_t size : {0, 1}) {
        expand = size;
        open_screen();
        updatevideo = 0;
        HandleMenu(menu_command(131, 4));
        EXPECT_EQ(fullscreen, 1);
        EXPECT_EQ(expand, size);
        EXPECT_EQ(plat::window_surface()->width, 384) << size;
        EXPECT_EQ(MenuBarVisible(), 0);
        EXPECT_TRUE(plat::window_is_fullscreen());
        EXPECT_EQ(updatevideo, 1);
        updatevideo = 0;
        HandleMenu(menu_command(131, 4));
        EXPECT_EQ(fullscreen, 0);
        EXPECT_EQ(expand, size);
        EXPECT_EQ(plat::menu_mark(131, 2), size == 1);
        EXPECT_EQ(plat::window_surface()->width, size ? 768 : 384);
        EXPECT_EQ(MenuBarVisible(), 1);
        EXPECT_EQ(updatevideo, 1);
    }
    expand = 0;
    open_screen();

    // Ids without commands change nothing.
    const int32_t fps = showFPS;
    for (uint32_t c : {menu_command(130, 5), menu_command(133, 1), menu_command(136, 1), menu_command(139, 5), 0u})
        HandleMenu(c);
    EXPECT_EQ(showFPS, fps);
}

TEST_F(MenusTest, MenuKeyIsTheItem) {
    EXPECT_EQ(MenuKey('p'), menu_command(129, 7));
    EXPECT_EQ(MenuKey('P'), menu_command(129, 7));
    EXPECT_EQ(MenuKey('q'), menu_command(129, 14));
    EXPECT_EQ(MenuKey('j'), 0u);
    plat::Event e = event(plat::EventKind::KeyDown, plat::MOD_CMD);
    e.chr = 'p';
    pump(e);
    EXPECT_EQ(pause1, 1);
    EXPECT_TRUE(plat::menu_mark(129, 7));
    pause1 = 0;
}

TEST_F(MenusTest, DriveItemsInsertEjectAndKeepTheNameOnCancel) {
    plat::set_file_answers({""});
    HandleMenu(menu_command(132, 2));
    EXPECT_EQ(drive_bits, 0);
    EXPECT_EQ(name2, "disk2.st") << "cancel keeps the name";
    // A refused image keeps the name too.
    const auto empty = dir.path / "empty.st";
    write_file(empty, {});
    plat::set_file_answers({empty.string()});
    stderr_of([] { HandleMenu(menu_command(132, 2)); });
    EXPECT_EQ(name2, "disk2.st");
    plat::set_file_answers({floppy("game.st")});
    HandleMenu(menu_command(132, 2));
    EXPECT_EQ(drive_bits, 2);
    EXPECT_EQ(name2, "game.st");
    EXPECT_EQ(plat::menu_text(132, 2), "Eject B: game.st");
    HandleMenu(menu_command(132, 2));
    EXPECT_EQ(drive_bits, 0);
    EXPECT_EQ(plat::menu_text(132, 2), "Insert Disk in Drive B:");
    // A long name is cut to 63 characters in the item.
    name1 = std::string(80, 'x');
    plat::set_file_answers({floppy(name1)});
    HandleMenu(menu_command(132, 1));
    EXPECT_EQ(plat::menu_text(132, 1).size(), 63u);
}

TEST_F(MenusTest, ChangeTosRepeatsUntilAccepted) {
    const auto bad = dir.path / "bad.img", good = dir.path / "tos102.img";
    write_file(bad, std::vector<uint8_t>(1000));
    write_file(good, make_rom(1, 2));
    plat::set_file_answers({bad.string(), good.string()});
    chipmemory[0x3000] = 1;
    testing::internal::CaptureStderr();
    HandleMenu(menu_command(129, 1));
    const std::string alerts = testing::internal::GetCapturedStderr();
    // The refused file is named as the reason before the chooser comes back.
    EXPECT_NE(alerts.find("This file is not a TOS image that Vintarium can load"), std::string::npos) << alerts;
    EXPECT_NE(alerts.find("EmuTOS): bad.img: a TOS image holds 196608 or 262144 bytes"), std::string::npos) << alerts;
    EXPECT_EQ(tos, 12);
    EXPECT_EQ(chipmemory[0x3000], 0);
    EXPECT_EQ(pc(), 0xFC0000u);
    // Cancelled: the running TOS stays.
    plat::set_file_answers({""});
    HandleMenu(menu_command(129, 1));
    EXPECT_EQ(tos, 12);
}

TEST_F(MenusTest, WebLinksAndTheirFailure) {
    InternetConfig_Init();
    HandleMenu(menu_command(134, 1));
    HandleMenu(menu_command(134, 2));
    ASSERT_GE(plat::opened_uris().size(), 2u);
    EXPECT_EQ(plat::opened_uris().end()[-2], HOME_PAGE_URI);
    EXPECT_EQ(plat::opened_uris().back(), MAIL_URI);
    plat::set_uri_answer(false);
    std::string err = stderr_of([] { HandleMenu(menu_command(134, 1)); });
    EXPECT_NE(err.find("The web address could not be opened."), std::string::npos) << err;
    InternetConfig_Shutdown();
    EXPECT_EQ(InternetConfig_LaunchURL(HOME_PAGE_URI), -674);
}

// The quit item says whether the machine is kept: with autosave on it is saved for the next
// start, otherwise its unsaved work is lost. Cancel leaves the program running.
TEST_F(MenusTest, QuitSaysWhetherTheMachineIsKept) {
    const int32_t saved = autosave;
    plat::set_confirm_answer(0);
    for (int32_t on : {1, 0}) {
        autosave = on;
        const std::string err = stderr_of([] { HandleMenu(menu_command(129, 14)); });
        EXPECT_NE(err.find("Quit Vintarium?"), std::string::npos) << err;
        EXPECT_EQ(err.find("resumes at the next start") != std::string::npos, on == 1) << err;
        EXPECT_EQ(err.find("unsaved work on it is lost") != std::string::npos, on == 0) << err;
        EXPECT_EQ(bQuitProgram, 0);
    }
    plat::set_confirm_answer(1);
    autosave = saved;
}

TEST_F(MenusTest, HardDiskNeedsALaterTos) {
    tos = 12;
    emutos = 0;
    const int32_t hd = EnableHD;
    const std::string err = stderr_of([] { HandleMenu(menu_command(132, 7)); });
    EXPECT_NE(err.find("The hard disk needs a TOS above 1.3."), std::string::npos) << err;
    EXPECT_EQ(err.find("Reset the Atari ST for this change?"), std::string::npos);
    EXPECT_EQ(EnableHD, hd);
}

// Switching the hard disk asks about the reset it takes, in words that fit it (the question is
// shared with the TOS change).
TEST_F(MenusTest, HardDiskSwitchAsksToReset) {
    tos = 26;
    const int32_t hd = EnableHD;
    const std::string err = stderr_of([] { HandleMenu(menu_command(132, 7)); });
    EXPECT_NE(err.find("Reset the Atari ST for this change?"), std::string::npos) << err;
    EXPECT_EQ(err.find("TOS image"), std::string::npos) << err;
    EXPECT_EQ(EnableHD, !hd);
    EnableHD = hd;
}

TEST_F(MenusTest, NewHardDiskImageItem) {
    char tmpl[] = "/tmp/vintarium-menus-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl), saved_dir = app_spec;
    set_app_dir(dir);
    std::string err = stderr_of([] { HandleMenu(menu_command(132, 6)); });
    EXPECT_NE(err.find("The hard-disk image was made."), std::string::npos) << err;
    // The alert names the file, its folder and the way to a drive.
    EXPECT_NE(err.find("It is \"HDD (Empty).dmg\" in " + dir.string() +
                       ". To use it, rename it to HDD-C.dmg (drive C) or HDD-D.dmg (drive D), then choose Reset in "
                       "the Emulation menu."),
              std::string::npos)
        << err;
    EXPECT_EQ(std::filesystem::file_size(dir / "HDD (Empty).dmg"), HDD_SIZE);
    // The existing image kept on Cancel: neither "made" nor "not made".
    plat::set_confirm_answer(0);
    err = stderr_of([] { HandleMenu(menu_command(132, 6)); });
    plat::set_confirm_answer(1);
    EXPECT_NE(err.find("This hard-disk image file exists already."), std::string::npos) << err;
    EXPECT_NE(err.find("OK replaces it with a new, empty image; Cancel keeps it as it is."), std::string::npos)
        << "the question says what OK does\n"
        << err;
    EXPECT_EQ(err.find("The hard-disk image was"), std::string::npos) << err;
    // A folder that cannot take the file: the failure alert.
    set_app_dir(dir / "missing");
    err = stderr_of([] { HandleMenu(menu_command(132, 6)); });
    EXPECT_NE(err.find("The hard-disk image was not made."), std::string::npos) << err;
    set_app_dir(saved_dir);
    std::filesystem::remove_all(dir);
}

// A Reset, a Reset and Clear, and the hard disk switched on open an image put there since the
// start; switching it off opens nothing.
TEST_F(MenusTest, ResetsOpenAnImagePutThereSinceTheStart) {
    tos = 26;
    const int32_t hd = EnableHD;
    close_hdd();
    ASSERT_EQ(create_hd(), 1);
    std::filesystem::rename(app_file("HDD (Empty).dmg"), app_file("HDD-C.dmg"));
    struct command_case {
        uint32_t command;
        int32_t enable_before; // EnableHD before the command
        bool opens;
    };
    static constexpr std::array cases = {
        command_case{menu_command(129, 3), 1, true}, command_case{menu_command(129, 4), 1, true},
        command_case{menu_command(132, 7), 1, false}, // switched off
        command_case{menu_command(132, 7), 0, true}, // switched on
    };
    for (const auto& c : cases) {
        close_hdd();
        EnableHD = c.enable_before;
        testing::internal::CaptureStdout();
        stderr_of([&] { HandleMenu(c.command); });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(hddcpresent, c.opens ? 1 : 0) << std::hex << c.command << " " << out;
        EXPECT_EQ(out.find("loaded HDD-C.dmg\n") != std::string::npos, c.opens) << out;
    }
    close_hdd();
    EnableHD = hd;
}

} // namespace
