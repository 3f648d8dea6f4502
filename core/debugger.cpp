// The console debugger: commands read from standard input at a ">" prompt while the emulation
// stands between two instructions. Main thread only; the prompt blocks the emulation.
#include "core/debugger.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "chips/ikbd.h"
#include "chips/mfp.h"
#include "chips/midi.h"
#include "chips/shifter.h"
#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/startup.h"
#include "core/freeze.h"

// Halts the emulated processor by raising SPCFLAG_BRK and then lets the user inspect or change the
// machine until a command hands control back. activate_debugger() and debugger_poll() ask for the
// stop; debug() first decides whether a pending skip is still running, then records the program
// counter and loops over read_line() and a switch on the first character. Returning from debug()
// resumes the caller, and t, z and f raise the flag again beforehand so that the debugger is
// entered once more. The skip target and the history outlive a stop, while the default addresses
// for d, m and z are locals of debug() and start afresh each time.
int32_t debugging = 0, debugger_active = 0, use_debugger = 0;
// While this is set, debug() returns without a prompt until the program counter equals skipaddr.
int32_t do_skip = 0;
uint32_t skipaddr = 0;
// dump_memory() clears this before its loop and ends the dump early once it is nonzero.
int32_t broken_in = 0;
// Set by debugger_poll() when an interrupt signal caused the stop; debug() reads and clears it,
// and uses it only when standard input has ended.
int32_t debugger_break = 0;
// Ring of the program counters at which debug() stopped; addresses passed over by a skip are not
// recorded there.
uint32_t history[HISTORY_SIZE];
// firsthist is the oldest entry and lasthist the next slot to write. Equal indices mean an empty
// ring, so one slot stays free and at most HISTORY_SIZE - 1 entries are kept.
int32_t firsthist = 0, lasthist = 0;

