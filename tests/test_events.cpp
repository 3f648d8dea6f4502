// Host events and input, headless with scripted events: clicks, keys, the keycode mouse, the
// joystick keys, line-A absolute tracking, documents, the quit confirmation and the pause loop.
#include <array>
#include <csignal>
#include <functional>

#include "chips/psg.h"
#include "core/cpu.h"
#include "core/freeze.h"
#include "core/memory.h"
#include "core/tos.h"
#include "host/platform/headless/headless.h"
#include "host/prefs.h"
#include "host/status.h"
#include "tests/events_fixture.h"
#include "tests/host_fixtures.h"

using namespace events_test;
using bytes = std::vector<uint8_t>;
using plat::EventKind;

namespace {

struct EventsTest : host_machine {};

TEST_F(EventsTest, ClickTable) {
    struct click_case {
        const char* what;
        int32_t autograb, grabbed, option, paused, grabbed_after;
        uint32_t down_mods, up_mods;
        bytes down, up;
    };
    const bytes L = {0xFA, 0, 0}, R = {0xF9, 0, 0}, UP = {0xF8, 0, 0};
    auto cat = [](std::initializer_list<bytes> parts) {
        bytes out;
        for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<click_case> cases = {
        {"the first click only captures", 0, 0, 0, 0, 1, 0, 0, {}, UP},
        {"captured: left press and release", 0, 1, 0, 0, 1, 0, 0, L, UP},
        {"capture at once: the first click counts", 1, 0, 0, 0, 0, 0, 0, L, UP},
        {"Option: a whole left double click", 0, 1, 1, 0, 1, 0, 0, cat({L, UP, L, UP}), {}},
        {"Option-Command: a right double click", 0, 1, 1, 0, 1, plat::MOD_CMD, 0, cat({R, UP, R, UP}), {}},
        {"Control: right press, released without Control", 0, 1, 0, 0, 1, plat::MOD_CONTROL, 0, R, UP},
        {"paused: nothing", 0, 1, 0, 1, 1, 0, 0, {}, {}},
    };
    for (const click_case& c : cases) {
        SCOPED_TRACE(c.what);
        autograb = c.autograb;
        grabbed = c.grabbed;
        option_state = c.option;
        pause1 = c.paused;
        btn[0] = btn[1] = 0;
        pump(event(EventKind::MouseDown, c.down_mods));
        EXPECT_EQ(take_queue(), c.down);
        EXPECT_EQ(grabbed, c.grabbed_after);
        pump(event(EventKind::MouseUp, c.up_mods));
        EXPECT_EQ(take_queue(), c.up);
        EXPECT_EQ(mousedown, 0);
    }
}

TEST_F(EventsTest, KeysReachTheKeyboardUnlessCommandPausedOrBackground) {
    pump([] {
        plat::Event e = event(EventKind::KeyDown);
        e.key = 0; // A
        return e;
    }());
    plat::Event up = event(EventKind::KeyUp);
    up.key = 0;
    pump(up);
    EXPECT_EQ(take_queue(), (bytes{0x1E, 0x9E}));
    for (int32_t* gate : {&pause1, &backgroundFlag}) {
        *gate = 1;
        plat::Event e = event(EventKind::KeyDown);
        e.key = 0;
        pump(e);
        EXPECT_EQ(take_queue(), bytes{});
        *gate = 0;
    }
    // Command-R is the reset item: its confirmation (cancelled here) and no key report.
    plat::set_confirm_answer(0);
    plat::Event cmd = event(EventKind::KeyDown, plat::MOD_CMD);
    cmd.key = 15;
    cmd.chr = 'r';
    const std::string err = stderr_of([&] { pump(cmd); });
    EXPECT_NE(err.find("Reset the Atari ST?"), std::string::npos) << err;
    EXPECT_EQ(take_queue(), bytes{});
}

TEST_F(EventsTest, ModifierPollSendsChangesOnly) {
    grabbed = 1;
    plat::set_key(plat::VK_SHIFT, true);
    plat::set_key(plat::VK_CONTROL, true);
    do_mouse();
    do_mouse();
    EXPECT_EQ(take_queue(), (bytes{0x2A, 0x1D}));
    plat::set_key(plat::VK_SHIFT, false);
    plat::set_key(plat::VK_CONTROL, false);
    plat::set_key(plat::VK_OPTION, true);
    plat::set_key(plat::VK_RSHIFT, true);
    do_mouse();
    EXPECT_EQ(take_queue(), (bytes{0xAA, 0x36, 0x9D, 0x38}));
    // Caps Lock turns the joystick keys on and holds ordinary key reports back.
    plat::set_caps_lock(true);
    do_mouse();
    EXPECT_EQ(joymode, 1);
    plat::set_caps_lock(false);
    do_mouse();
    EXPECT_EQ(joymode, 0);
    // Command shows the pointer and ends the capture.
    plat::set_key(plat::VK_COMMAND, true);
    do_mouse();
    EXPECT_EQ(grabbed, 0);
    EXPECT_TRUE(plat::cursor_shown());
}

TEST_F(EventsTest, RelativeMotionWarpsBackToTheCentre) {
    grabbed = 1;
    plat::set_mouse(lastmx + 7, lastmy - 5);
    do_mouse();
    EXPECT_EQ(take_queue(), (bytes{0xF8, 7, uint8_t(-5)}));
    int x = 0, y = 0;
    plat::get_mouse(x, y);
    EXPECT_EQ(x, 192);
    EXPECT_EQ(y, 129);
    EXPECT_FALSE(plat::cursor_shown());
    // Over the status line the capture shows the pointer and sends nothing.
    plat::set_mouse(100, 275);
    do_mouse();
    EXPECT_EQ(take_queue(), bytes{});
    EXPECT_TRUE(plat::cursor_shown());
}

TEST_F(EventsTest, KeycodeMouseSendsCursorKeyBursts) {
    grabbed = 1;
    ikbd.mouse_mode = 3;
    flagmouse = 1;
    plat::set_mouse(lastmx + 3, lastmy - 2); // right and up
    do_mouse();
    bytes expected;
    for (uint8_t key : {0x4D, 0x48}) {
        for (int i = 0; i < 6; i++) expected.push_back(key);
        expected.push_back(uint8_t(key | 0x80));
    }
    EXPECT_EQ(take_queue(), expected);
    EXPECT_EQ(flagmouse, 0);
    EXPECT_EQ(noabase, 20);
    int x = 0, y = 0;
    plat::get_mouse(x, y);
    EXPECT_EQ(x, 195) << "the pointer is not moved back";
}

TEST_F(EventsTest, JoystickEventReportsAndMode0) {
    grabbed = 1;
    plat::set_caps_lock(true);
    // Type 1: joystick 0 is Option (fire), J G H Y; joystick 1 is Q ; K L O.
    plat::set_key(38, true); // J: right 0
    plat::set_key(16, true); // Y: up 0
    do_mouse();
    EXPECT_EQ(take_queue(), (bytes{0xFE, 0x09}));
    do_mouse();
    EXPECT_EQ(take_queue(), bytes{}) << "no change, no report";
    plat::set_key(38, false);
    plat::set_key(16, false);
    plat::set_key(12, true); // Q: fire 1
    do_mouse();
    EXPECT_EQ(take_queue(), (bytes{0xFE, 0x00, 0xFF, 0x80}));
    plat::set_key(12, false);
    do_mouse();
    take_queue();

    // Mode 0: fire keys are the mouse buttons, direction keys the cursor keys.
    ikbd.joystick_mode = 0;
    plat::set_key(plat::VK_OPTION, true); // fire 0
    plat::set_key(38, true); // right 0
    plat::set_key(5, true); // G: left 0
    do_mouse();
    EXPECT_EQ(take_queue(), (bytes{0xFA, 0, 0, 0x4D, 0x4B}));
    plat::set_key(38, false);
    do_mouse();
    EXPECT_EQ(take_queue(), (bytes{0xCD}));
    // Without Caps Lock the keys are not joysticks.
    plat::set_caps_lock(false);
    plat::set_key(5, false);
    do_mouse();
    EXPECT_EQ(take_queue(), bytes{});
}

TEST_F(EventsTest, LineATrackingSwitchesOffAfterFourFramesAndBackOn) {
    grabbed = 1;
    abase = 0x4000;
    flagmouse = 1;
    auto set_cursor = [](int x, int y) {
        uint8_t* p = chipmemory + abase - 0x25A; // GCURX, GCURY
        p[0] = uint8_t(x >> 8), p[1] = uint8_t(x), p[2] = uint8_t(y >> 8), p[3] = uint8_t(y);
    };
    set_cursor(50, 40);
    // The pointer moves over the picture every frame; the ST cursor stays put.
    const int32_t stay_noabase[] = {0, 1, 2, 3, 5};
    const int32_t stay_flag[] = {1, 1, 1, 1, 0};
    for (int f = 0; f < 5; f++) {
        plat::set_mouse(100 + f, 100);
        do_mouse();
        EXPECT_EQ(noabase, stay_noabase[f]) << "frame " << f;
        EXPECT_EQ(flagmouse, stay_flag[f]) << "frame " << f;
        if (f == 0) {
            EXPECT_EQ(take_queue(), (bytes{0xF8, uint8_t(100 - 33 - 50), uint8_t(100 - 30 - 40)}));
        }
    }
    // Relative tracking now; once the ST cursor follows again for long enough, absolute again.
    for (int f = 0; f < 6; f++) {
        set_cursor(60 + f, 50 + f);
        plat::set_mouse(150, 100 + f);
        do_mouse();
        EXPECT_EQ(flagmouse, f == 5 ? 1 : 0) << "following frame " << f;
    }
    // The variables outside RAM are never read: no change, no fault.
    for (uint32_t base : {200u, chipmem_size + 100u, chipmem_size + 0x1000u}) {
        abase = base;
        noabase = 2;
        flagmouse = 1;
        plat::set_mouse(120, 120);
        do_mouse();
        EXPECT_EQ(noabase, 2) << base;
    }
    abase = 0;
}

// When the ST's cursor follows again after relative tracking, the host pointer sits at the
// picture's centre: the ST's pointer takes that frame's motion and the host pointer is put under
// it (inside the picture), so that absolute tracking goes on without a jump.
TEST_F(EventsTest, AbsoluteTrackingTakesOverFromRelativeWithoutAJump) {
    struct frame {
        int hx, hy; // host pointer at the poll
        int cx, cy; // ST cursor at the poll
        int dx, dy; // motion sent
        int ax, ay; // host pointer after the poll
    };
    using run = std::array<frame, 3>;
    static constexpr std::array runs = {
        run{frame{196, 132, 50, 40, 4, 3, 192, 129}, frame{198, 133, 54, 43, 6, 4, 93, 77},
            frame{96, 79, 60, 47, 3, 2, 96, 79}},
        // Near the corner the ST clamps its pointer, and the host pointer stays on the picture.
        run{frame{188, 126, 2, 1, -4, -3, 192, 129}, frame{187, 127, 0, 0, -5, -2, 33, 30},
            frame{36, 31, 0, 0, 3, 1, 36, 31}},
    };
    abase = 0x4000;
    for (size_t r = 0; r < runs.size(); r++) {
        input_reset();
        grabbed = 1;
        lastmx = 192, lastmy = 129;
        plat::set_mouse(lastmx, lastmy);
        for (size_t f = 0; f < runs[r].size(); f++) {
            const frame& k = runs[r][f];
            uint8_t* p = chipmemory + abase - 0x25A; // GCURX, GCURY
            p[0] = uint8_t(k.cx >> 8), p[1] = uint8_t(k.cx), p[2] = uint8_t(k.cy >> 8), p[3] = uint8_t(k.cy);
            plat::set_mouse(k.hx, k.hy);
            do_mouse();
            EXPECT_EQ(take_queue(), (bytes{0xF8, uint8_t(k.dx), uint8_t(k.dy)})) << "run " << r << ", frame " << f;
            int x = 0, y = 0;
            plat::get_mouse(x, y);
            EXPECT_EQ(x, k.ax) << "run " << r << ", frame " << f;
            EXPECT_EQ(y, k.ay) << "run " << r << ", frame " << f;
        }
        EXPECT_EQ(flagmouse, 1) << "run " << r;
    }
    abase = 0;
}

// Absolute following sends the ST's pointer from where its last motion takes it, even while that
// motion still waits in the queue; a press or release first brings the pointer to where it
// happened; beyond the picture the pointer is held at the screen's edge, as the ST holds it.
TEST_F(EventsTest, AbsoluteFollowingThroughQueuedMotionButtonsAndEdges) {
    enum action { poll, press, release };
    struct step {
        action act;
        int hx, hy; // the host pointer or the button's event
        int cx, cy; // the ST's GCURX, GCURY when it acts
        bytes sent;
        bool read; // the ST reads the queue afterwards
    };
    const std::vector<step> steps = {
        {poll, 100, 100, 50, 40, {0xF8, 17, 30}, false},
        {poll, 105, 102, 50, 40, {0xF8, 5, 2}, false}, // not read yet: from (67, 70)
        {press, 110, 104, 50, 40, {0xF8, 5, 2, 0xFA, 0, 0}, true},
        {poll, 110, 104, 77, 74, {}, false},
        {release, 110, 104, 77, 74, {0xF8, 0, 0}, true},
        {poll, 380, 240, 300, 190, {0xF8, 19, 9}, true}, // beyond the picture: to (319, 199)
        {poll, 383, 242, 319, 199, {}, true},
        {poll, 370, 250, 319, 199, {}, true},
    };
    abase = 0x4000;
    flagmouse = 1;
    grabbed = 1;
    for (size_t i = 0; i < steps.size(); i++) {
        const step& k = steps[i];
        uint8_t* p = chipmemory + abase - 0x25A;
        p[0] = uint8_t(k.cx >> 8), p[1] = uint8_t(k.cx), p[2] = uint8_t(k.cy >> 8), p[3] = uint8_t(k.cy);
        const int32_t before = ikbd_inbuf;
        if (k.act == poll) {
            plat::set_mouse(k.hx, k.hy);
            do_mouse();
        } else {
            pump(event(k.act == press ? EventKind::MouseDown : EventKind::MouseUp, 0, k.hx, k.hy));
        }
        bytes sent;
        for (int32_t n = ikbd_inbuf - before; n > 0; --n) sent.push_back(buffer[(ikbd_bufpos - n) & (IKBD_RING - 1)]);
        EXPECT_EQ(sent, k.sent) << "step " << i;
        if (k.read) take_queue();
    }
    EXPECT_EQ(flagmouse, 1);
    abase = 0;
}

// The key events of one pass of the pump reach the ST as far apart as they happened, in order.
TEST_F(EventsTest, KeyEventsOfOnePassKeepTheirSpacing) {
    const int32_t frames_before = frames;
    auto key = [](EventKind kind, int vk, uint32_t ms) {
        plat::Event e = event(kind);
        e.key = vk;
        e.time_ms = ms;
        return e;
    };
    for (const plat::Event& e : {key(EventKind::KeyDown, 0, 5000), key(EventKind::KeyUp, 0, 5010),
                                 key(EventKind::KeyDown, 11, 5031), key(EventKind::KeyUp, 11, 5032)})
        plat::push_event(e);
    do_events();
    EXPECT_EQ(take_queue(), (bytes{0x1E})) << "the first at once";
    frames += 1; // 20 ms on
    ikbd_delay();
    EXPECT_EQ(take_queue(), (bytes{0x9E}));
    frames += 1;
    ikbd_delay();
    EXPECT_EQ(take_queue(), (bytes{0x30, 0xB0}));
    frames = frames_before;
}

TEST_F(EventsTest, DocumentsGoToDrivesAAndBAndATosImageResets) {
    plat::Event docs = event(EventKind::OpenDocuments);
    docs.paths = {floppy("one.st"), floppy("two.st"), floppy("three.st")};
    pump(docs);
    EXPECT_EQ(drive_bits, 3);
    EXPECT_EQ(name1, "one.st");
    EXPECT_EQ(name2, "two.st");
    EXPECT_EQ(plat::menu_text(132, 1), "Eject A: one.st");
    EXPECT_EQ(plat::menu_text(132, 2), "Eject B: two.st");

    // One image with Command held goes to drive B.
    rem_drive('A');
    rem_drive('B');
    command_state = 1;
    docs.paths = {floppy("solo.st")};
    pump(docs);
    EXPECT_EQ(drive_bits, 2);
    EXPECT_EQ(name2, "solo.st");
    command_state = 0;

    // A 262144-byte TOS 2.06 image loads and resets the machine with cleared RAM.
    chipmemory[0x1234] = 0x55;
    const auto rom = dir.path / "tos206.img";
    write_file(rom, make_rom(2, 6, 262144));
    docs.paths = {rom.string()};
    pump(docs);
    EXPECT_EQ(tos, 26);
    EXPECT_EQ(regs.pc + uint32_t(regs.insn_ptr - regs.insn_base), 0xE00000u);
    EXPECT_EQ(chipmemory[0x1234], 0);

    // A 196608-byte file that is no TOS: an alert, and the machine goes on untouched.
    chipmemory[0x1234] = 0x55;
    const auto bad = dir.path / "bad.img";
    write_file(bad, std::vector<uint8_t>(196608, 0xAA));
    docs.paths = {bad.string()};
    const std::string err = stderr_of([&] { pump(docs); });
    EXPECT_NE(err.find("This TOS image could not be loaded."), std::string::npos) << err;
    EXPECT_EQ(tos, 26);
    EXPECT_EQ(chipmemory[0x1234], 0x55);
}

// Documents that cannot be used are not skipped silently: an alert names each and says why.
TEST_F(EventsTest, UnusableDocumentsAreNamedWithTheReason) {
    fs::create_directory(dir.path / "folder.st");
    ASSERT_TRUE(host_test::make_fifo(dir.path / "pipe.st"));
    write_file(dir.path / "plain.txt", {1});
    struct doc_case {
        const char* path; // below the test folder
        const char* shown;
        const char* why;
    };
    static constexpr std::array cases = {
        doc_case{"missing.st", "missing.st", "No such file or directory"},
        doc_case{"folder.st", "folder.st", "it is not a regular file"},
        doc_case{"pipe.st", "pipe.st", "it is not a regular file"},
        doc_case{"plain.txt/inner.st", "inner.st", "Not a directory"}, // cannot be reached
    };
    for (const auto& c : cases) {
        plat::Event docs = event(EventKind::OpenDocuments);
        docs.paths = {(dir.path / c.path).string()};
        const std::string err = stderr_of([&] { pump(docs); });
        EXPECT_NE(err.find(std::string("The document ") + c.shown + " cannot be opened: " + c.why + "."),
                  std::string::npos)
            << c.path << ": " << err;
        EXPECT_EQ(drive_bits, 0) << c.path;
    }
}

TEST_F(EventsTest, QuitConfirmation) {
    autosave = 1;
    const auto state = app_file(AUTOSAVE_FILE_NAME);
    write_file(state, {1, 2, 3});
    InitAppleEvents();

    plat::set_confirm_answer(0);
    std::raise(SIGTERM); // a quit request
    const std::string err = stderr_of([&] { do_events(); });
    EXPECT_NE(err.find("Quit Vintarium?"), std::string::npos) << err;
    EXPECT_EQ(bQuitProgram, 0);
    EXPECT_FALSE(fs::exists(prefs_path())) << "Cancel writes nothing";
    EXPECT_TRUE(fs::exists(state));

    // The close box asks too, but only ends the loop.
    pump(event(EventKind::Close));
    EXPECT_EQ(bQuitProgram, 0);
    plat::set_confirm_answer(1);
    pump(event(EventKind::Close));
    EXPECT_EQ(bQuitProgram, 1);
    EXPECT_FALSE(fs::exists(prefs_path()));

    bQuitProgram = 0;
    pump(event(EventKind::Quit));
    EXPECT_EQ(bQuitProgram, 1);
    EXPECT_TRUE(fs::exists(prefs_path()));
    EXPECT_EQ(fs::file_size(state), FROZEN_BASE_SIZE + chipmem_size) << "the old automatic state is replaced";
    bQuitProgram = 0;
}

// A Blitter transfer runs whole inside the write that starts it, 65535 lines of 65535 words at most.
// While it runs, the close box and a quit request are served every 20 ms of host time, each with its
// confirmation, and end the transfer there; the quit sequence's preferences and automatic state wait
// for the next event pass. Other events wait too.
TEST_F(EventsTest, LongBlitterTransferServesTheCloseBoxAndQuitRequests) {
    Blitter = 1;
    autosave = 1;
    const auto state = app_file(AUTOSAVE_FILE_NAME);
    auto start_longest_transfer = [] {
        put_word(0xFF8A2E, 0); // every word onto one RAM word
        put_word(0xFF8A30, 0);
        put_long(0xFF8A32, 0x80000);
        put_word(0xFF8A28, 0xFFFF);
        put_word(0xFF8A36, 0xFFFF);
        put_word(0xFF8A38, 0xFFFF);
        put_word(0xFF8A3A, 0x000F); // HOP 0, OP 15: all ones
        put_byte(0xFF8A3C, 0x80);
    };
    // An event the transfer leaves for the event pass (typed-ahead keys the confirmation drops).
    const plat::Event click = event(EventKind::MouseDown);
    plat::Event quit_item = event(EventKind::Menu);
    quit_item.menu = menu_command(129, 14);
    for (const plat::Event& request : {event(EventKind::Close), event(EventKind::Quit), quit_item}) {
        const EventKind quit_kind = request.kind;
        SCOPED_TRACE(int(quit_kind));
        plat::set_confirm_answer(1);
        plat::push_event(click);
        plat::push_event(request);
        const std::string err = stderr_of(start_longest_transfer);
        EXPECT_NE(err.find("Quit Vintarium?"), std::string::npos) << err;
        EXPECT_GT(y_count, 0xFFFF - 0x100) << "the transfer ended early";
        EXPECT_EQ(get_word(0x80000), 0xFFFF);
        EXPECT_EQ(blit, 0);
        EXPECT_EQ(plat::queued_events(), 1u) << "the click waits for the event pass";
        EXPECT_FALSE(fs::exists(state)) << "nothing is saved inside an instruction";
        EXPECT_EQ(bQuitProgram, quit_kind == EventKind::Close ? 1 : 0);
        if (quit_kind != EventKind::Close) {
            EXPECT_TRUE(serve_events_in_transfer()) << "the next transfer ends at once";
            do_events();
            EXPECT_EQ(bQuitProgram, 1);
            EXPECT_TRUE(fs::exists(prefs_path()));
            EXPECT_TRUE(fs::exists(state)) << "the automatic state, saved between instructions";
        }
        plat::flush_events();
        bQuitProgram = 0;
        put_word(0x80000, 0);
        fs::remove(state);
        fs::remove(prefs_path());
    }
    // A cancelled request leaves the transfer going; another menu command waits for the event pass.
    plat::set_confirm_answer(0);
    plat::push_event(event(EventKind::Quit));
    plat::Event fps_item = event(EventKind::Menu);
    fps_item.menu = menu_command(131, 5);
    plat::push_event(fps_item);
    const int32_t fps = showFPS;
    plat::sleep_us(21000); // the 20 ms since the last look have passed
    stderr_of([] { EXPECT_FALSE(serve_events_in_transfer()); });
    EXPECT_EQ(plat::queued_events(), 0u);
    EXPECT_EQ(showFPS, fps);
    do_events();
    EXPECT_EQ(bQuitProgram, 0);
    EXPECT_EQ(showFPS, !fps) << "the command, at the event pass";
}

TEST_F(EventsTest, PauseLoopHoldsInputUntilThePauseCommand) {
    HandleMenu(menu_command(129, 7));
    ASSERT_EQ(pause1, 1);
    EXPECT_TRUE(plat::menu_mark(129, 7));
    plat::set_file_answers({floppy("paused.st")});
    plat::Event key = event(EventKind::KeyDown);
    key.key = 0;
    plat::Event insert_a = event(EventKind::KeyDown, plat::MOD_CMD);
    insert_a.chr = '1'; // Insert Disk in Drive A: disabled while paused
    plat::Event menu = event(EventKind::Menu);
    menu.menu = menu_command(129, 7);
    for (const plat::Event& e : {key, event(EventKind::MouseDown), insert_a, menu}) plat::push_event(e);
    do_pause();
    EXPECT_EQ(pause1, 0);
    EXPECT_FALSE(plat::menu_mark(129, 7));
    EXPECT_EQ(take_queue(), bytes{});
    EXPECT_EQ(drive_bits, 0);
    for (auto [m, i] : {std::pair{131, 4}, {132, 1}, {132, 2}}) EXPECT_TRUE(plat::menu_enabled(m, i));
    // The same key after the pause inserts the disk.
    pump(insert_a);
    EXPECT_EQ(drive_bits, 1);

    // A quit request ends the pause loop too.
    pause1 = 1;
    pump(event(EventKind::Quit)); // served by do_events while not in the loop: quits
    EXPECT_EQ(bQuitProgram, 1);
    bQuitProgram = 0;
    plat::push_event(event(EventKind::Quit));
    do_pause();
    EXPECT_EQ(bQuitProgram, 1);
    bQuitProgram = 0;
    pause1 = 0;
}

} // namespace

namespace {

plat::Event key_event(EventKind kind, int key) {
    plat::Event e = event(kind);
    e.key = key;
    return e;
}

// A quick Shift press and release around a key keeps its place in one pass of the pump, with the
// key map already showing Shift up; the modifiers need no captured mouse.
TEST_F(EventsTest, ModifierEventsKeepTheirPlaceAmongTheKeys) {
    for (const plat::Event& e :
         {key_event(EventKind::KeyDown, plat::VK_SHIFT), key_event(EventKind::KeyDown, 13),
          key_event(EventKind::KeyUp, 13), key_event(EventKind::KeyUp, plat::VK_SHIFT),
          key_event(EventKind::KeyDown, plat::VK_RSHIFT), key_event(EventKind::KeyDown, plat::VK_CONTROL),
          key_event(EventKind::KeyDown, plat::VK_OPTION), key_event(EventKind::KeyDown, plat::VK_CAPS)})
        plat::push_event(e);
    plat::set_key(plat::VK_RSHIFT, true);
    plat::set_key(plat::VK_CONTROL, true);
    plat::set_key(plat::VK_OPTION, true);
    do_events();
    do_mouse();
    do_mouse();
    EXPECT_EQ(grabbed, 0);
    EXPECT_EQ(take_queue(), (bytes{0x2A, 0x11, 0x91, 0xAA, 0x36, 0x1D, 0x38}));
    // A release lost to a pause is caught up by the poll once the pause is over.
    pause1 = 1;
    plat::set_key(plat::VK_CONTROL, false);
    plat::push_event(key_event(EventKind::KeyUp, plat::VK_CONTROL));
    do_events();
    do_mouse();
    EXPECT_EQ(take_queue(), bytes{});
    pause1 = 0;
    do_mouse();
    EXPECT_EQ(take_queue(), bytes{0x9D});
}

// Caps Lock's joystick mode is shown on the status line while it holds the keys back.
TEST_F(EventsTest, JoystickModeShownOnTheStatusLine) {
    auto texts = [] {
        std::string all;
        for (const plat::TextCall& t : plat::text_calls()) all += std::to_string(t.x) + ":" + t.text + "|";
        plat::clear_text_calls();
        return all;
    };
    plat::clear_text_calls();
    plat::set_caps_lock(true);
    do_mouse();
    EXPECT_EQ(texts(), "237:Joy:|");
    do_mouse();
    EXPECT_EQ(texts(), "") << "drawn on change only";
    DrawStatus();
    EXPECT_NE(texts().find("237:Skip: -  FPS: ---|237:Joy:|"), std::string::npos);
    plat::set_caps_lock(false);
    do_mouse();
    EXPECT_EQ(texts(), "237:Skip:|");
}

} // namespace

namespace {

// The pause's grey pattern keeps a redraw pending when the pause began, and the end of the pause
// redraws the picture over it in any case.
TEST_F(EventsTest, PauseKeepsThePendingRedrawAndRedrawsAtItsEnd) {
    struct flags_case {
        int32_t drawnext, cpal, cpalnext, updatevideo;
    };
    static constexpr std::array cases = {flags_case{1, 1, 1, 1}, flags_case{0, 0, 0, 0}, flags_case{0, 1, 0, 1}};
    for (const flags_case& c : cases) {
        drawnext = c.drawnext, cpal = c.cpal, cpalnext = c.cpalnext, updatevideo = c.updatevideo;
        pause1 = 1;
        plat::Event update = event(EventKind::Update), menu = event(EventKind::Menu);
        menu.menu = menu_command(129, 7); // the pause command ends the pause
        plat::push_event(update);
        plat::push_event(menu);
        do_pause();
        EXPECT_EQ(pause1, 0);
        EXPECT_EQ(drawnext, 1);
        EXPECT_EQ(cpal, c.cpal);
        EXPECT_EQ(cpalnext, c.cpalnext);
        EXPECT_EQ(updatevideo, c.updatevideo);
    }
    drawnext = cpal = cpalnext = updatevideo = 0;
}

} // namespace

namespace {

// Coming to the front drops only the keys and clicks queued with it: the menu bar's opening and a
// drop that came in the same pass are served (a lost Menu event left every later menu unserved).
TEST_F(EventsTest, ComingToTheFrontKeepsMenusAndDrops) {
    const int32_t fps = showFPS;
    plat::Event key = event(EventKind::KeyDown), menu = event(EventKind::Menu),
                docs = event(EventKind::OpenDocuments);
    key.key = 0;
    menu.menu = menu_command(131, 5); // Show Frames per Second
    docs.paths = {floppy("front.st")};
    for (const plat::Event& e : {event(EventKind::Activate), key, menu, docs}) plat::push_event(e);
    do_events();
    EXPECT_EQ(showFPS, 1 - fps) << "the menu command was dropped";
    EXPECT_EQ(drive_bits, 1) << "the drop was dropped";
    EXPECT_EQ(take_queue(), bytes{});
    EXPECT_EQ(plat::queued_events(), 0u);
    showFPS = fps;
}

// A key and Shift held when the input goes elsewhere are let go on the ST, once; the keys still
// held are not pressed again, and the next press of a key counts.
TEST_F(EventsTest, KeysHeldAreLetGoWhenTheInputGoesElsewhere) {
    plat::Event typed_ahead = key_event(EventKind::KeyDown, 7); // X, behind a dialog's command
    plat::Event reset = key_event(EventKind::KeyDown, 15);
    reset.modifiers = plat::MOD_CMD;
    reset.chr = 'r';
    plat::Event opened = event(EventKind::Menu); // the menu bar opened and nothing chosen
    struct trigger {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<trigger> triggers = {
        {"pause",
         [] {
             HandleMenu(menu_command(129, 7));
             plat::Event again = event(EventKind::Menu);
             again.menu = menu_command(129, 7);
             plat::push_event(again);
             do_pause();
         }},
        {"background",
         [this] {
             pump(event(EventKind::Deactivate));
             pump(event(EventKind::Activate));
         }},
        {"menu", [&, this] { pump(opened); }},
        {"dialog",
         [&] {
             plat::set_confirm_answer(0);
             plat::push_event(reset);
             plat::push_event(typed_ahead);
             stderr_of([] { do_events(); });
         }},
    };
    for (const trigger& t : triggers) {
        SCOPED_TRACE(t.what);
        plat::set_key(0, true);
        plat::set_key(plat::VK_SHIFT, true);
        pump(key_event(EventKind::KeyDown, 0));
        pump(key_event(EventKind::KeyDown, plat::VK_SHIFT));
        ASSERT_EQ(take_queue(), (bytes{0x1E, 0x2A}));
        t.run();
        EXPECT_EQ(pause1, 0);
        EXPECT_EQ(take_queue(), (bytes{0x9E, 0xAA}));
        do_mouse();
        EXPECT_EQ(take_queue(), bytes{}) << "a key still held was pressed again";
        pump(key_event(EventKind::KeyDown, 0));
        pump(key_event(EventKind::KeyUp, 0));
        EXPECT_EQ(take_queue(), (bytes{0x1E, 0x9E}));
    }
}

// F11 is the full-screen item's key, as Command-F, and never the ST's; paused, the item is off.
TEST_F(EventsTest, F11TogglesFullScreenAndNeverReachesTheSt) {
    const int32_t was = fullscreen;
    pump(key_event(EventKind::KeyDown, plat::VK_F11));
    pump(key_event(EventKind::KeyUp, plat::VK_F11));
    EXPECT_EQ(fullscreen, 1 - was);
    EXPECT_EQ(take_queue(), bytes{});
    HandleMenu(menu_command(129, 7));
    plat::Event go_on = event(EventKind::Menu);
    go_on.menu = menu_command(129, 7);
    for (const plat::Event& e : {key_event(EventKind::KeyDown, plat::VK_F11), go_on}) plat::push_event(e);
    do_pause();
    EXPECT_EQ(fullscreen, 1 - was) << "full screen changed while paused";
    pump(key_event(EventKind::KeyDown, plat::VK_F11));
    EXPECT_EQ(fullscreen, was);
}

// A drop into a drive that holds a disk ejects it at once and inserts the new one 50 frames later:
// meanwhile the controller reports the empty drive (write protect), so TOS sees a disk change.
TEST_F(EventsTest, DropIntoAFullDriveLetsTosSeeTheDriveEmpty) {
    ASSERT_EQ(add_drive('A', floppy("old.st")), 1);
    name1 = "old.st";
    WPD = 0;
    apply_write_protect();
    plat::Event docs = event(EventKind::OpenDocuments);
    docs.paths = {floppy("new.st")};
    pump(docs);
    snd_porta = 0x05; // drive A selected
    dma_mode = 0x80; // the controller's status register
    for (int32_t f = 0; f < 50; f++) {
        EXPECT_EQ(drive_bits & 1, 0) << f;
        EXPECT_EQ(DMA_GetW(0xFF8604) & 0x40, 0x40u) << f;
        frames++;
        do_events();
    }
    EXPECT_EQ(drive_bits & 1, 1);
    EXPECT_EQ(name1, "new.st");
    EXPECT_EQ(plat::menu_text(132, 1), "Eject A: new.st");
    EXPECT_EQ(WPDisk[0] & 0x40, 0) << "the new disk is writable";
}

} // namespace
