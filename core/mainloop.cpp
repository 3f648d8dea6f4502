// The emulation loop: one instruction per step, the cycle scheduler's event pass, the frame end
// with its 50 Hz pacing, the STOP state and the per-instruction flag handling.
#include <cstdlib>
#include <filesystem>

#include "chips/psg.h"
#include "core/cpu.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/ext.h"
#include "core/freeze.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/host.h"
#include "core/settings.h"

int32_t cycles = 0, lastcycles = 0, raster = 1, nextraster = CYCLES_PER_LINE, nexthbl = EVENT_NEVER;
int32_t vis = 64, nvisi = 200, blanking = 0, frames = 1;
int32_t nexttc = EVENT_NEVER, nexttb = EVENT_NEVER, nextta = EVENT_NEVER, nexttd = EVENT_NEVER;
int32_t pending_event = EVENT_NEVER, nextkbd = EVENT_NEVER, nextevent = 0;
int32_t needtocheckint = 0, oldmask = 7, in_m68k_go = 0, restore = 0;
int32_t bQuitProgram = 0;
uint32_t newtick = 0, ev = 0, deltatick = 0;
uint64_t newfps = 0, oldfps = 0, startTime = 0, elapsedTime = 0;

host_clock pacing_clock = {plat::microseconds, plat::sleep_us, plat::tick_count};
void use_host_clock() { pacing_clock = {plat::microseconds, plat::sleep_us, plat::tick_count}; }
void (*frame_end_hook)() = nullptr;

