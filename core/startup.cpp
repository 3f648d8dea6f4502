// Start-up in its fixed order, the peripheral reset and the quit request.
#include "core/startup.h"

#include <cstdio>
#include <system_error>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/files.h"
#include "core/ext.h"
#include "core/freeze.h"
#include "core/memory.h"
#include "core/tos.h"
#include "core/host.h"
#include "core/settings.h"

int32_t InterruptNo = -1;

int intlev() {
    const int v = InterruptNo;
    InterruptNo = -1;
    return v;
}

namespace {

void insert_default_disk(const char* file, char letter, const char* line) {
    const auto p = app_file(file);
    if (look_for_file(p) == file_presence::absent) return; // a broken link is tried, and refused
    // Only a disk that really went in is announced.
    if (add_drive(letter, p.string()) == 1) std::printf("%s\n", line);
}

} // namespace

void insert_default_disks() {
    insert_default_disk("disk1.st", 'A', "Disk1.st inserted in drive A");
    insert_default_disk("disk2.st", 'B', "Disk2.st inserted in drive B");
}

void custom_init() {
    InitAppleEvents();
    const int screen_err = Screen_Init();
    const int shifter_err = init_shifter(vmode);
    intern();
    std::printf("Shifter initied...\n");
    const int mfp_err = MFP_Init();
    InterruptNo = -1;
    std::printf("MFP initied...\n");
    init_ACIA();
    std::printf("ACIAs initied...\n");
    InitializeSound();
    // Without an audio device sound stays off, its menu item unchecked, as the Sound command leaves it.
    if (sound && !sound_start()) {
        sound_stop();
        sound = nsound = 0;
    }
    if (sound) {
        std::printf("Sound Enabled at 44100 Hz.\n");
    } else {
        std::printf("Sound disabled\n");
    }
    init_joy();
    InternetConfig_Init();
    // Each result on its own: a -1 and a +1 must not cancel out.
    if (screen_err != 0 || shifter_err != 0 || mfp_err != 0) Error(4);
    std::printf("Building the 68000...\n");
    init_m68k();
    std::printf("Building the MMU and loading TOS...\n");
    memory_init();
    switch (tos) {
    case 10: std::printf("TOS 1.0\n"); break;
    case 12: std::printf(emutos ? "EmuTOS (1.2)\n" : "TOS 1.2\n"); break;
    case 14: std::printf("TOS 1.4\n"); break;
    case 16: std::printf("TOS 1.62\n"); break;
    case 25: std::printf("TOS 2.05\n"); break;
    case 26: std::printf("TOS 2.06\n"); break;
    default: break;
    }
    report_orphaned_work();
    remove_abandoned_state_files();
    insert_default_disks();
    event_init();
    if (open_hdd()) {
        if (!emutos && tos <= 13) std::printf("This TOS is invalide for HDD...\n");
        if ((tos > 13 || emutos) && EnableHD) std::printf("Hard disk Enabled...\n");
    }
    std::printf("Events manager initied...\n");
    std::printf("Quicktime & Midi initialisation...\n");
    std::printf("Midi State restored...\n");
    update_menu();
    ramreset();
    if (maxspeed) MuteSound(1);
    std::fflush(stdout);
}

void customreset() {
    if (fixscreen) {
        fixscreen = 0;
        open_screen();
    }
    clearborder();
    abase = 0;
    MFP_Reset();
    init_ACIA();
    InterruptNo = -1;
    next();
    init_shifter(vmode > 1 ? 2 : 0);
    sound_reset();
    frames = 0;
}

void emu_quit() {
    if (bQuitProgram != -1) bQuitProgram = -1;
}