namespace {

// The step list that "o" shows. Nothing fills it: curr stays -1.
constexpr int32_t STEP_LIST_SIZE = 64;
uint32_t step_list[STEP_LIST_SIZE];
int32_t curr = -1;

constexpr size_t LINE_LENGTH = 80;

bool blank(char c) { return c == ' ' || c == '\t'; }

// Whether an argument follows: skips blanks and looks for anything before the line's end.
bool more_params(const char** p) {
    while (blank(**p)) ++*p;
    // Text that is not hexadecimal counts as an argument too; readhex() then returns 0 and leaves
    // the cursor on it.
    return **p != '\0' && **p != '\n' && **p != '\r';
}

// A final line without a newline is still reported as line; ended comes only when nothing at all
// was read before the end of input or a read error.
enum class input { line, ended, interrupted };

// One line of standard input, cut to LINE_LENGTH characters; the rest of a longer line is read and
// dropped. Read byte by byte from the descriptor, waiting a tenth of a second at a time, so that
// an interrupt signal kept for the prompt is seen even when it came just before the wait.
input read_line(char (&line)[LINE_LENGTH + 1]) {
    size_t n = 0;
    bool any = false;
    for (;;) {
        // Tested before each wait and each byte, so an interrupt discards a half-typed line.
        if (plat::take_interrupt()) return input::interrupted;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        char c;
        // A poll failure other than EINTR is turned into a failed read, so it leaves the loop
        // below just as the end of input does.
        const ssize_t got = ready < 0 ? -1 : ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        any = true;
        if (c == '\n') break;
        // The array has one element more than LINE_LENGTH, which leaves room for the terminator
        // when n reaches 80.
        if (n < LINE_LENGTH) line[n++] = c;
    }
    line[n] = '\0';
    return any ? input::line : input::ended;
}

void print_help() {
    std::printf("          HELP for Orvik 0.2 Debugger\n");
    std::printf("         -----------------------\n\n");
    static const char* const rows[][2] = {
        {"  g: <address>          ", "Start execution at the current address or <address>"},
        {"  r:                    ", "Dump state of the CPU"},
        {"  m <address> <lines>:  ", "Memory dump starting at <address>"},
        {"  d <address> <lines>:  ", "Disassembly starting at <address>"},
        {"  t:                    ", "Step one instruction"},
        {"  z:                    ", "Step through one instruction - useful for JSR, DBRA etc"},
        {"  f <address>:          ", "Step forward until PC == <address>"},
        {"  j <line>:             ", "Set the first displayed raster line to <line>, then run on"},
        {"  H <count>:            ", "Show PC history <count> instructions"},
        {"  p:                    ", "Show the MFP registers and timers, and the palette"},
        {"  v:                    ", "Show the MFP interrupt vectors"},
        {"  w:                    ", "Draw the screen from the current screen base"},
        {"  F:                    ", "Save the machine in the file \"frozen\" of the application folder"},
        {"  U:                    ", "Restore the machine from the file \"frozen\""},
        {"  h,?:                  ", "Show this help page (numbers are hexadecimal)"},
        {"  Ctrl+C:               ", "Stop the running machine here (g, t, z, f, j); at this prompt, quit"},
        {"  q:                    ", "Quit the emulator. \n"},
    };
    for (const auto& r : rows) std::printf("%s%s\n", r[0], r[1]);
}

void print_mfp() {
    using field = uint8_t mfp_registers::*;
    // Each row pairs a format holding exactly one %x with a pointer to the register member it
    // prints; the line breaks are in the formats, so the order of the rows sets the layout.
    static constexpr struct {
        const char* format;
        field reg;
    } rows[24] = {
        {" MFP_GPI %x ", &mfp_registers::gpip},   {" MFP_AER %x", &mfp_registers::aer},
        {" MFP_DDR %x", &mfp_registers::ddr},     {" MFP_IERA %x\n", &mfp_registers::iera},
        {" MFP_IERB %x", &mfp_registers::ierb},   {" MFP_IPERA %x", &mfp_registers::ipra},
        {" MFP_IPERB %x", &mfp_registers::iprb},  {" MFP_ISRA %x\n", &mfp_registers::isra},
        {" MFP_ISRB %x", &mfp_registers::isrb},   {" MFP_IMRA %x", &mfp_registers::imra},
        {" MFP_IMRB %x", &mfp_registers::imrb},   {" MFP_VR %x\n", &mfp_registers::vr},
        {" MFP_TACR %x", &mfp_registers::tacr},   {" MFP_TBCR %x", &mfp_registers::tbcr},
        {" MFP_TCDCR %x", &mfp_registers::tcdcr}, {" MFP_TADR %x\n", &mfp_registers::tadr},
        {" MFP_TBDR %x", &mfp_registers::tbdr},   {" MFP_TCDR %x", &mfp_registers::tcdr},
        {" MFP_TDDR %x", &mfp_registers::tddr},   {" MFP_SCR %x\n", &mfp_registers::scr},
        {" MFP_UCR %x", &mfp_registers::ucr},     {" MFP_RSR %x", &mfp_registers::rsr},
        {" MFP_TSR %x", &mfp_registers::tsr},     {" MFP_UDR %x\n", &mfp_registers::udr},
    };
    for (const auto& r : rows) std::printf(r.format, unsigned(mfp.*r.reg));
    std::printf("maxintv %d", int(maxintv));
    std::printf("t reload %d %d %d %d \n", int(timera_reload), int(timerb_reload), int(timerc_reload),
                int(timerd_reload));
    std::printf("Cycles & Ta next event %d %d %d \n", int(cycles), int(nextta), int(ta_event));
    std::printf("Cycles & Tb next event %d %d %d \n", int(cycles), int(nexttb), int(tb_event));
    std::printf("Cycles & Tc next event %d %d %d \n", int(cycles), int(nexttc), int(tc_event));
    std::printf("Cycles & Td next event %d %d %d \n", int(cycles), int(nexttd), int(td_event));
    std::printf("Cycles & nextraster %d %d \n", int(cycles), int(nextraster));
    std::printf("Cycles & nextevent %d %d\n", int(cycles), int(nextevent));
    std::printf(" inbuf %d %d loadbase %" PRIx32 " , raster %d\n", int(ikbd_inbuf), int(midi_inbuf), load_base,
                int(raster));
    printpal();
}

void print_vectors() {
    static const char* const names[16] = {
        "Centronic busy %x %x\n", "RS232 DCD      %x %x\n", "RS232 CTS      %x %x\n", "Blitter done   %x %x\n",
        "Timer D        %x %x\n", "Timer C        %x %x\n", "Keyboard       %x %x\n", "FDC/HDC        %x %x\n",
        "Timer B        %x %x\n", "Send Error     %x %x\n", "Send buffer em %x %x\n", "Receive error  %x %x\n",
        "Receive buf fu %x %x\n", "Timer A        %x %x\n", "RS-232 Ring de %x %x\n", "Monochrome     %x %x\n"};
    // Bit 0x40 of the vector register selects the table at 0x100, otherwise it starts at 0. Each
    // channel takes four bytes: with the bit set, channel 5 (Timer C) is read at 0x100 + 20 =
    // 0x114.
    const uint32_t base = (mfp.vr & 0x40) ? 0x100 : 0;
    for (uint32_t ch = 0; ch < 16; ch++) {
        const uint32_t a = base + 4 * ch;
        std::printf(names[ch], unsigned(a), unsigned(mem_banks[0]->lget(a)));
    }
    std::printf("VBL            %x %x\n", 0x70u, unsigned(mem_banks[0]->lget(0x70)));
    std::printf("HBL            %x %x\n", 0x68u, unsigned(mem_banks[0]->lget(0x68)));
}

// addr is the caller's variable and moves on by 32 bytes a line, so a following m without an
// address continues the dump. For example, "m 400 2" shows 0x400 to 0x43F and leaves 0x440.
void dump_memory(uint32_t& addr, uint32_t lines) {
    broken_in = 0;
    // Must live for the whole loop: its destructor puts the previous debugger_reading value back
    // on return.
    const debugger_read_scope quiet;
    for (uint32_t l = 0; l < lines && !broken_in; l++) {
        std::printf("%08" PRIx32 " ", addr);
        for (uint32_t i = 0; i < 16; i++) std::printf("%04" PRIx32 " ", get_word(addr + 2 * i));
        std::printf("\n");
        addr += 32;
    }
}

// Walks back from the newest entry by count, or to the oldest if fewer are stored, then prints
// forward so that the newest comes last. A count of 0 prints nothing.
void show_history(uint32_t count) {
    int32_t i = lasthist;
    while (count > 0 && i != firsthist) {
        i = i == 0 ? HISTORY_SIZE - 1 : i - 1;
        count--;
    }
    for (; i != lasthist; i = (i + 1) % HISTORY_SIZE) m68k_disasm(history[i], nullptr, 1);
}

void show_steps() {
    if (curr < 0 || curr >= STEP_LIST_SIZE) return;
    std::printf("current=%x->%x\n", unsigned(curr), unsigned(step_list[curr]));
    for (int32_t i = 0; i <= curr; i++) {
        std::printf("%d ", int(i));
        m68k_disasm(step_list[i], nullptr, 1);
    }
}

// F and U; true when U restored the machine.
bool frozen_state(bool save) {
    if (!frozen_states_available) {
        std::printf("Frozen states are not available: nothing saved or restored.\n");
        return false;
    }
    const std::string path = app_file(DEBUGGER_STATE_NAME).string();
    if (!save) return resume_state(path);
    freeze(path);
    return false;
}

} // namespace

