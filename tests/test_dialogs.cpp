// Dialogs, headless: each confirmation and notice with its texts and answer, the options dialog
// storing its boxes (and the restart notice only for a real change), About, the fatal alert.
#include <array>

#include "core/cpu.h"
#include "host/platform/headless/headless.h"
#include "host/prefs.h"
#include "tests/events_fixture.h"

using namespace events_test;

namespace {

struct DialogsTest : host_machine {};

TEST_F(DialogsTest, ConfirmationsAnswerWithTheirTexts) {
    struct confirm_case {
        int32_t (*ask)();
        int32_t index;
        const char* kind;
        const char* message;
    };
    // The index picks one entry from both string lists: 131 holds the message, and 130 the text
    // printed after the dashes. Case 1 answered with 1 must therefore print "Alert (caution):
    // Reset the Atari ST? -- ", then entry 1 of list 130, then " [OK]".
    const std::vector<confirm_case> cases = {
        {resetst, 1, "caution", "Reset the Atari ST?"},
        {change, 2, "stop", "Reset the Atari ST for this change?"},
        {quit, 3, "stop", "Quit Vintarium?"},
        {locate, 4, "stop", "No TOS image could be loaded."},
        {bootsector, 5, "stop", "Write a boot sector?"},
    };
    for (const confirm_case& c : cases) {
        for (int answer : {1, 0}) {
            plat::set_confirm_answer(answer);
            // -1 is neither answer, so a value left unset cannot pass for one.
            int32_t got = -1;
            const std::string err = stderr_of([&] { got = c.ask(); });
            EXPECT_EQ(got, answer) << c.message;
            const std::string line = std::string("Alert (") + c.kind + "): " + c.message + " -- " +
                                     string_list(130, c.index) + (answer ? " [OK]" : " [Cancel]");
            EXPECT_NE(err.find(line), std::string::npos) << err;
            EXPECT_EQ(string_list(131, c.index), c.message);
        }
    }
    // The loop ends on answer 0, Cancel; the test finishes with OK scripted.
    plat::set_confirm_answer(1);
}

TEST_F(DialogsTest, NoticesHaveOkOnly) {
    struct notice_case {
        int32_t index, flag;
        const char* kind;
    };
    // In these cases flag 1 goes with the stop alert, while 0 and 0x100 both give caution.
    const std::vector<notice_case> cases = {{7, 1, "stop"},     {8, 0, "caution"}, {10, 1, "stop"},
                                            {11, 0, "caution"}, {12, 1, "stop"},   {13, 0x100, "caution"}};
    plat::set_confirm_answer(0); // a notice is never cancelled
    for (const notice_case& c : cases) {
        const std::string err = stderr_of([&] { EXPECT_EQ(FatalError2(c.index, c.flag), 1); });
        EXPECT_NE(err.find(std::string("Alert (") + c.kind + "): " + string_list(131, c.index)), std::string::npos)
            << err;
        EXPECT_NE(err.find("[OK]"), std::string::npos) << err;
    }
    plat::set_confirm_answer(1);
    EXPECT_EQ(string_list(131, 99), "") << "a missing entry is empty";
}

TEST_F(DialogsTest, OptionsDialogStoresBoxesAndNotesRestartOnlyOnChange) {
    autosave = 0;
    printer = 1;
    mem14mb = 0;
    // Click 2 turns autosave from 0 to 1, click 3 turns printer from 1 to 0, the two clicks on 10
    // leave mem14mb at 0, and 1 is OK. The last 2 comes after OK, so autosave must still be 1.
    plat::set_dialog_clicks({2, 3, 10, 10, 1, 2});
    std::string err = stderr_of([] { optionswin(); });
    EXPECT_EQ(autosave, 1);
    EXPECT_EQ(printer, 0);
    EXPECT_EQ(mem14mb, 0);
    EXPECT_EQ(err.find("restart"), std::string::npos) << "toggled twice: no notice\n" << err;

    // A single click on 10 is a real change, 0 to 1, so this time the notice must appear.
    plat::set_dialog_clicks({10, 1});
    err = stderr_of([] { optionswin(); });
    EXPECT_EQ(mem14mb, 1);
    EXPECT_NE(err.find("You need to restart Vintarium to activate this option"), std::string::npos) << err;
    mem14mb = 0;

    // The fixed VDI screen resets the machine once the dialog closes.
    m68k_setpc(0x1000);
    fixvdi = 0;
    plat::set_dialog_clicks({9, 1});
    optionswin();
    EXPECT_EQ(fixvdi, 1);
    // The program counter is kept in parts: regs.pc plus the bytes insn_ptr has advanced from
    // insn_base. The sum shows the reset address in place of the 0x1000 set above.
    EXPECT_EQ(regs.pc + uint32_t(regs.insn_ptr - regs.insn_base), 0xFC0000u);
    fixvdi = 0;
    autosave = 0;
    printer = 1;
}

TEST_F(DialogsTest, TheBlitterSettingChangesOnlyWithAReset) {
    // OK resets the machine with the new setting; Cancel keeps the chip as it was, unreset.
    struct blitter_case {
        int answer;
        int32_t from, to;
        uint32_t pc;
    };
    // With Blitter at 1, click 5 asks for 0: OK gives 0 and the reset address, Cancel keeps 1 and
    // the program counter at 0x1000. The other two cases do the same from 0.
    static constexpr std::array cases = {blitter_case{1, 1, 0, 0xFC0000u}, blitter_case{1, 0, 1, 0xFC0000u},
                                         blitter_case{0, 1, 1, 0x1000u}, blitter_case{0, 0, 0, 0x1000u}};
    for (const blitter_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << ", answer " << c.answer);
        Blitter = c.from;
        m68k_setpc(0x1000);
        plat::set_confirm_answer(c.answer);
        plat::set_dialog_clicks({5, 1});
        const std::string err = stderr_of([] { optionswin(); });
        EXPECT_NE(err.find("Reset the Atari ST?"), std::string::npos) << err;
        EXPECT_EQ(Blitter, c.to);
        EXPECT_EQ(regs.pc + uint32_t(regs.insn_ptr - regs.insn_base), c.pc);
    }
    // OK is scripted although no question is expected: one asked by mistake would then also reset
    // the machine and move the program counter from 0x1000.
    plat::set_confirm_answer(1);
    plat::set_dialog_clicks({5, 5, 1});
    m68k_setpc(0x1000);
    EXPECT_EQ(stderr_of([] { optionswin(); }).find("Reset"), std::string::npos) << "toggled twice: no question";
    EXPECT_EQ(regs.pc + uint32_t(regs.insn_ptr - regs.insn_base), 0x1000u);
    Blitter = 0;
}

TEST_F(DialogsTest, AboutShowsTheReleaseText) {
    // The box is opened through its menu command, so the menu's routing is tested along with the
    // text.
    const std::string err = stderr_of([] { HandleMenu(menu_command(128, 1)); });
    EXPECT_NE(err.find(release_text()), std::string::npos) << err;
}

TEST(DialogsDeathTest, ErrorShowsItsTextAndLeaves) {
    // The statement runs in a child process, so its exit does not end the test run. The text is a
    // regular expression matched against stderr, hence the escaped dots.
    EXPECT_EXIT(Error(2), ::testing::ExitedWithCode(1),
                "Unable to allocate ST Ram memory\\.\\.\\. Vintarium will exit\\.\\.\\.");
    // An unknown number must build its own message; the parameter text set beforehand must not
    // show up in it.
    EXPECT_EXIT(
        {
            ParamAString("stale text");
            Error(42);
        },
        ::testing::ExitedWithCode(1), "Unknown error 42\\.\\.\\. Vintarium will exit\\.\\.\\.");
}

} // namespace
