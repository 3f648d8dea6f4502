// Frame position and event times of the cycle scheduler.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t CYCLES_PER_LINE = 512;
constexpr int32_t CYCLES_PER_FRAME = 160256;
constexpr int32_t FRAME_END = 160257;
constexpr int32_t HOST_EVENT_POS = 156000;
constexpr int32_t EVENT_NEVER = 696969;
constexpr int32_t KBD_NEVER = 606969;

extern int32_t cycles, lastcycles, raster, nextraster, nexthbl, vis, nvisi, blanking, frames;
extern int32_t nexttc, nexttb, nextta, nexttd, pending_event, nextkbd, nextevent;
extern int32_t needtocheckint, oldmask, in_m68k_go, restore;
extern int32_t bQuitProgram;
extern uint32_t newtick, ev, deltatick;

extern uint64_t newfps, oldfps, startTime, elapsedTime; // microseconds

void next();
// The frame position at the start of the first frame and every event time unset.
void scheduler_reset();
void event_init();
void m68k_go(int may_quit);
// Restores a frozen state between two instructions (the automatic restore at start, the
// debugger's U): unfreeze with its follow-ups, the next event rebuilt and the flag handling of
// the step the state was saved in finished; a machine saved in STOP then waits for its interrupt
// in the main loop. False when the file was refused: the machine stays as it was.
bool resume_state(const std::string& path);
void do_cycles(); // one 16-cycle pass of the STOP state
void wait2(); // the 50 Hz pacing step

// The host clock the scheduler paces against; tests put a fake in its place.
struct host_clock {
    uint64_t (*microseconds)();
    void (*sleep_us)(uint32_t us);
    uint32_t (*ticks)(); // 60 Hz host ticks
};
extern host_clock pacing_clock;
void use_host_clock(); // back to the platform clock

// Called at every frame end after the frame's work (the --frames limit of the shell).
extern void (*frame_end_hook)();