namespace {

constexpr int32_t VBL_POS = 160256;

inline bool due(int32_t t) { return lastcycles < t && t <= cycles; }

void advance_low32(uint64_t& t, uint32_t by) { t = (t & ~uint64_t(0xFFFFFFFF)) | uint32_t(uint32_t(t) + by); }

void fps_refresh() {
    newfps = pacing_clock.microseconds();
    if (uint32_t(newfps) - uint32_t(oldfps) > 1000000) {
        oldfps = newfps;
        if (showFPS) draw_fps();
        deltatick = 0;
    }
}

void redraw_flags() {
    if (updatevideo) {
        drawnext = 1;
        updatevideo = 0;
    }
    if (cpal) drawnext = 1;
}

// Borders close again and the mixed-resolution mark drops unless this frame renewed them.
void close_borders() {
    if (frames != frame60) {
        if (overscantop || overscanlow) clearborder();
        overscanlow = 0;
        overscantop = 0;
        vis = 64;
        nvisi = 200;
    }
    if (mixedframelow != mixedframemed) render = 0;
}

// Host files follow the machine at every frame end: the printer capture is written out and idle
// packed floppy images are written back, so an abnormal end loses at most a moment's work.
void frame_end_files() {
    PSG_PrinterFlush();
    floppy_frame();
}

void frame_end_running() {
    lastcycles = -1;
    cycles = -1;
    if (sound) sound_update();
    redraw_flags();
    fps_refresh();
    if (pause1 == 1) do_pause();
    close_borders();
    if (vmode == 2 || fixscreen) {
        update_palette();
        Screen_Draw();
    }
    frames += 1;
    frame_end_files();
    if (!maxspeed) wait2();
    nextraster = CYCLES_PER_LINE;
    raster = 1;
    if (frame_end_hook) frame_end_hook();
}

// The STOP step's frame end also closes the borders, so a frame ended while stopped leaves
// the display window as one ended by an instruction.
void frame_end_stopped() {
    cycles = lastcycles = -1;
    nextraster = CYCLES_PER_LINE;
    raster = 1;
    if (sound) sound_update();
    redraw_flags();
    fps_refresh();
    if (pause1 == 1) do_pause();
    video_base = load_base;
    close_borders();
    if (vmode == 2 || fixscreen) {
        update_palette();
        Screen_Draw();
    }
    frames += 1;
    next();
    frame_end_files();
    if (!maxspeed) wait2();
    if (frame_end_hook) frame_end_hook();
}

void line_end(bool stopped) {
    const int32_t last_visible = vis + (stopped ? 200 : nvisi);
    const bool displayed = !(raster < vis || raster >= last_visible);
    if (!displayed) {
        blanking = 1;
    } else {
        blanking = 0;
        if (mfp.tbcr == 8) {
            mfp.tbdr = uint8_t(mfp.tbdr - 1);
            if (mfp.tbdr == 0) {
                mfp.tbdr = uint8_t(timerb_reload);
                if ((mfp.iera & MFP_A_TIMER_B) && (stopped || (mfp.imra & MFP_A_TIMER_B))) pend_tb();
            }
        }
    }
    // Every line, also in the STOP state: the frame reaches the window at the end of line 312, a
    // border line, and TOS idles in STOP, so drawing displayed lines only would freeze the picture.
    if (vmode <= 1 && !fixscreen) drawraster(raster);
    nextraster += CYCLES_PER_LINE;
    raster += 1;
}

void event_pass(bool stopped) {
    // Each timer expiry raises its request and re-arms from the current position; while Timer B
    // counts lines (TBCR 8) its event time does nothing. The MFP keeps periods beyond a frame.
    if (due(nexttc)) mfp_timer_event(MFP_TIMER_C);
    if (due(nexttb)) mfp_timer_event(MFP_TIMER_B);
    if (due(nexthbl)) pend_hbl();
    if (due(nextraster)) line_end(stopped);
    if (due(nextta)) mfp_timer_event(MFP_TIMER_A);
    if (due(nexttd)) mfp_timer_event(MFP_TIMER_D);
    if (due(pending_event)) {
        if (slowfdc && (!stopped || !(fdc_status & 1))) {
            if (!stopped) fdc_status &= ~0x80;
            mfp.iprb |= mfp.ierb & MFP_B_FDC;
            mfp.gpip &= uint8_t(~GPIP_FDC);
        }
        pending_event = EVENT_NEVER;
    }
    if (due(nextkbd)) ikbd_delay();
    if (due(HOST_EVENT_POS)) {
        if (newtick - ev >= 2) {
            do_events();
            ev = newtick;
        }
        newtick = pacing_clock.ticks();
        deltatick += 1;
        do_mouse();
        debugger_poll();
    }
    if (due(VBL_POS)) {
        if (!stopped) video_base = load_base;
        pend_vbl();
    }
    if (stopped && VBL_POS <= cycles && cycles < VBL_POS + cycles_per_instruction) video_base = load_base;
    if (cycles >= FRAME_END) {
        if (stopped) frame_end_stopped();
        else frame_end_running();
    }
}

// STOP, RTD, RTS, TRAPV, RTR, JSR, JMP, BSR, a Bcc that is taken and a DBcc that branches.
bool changes_flow(uint32_t op) {
    if (op == 0x4E72 || (op >= 0x4E74 && op <= 0x4E77) || (op >= 0x4E80 && op <= 0x4EFF)) return true;
    if ((op & 0xF000) == 0x6000) return (op & 0x0F00) == 0x0100 || cctrue(int((op >> 8) & 15));
    if ((op & 0xF0F8) == 0x50C8) return !cctrue(int((op >> 8) & 15)) && (regs.registers[op & 7] & 0xFFFF) != 0;
    return false;
}

// One STOP step after its opening `next`: 16 cycles, the due events, `next`.
void stop_step_after_next() {
    lastcycles = cycles;
    cycles += 16;
    if (lastcycles < nextevent && nextevent <= cycles) event_pass(true);
    next();
}

// The STOP state's steps until an interrupt ends it, the program quits or an interrupt signal
// stops the machine for the debugger's prompt. The 16-cycle steps that end before the next event
// only move the position (none runs an event or sees a request to check), so they are taken in
// one go, and the step that reaches the event runs as usual. A step's opening `next` is left out
// where the previous step's closing `next` already computed the same.
void run_stopped() {
    uint32_t& sf = regs.special_flags;
    bool fresh = false;
    while ((sf & SPCFLAG_STOP) && !bQuitProgram && !debugger_break) {
        if (!fresh) next();
        if (!(sf & SPCFLAG_INT) && nextevent > cycles + 16) cycles += 16 * ((nextevent - cycles - 1) / 16);
        stop_step_after_next();
        fresh = true;
        if (sf & SPCFLAG_INT) {
            sf &= ~SPCFLAG_INT;
            checkpend();
            fresh = false;
        }
    }
}

// Handles special_flags after an instruction; true when the inner loop must be left.
bool handle_flags() {
    uint32_t& sf = regs.special_flags;
    if (sf & SPCFLAG_BUSERR) {
        if (busAddressErrPC) {
            // The faulting handler may have refilled the prefetch past its own instruction.
            m68k_setpc(busAddressErrPC);
            copy_prefetch();
            busAddressErrPC = 0;
        }
        sf &= ~SPCFLAG_BUSERR;
    }
    if (!sf) return false;
    sf |= SPCFLAG_DOTRACE;
    if (sf & SPCFLAG_TRACE) Exception(9, last_trace_ad);
    run_stopped();
    bool trace_next = regs.trace1;
    if (cpu_level >= 2 && regs.trace0) {
        // Change-of-flow trace: armed only when the next instruction will leave the straight line.
        m68k_setpc(m68k_getpc());
        copy_prefetch();
        trace_next = changes_flow(get_word(regs.pc));
    }
    if (trace_next) {
        last_trace_ad = m68k_getpc();
        sf &= ~SPCFLAG_DOTRACE;
        sf |= SPCFLAG_TRACE;
    }
    if (sf & SPCFLAG_INT) {
        sf &= ~SPCFLAG_INT;
        checkpend();
        regs.stop_state = 0;
    }
    if (sf & SPCFLAG_BRK) {
        sf &= ~SPCFLAG_BRK;
        return true;
    }
    return false;
}

// A state is saved from the event pass, before the flag handling of the instruction (or of the
// STOP step) that reached it: a restored machine does that handling before its next instruction,
// a stopped one first looks at the interrupt request its pass raised, as the STOP loop does. One
// still stopped then waits in the main loop, which handles its flags there.
void finish_saved_step() {
    uint32_t& sf = regs.special_flags;
    if ((sf & SPCFLAG_STOP) && (sf & SPCFLAG_INT)) {
        sf &= ~SPCFLAG_INT;
        checkpend();
    }
    if (sf && !(sf & SPCFLAG_STOP)) handle_flags();
}

// The automatic state in the application folder, when there is one.
void restore_autosave() {
    const std::filesystem::path state = app_file(AUTOSAVE_STATE_NAME);
    if (!autosave_state_found(state)) return;
    resume_state(state.string());
    restore = 1;
}

} // namespace