void activate_debugger() {
    // Cleared even when the debugger is already active, so a skip still under way ends at the next
    // call of debug().
    do_skip = 0;
    if (debugger_active) return;
    debugger_active = 1;
    debugging = 1;
    use_debugger = 1;
    regs.special_flags |= SPCFLAG_BRK;
}

// Unlike activate_debugger(), this acts even if debugger_active is already set, which is how a
// running z or f is stopped before its target.
void debugger_poll() {
    if (!plat::take_interrupt()) return;
    do_skip = 0;
    debugger_active = debugging = use_debugger = 1;
    debugger_break = 1;
    regs.special_flags |= SPCFLAG_BRK;
}

// Leaves the cursor on the first character that is not a hexadecimal digit, so arguments can be
// read one after another. Without digits the result is 0.
uint32_t readhex(const char** cursor) {
    const char* p = *cursor;
    while (blank(*p)) p++;
    uint32_t v = 0;
    for (;; p++) {
        const char c = *p;
        uint32_t d;
        if (c >= '0' && c <= '9') d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
        else break;
        // Older digits are shifted out at the top, so only the last eight count: "123456789" gives
        // 0x23456789.
        v = (v << 4) | d;
    }
    *cursor = p;
    return v;
}

void debug() {
    const uint32_t pc = m68k_getpc();
    // The target is not reached yet: the flag is raised again so that this test is repeated, and
    // nothing is printed or recorded.
    if (do_skip && pc != skipaddr) {
        regs.special_flags |= SPCFLAG_BRK;
        return;
    }
    do_skip = 0;
    const bool broken_into = debugger_break != 0;
    debugger_break = 0;
    // From now on an interrupt signal is the debugger's: at the prompt it quits (below), while the
    // machine runs it stops it here (debugger_poll).
    plat::divert_interrupt(true);
    history[lasthist] = pc;
    lasthist = (lasthist + 1) % HISTORY_SIZE;
    // The write index has caught up with the oldest entry, so that entry is dropped; otherwise the
    // full ring would look empty.
    if (lasthist == firsthist) firsthist = (firsthist + 1) % HISTORY_SIZE;

    uint32_t nextpc = 0;
    m68k_dumpstate(&nextpc);
    uint32_t nxdis = nextpc;
    uint32_t nxmem = 0;

    for (;;) {
        std::printf(">");
        std::fflush(stdout);
        char line[LINE_LENGTH + 1];
        const input got = read_line(line);
        if (got == input::ended) {
            // Nothing more to read: an interrupt quits again, as without the debugger, and one
            // that stopped the machine for this prompt asks to quit now.
            plat::divert_interrupt(false);
            if (broken_into) plat::request_quit();
            return;
        }
        if (got == input::interrupted) {
            // The machine runs on to the host events, which take the quit sequence.
            plat::request_quit();
            // With the flag left set, the debugger could prompt again before the quit is handled.
            regs.special_flags &= ~SPCFLAG_BRK;
            return;
        }
        const char* p = line;
        while (blank(*p)) p++;
        const char cmd = *p;
        // An empty line leaves p on the terminator, so later argument parsing cannot run past it.
        if (cmd) p++;
        switch (cmd) {
        case '?':
        case 'h': print_help(); break;
        case 'r': m68k_dumpstate(&nextpc); break;
        case 'd': {
            if (more_params(&p)) nxdis = readhex(&p);
            // The default is ten lines, but a typed count is hexadecimal: "d 1000 10" asks for 16.
            const uint32_t count = more_params(&p) ? readhex(&p) : 10;
            // The count is a line count: more than fit in an int are not asked for.
            m68k_disasm(nxdis, &nxdis, int(count > 0x7FFFFFFF ? 0x7FFFFFFF : count));
            break;
        }
        case 'm': {
            if (more_params(&p)) nxmem = readhex(&p);
            const uint32_t lines = more_params(&p) ? readhex(&p) : 16;
            dump_memory(nxmem, lines);
            break;
        }
        case 't': regs.special_flags |= SPCFLAG_BRK; return;
        case 'z':
            // nextpc is the address after the instruction shown by the last state dump. For a
            // six-byte JSR at 0x1000 the target is 0x1006, so the whole subroutine runs before the
            // next prompt.
            skipaddr = nextpc;
            do_skip = 1;
            regs.special_flags |= SPCFLAG_BRK;
            return;
        case 'f':
            // The current instruction runs before the first comparison, so giving the present
            // address stops only when execution comes round to it again. No argument means address
            // 0.
            skipaddr = readhex(&p);
            do_skip = 1;
            regs.special_flags |= SPCFLAG_BRK;
            return;
        case 'g':
            if (more_params(&p)) m68k_setpc(readhex(&p));
            // Clearing this lets a later activate_debugger() get past its early return.
            debugger_active = 0;
            debugging = 0;
            return;
        case 'H': show_history(more_params(&p) ? readhex(&p) : 100); break;
        case 'p': print_mfp(); break;
        case 'v': print_vectors(); break;
        case 'w':
            video_base = load_base;
            Screen_Draw();
            break;
        case 'j':
            // The number is hexadecimal, so "j 40" sets vis to 64; without an argument vis keeps
            // its value.
            if (more_params(&p)) vis = int32_t(readhex(&p));
            return;
        case 'F': frozen_state(true); break;
        case 'U':
            // The restored machine is shown as at a stop: its next address is the one z steps to.
            if (frozen_state(false)) {
                m68k_dumpstate(&nextpc);
                nxdis = nextpc;
            }
            break;
        case 'o': show_steps(); break;
        case 'q':
            emu_quit();
            bQuitProgram = 1;
            debugger_active = 0;
            debugging = 0;
            return;
        case '\0':
        case '\r': break;
        default:
            // Control and non-ASCII bytes are shown as numbers. The uint8_t cast stops a negative
            // char from being sign-extended: byte 0xE9 prints as 0xe9, not 0xffffffe9.
            if (cmd > ' ' && cmd < 0x7F) std::printf("Unknown command \"%c\"; h or ? lists the commands.\n", cmd);
            else std::printf("Unknown command 0x%02x; h or ? lists the commands.\n", unsigned(uint8_t(cmd)));
            break;
        }
    }
}
