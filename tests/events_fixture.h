// Shared start of the host events, menus and dialogs tests: a small machine (1 MB RAM, TOS 1.4),
// a fresh headless window in low resolution, the keyboard processor reset, the input state and
// the scripted answers cleared, and the preferences folder inside the test's temporary folder.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "chips/floppy.h"
#include "chips/ikbd.h"
#include "host/dialogs.h"
#include "host/events.h"
#include "host/menus.h"
#include "host/platform/headless/headless.h"
#include "host/platform/platform.h"
#include "tests/spine_rig.h"
#include "tests/video_fixture.h"

namespace events_test {

using namespace spine_test;

// Bytes the keyboard processor has queued, oldest first; the queue is emptied.
inline std::vector<uint8_t> take_queue() {
    std::vector<uint8_t> out;
    for (int32_t i = ikbd_inbuf; i > 0; --i) out.push_back(buffer[(ikbd_bufpos - i) & (IKBD_RING - 1)]);
    ikbd_inbuf = 0;
    return out;
}

// Standard error of a block, for the headless alerts and dialogs.
template <class F> std::string stderr_of(F f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

struct host_machine : machine {
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (dir.path / "cfg").c_str(), 1);
        build(0x100000, 1, 4);
        fresh_video_state();
        init_ACIA();
        ikbd_reset();
        input_reset();
        autograb = 0;
        abase = 0;
        stmouse = 1;
        sound = nsound = maxspeed = 0;
        autosave = 0;
        joytype = 1;
        init_joy();
        rem_drive('A');
        rem_drive('B');
        name1 = "disk1.st";
        name2 = "disk2.st";
        bQuitProgram = 0;
        plat::flush_events();
        plat::clear_keys();
        plat::reset_scripts();
        MouseCentre();
        lastmx = mouseh - leftPos;
        lastmy = mousev - topPos;
        plat::set_mouse(lastmx, lastmy);
    }
    void TearDown() override {
        rem_drive('A');
        rem_drive('B');
        plat::flush_events();
        plat::clear_keys();
        pause1 = 0;
        leave_video_state();
    }
    // A plain 720 KB floppy image in the test folder.
    std::string floppy(const std::string& name) {
        const auto p = dir.path / name;
        write_file(p, std::vector<uint8_t>(737280));
        return p.string();
    }
    void pump(const plat::Event& e) {
        plat::push_event(e);
        do_events();
    }
};

inline plat::Event event(plat::EventKind kind, uint32_t modifiers = 0, int x = 100, int y = 100) {
    plat::Event e;
    e.kind = kind;
    e.modifiers = modifiers;
    e.x = x;
    e.y = y;
    return e;
}

} // namespace events_test