void wait2() {
    elapsedTime = pacing_clock.microseconds();
    const uint32_t lag = uint32_t(elapsedTime) - uint32_t(startTime);
    if (lag >= 100000) {
        startTime = elapsedTime;
    } else {
        if (lag <= 19999) pacing_clock.sleep_us(20000 - lag);
        advance_low32(startTime, 20000);
    }
}

void next() {
    MakeSR();
    const int32_t c = cycles;
    int32_t e = FRAME_END;
    if (nextraster <= VBL_POS && nextraster > c) e = nextraster;
    if (regs.intmask > 1) {
        nexthbl = EVENT_NEVER;
    } else {
        nexthbl = raster * CYCLES_PER_LINE - 416;
        if (nexthbl < e && nexthbl > c) e = nexthbl;
    }
    if (e >= FRAME_END && c <= VBL_POS - 1) e = VBL_POS;
    for (int32_t t : {nextta, nexttb, nexttc, nexttd, nextkbd})
        if (t < e && t > c) e = t;
    if (e > HOST_EVENT_POS && c < HOST_EVENT_POS) e = HOST_EVENT_POS;
    if (pending_event < e && pending_event > c) e = pending_event;
    nextevent = e;
}

void scheduler_reset() {
    cycles = lastcycles = 0;
    raster = 1;
    nextraster = CYCLES_PER_LINE;
    nexthbl = nexttc = nexttb = nextta = nexttd = pending_event = nextkbd = EVENT_NEVER;
    nextevent = 0;
    vis = 64;
    nvisi = 200;
    blanking = 0;
    frames = 1;
}

void event_init() {
    cycles = 0;
    raster = 1;
    next();
}

void do_cycles() {
    next();
    stop_step_after_next();
}

bool resume_state(const std::string& path) {
    // A step the debugger asked for before the restore stops the resumed machine.
    const uint32_t stop = regs.special_flags & SPCFLAG_BRK;
    const bool resumed = unfreeze(path);
    next();
    if (resumed) {
        finish_saved_step();
        regs.special_flags |= stop;
    }
    return resumed;
}

void m68k_go(int may_quit) {
    if (in_m68k_go || !may_quit) std::abort();
    in_m68k_go = 1;
    cycles = 0;
    lastcycles = 0;
    m68k_reset();
    // Once, as the emulation starts: the debugger's first stop shows the resumed machine.
    if (autosave && !restore && !bQuitProgram) restore_autosave();
    while (!bQuitProgram) {
        if (debugging) debug();
        // A machine in STOP (restored so, or stopped there for the debugger's prompt) waits for its
        // interrupt before its next instruction; a stop the debugger asked for ends the pass.
        if ((regs.special_flags & SPCFLAG_STOP) && handle_flags()) continue;
        startTime = pacing_clock.microseconds();
        for (;;) {
            if (bQuitProgram) break;
            const uint32_t opcode = do_get_mem_word(regs.insn_ptr);
            lastcycles = cycles;
            cycles += int32_t(cpufunctbl[opcode](opcode));
            if (needtocheckint == 1) {
                needtocheckint = 0;
                MakeSR();
                if (regs.intmask <= oldmask && ispending()) regs.special_flags |= SPCFLAG_INT;
                oldmask = regs.intmask;
            }
            // Most steps end before the next event: that test first.
            if (nextevent <= cycles && lastcycles < nextevent) {
                event_pass(false);
                next();
            }
            if (regs.special_flags && handle_flags()) break;
        }
    }
    in_m68k_go = 0;
}
