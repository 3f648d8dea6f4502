// Timed whole-machine runs for the benchmarks: a run of a fixed number of frames, the host time of
// each frame end, and the emulated instruction count of the same run (taken in a separate counted
// run, since counting costs time; the machine does the same in both).
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/cpu.h"
#include "core/dispatch.h"
#include "tests/whole_machine.h"

namespace machine_runs {

using clock = std::chrono::steady_clock;

inline int frame_limit = 0;
inline std::vector<double> frame_end_s; // host seconds since the loop started, per frame
inline std::vector<bool> ended_stopped; // the frame ended with the processor in STOP
inline clock::time_point loop_start;
inline double startup_s = 0;
inline clock::time_point run_start;

inline void note_frame() {
    frame_end_s.push_back(std::chrono::duration<double>(clock::now() - loop_start).count());
    ended_stopped.push_back((regs.special_flags & SPCFLAG_STOP) != 0);
    if (int(frame_end_s.size()) >= frame_limit) bQuitProgram = 1;
}
inline void note_loop_start() {
    loop_start = clock::now();
    startup_s = std::chrono::duration<double>(loop_start - run_start).count();
}

inline uint64_t counted = 0;
inline opcode_handler real_handlers[65536];
inline uint32_t counting(uint32_t opcode) {
    ++counted;
    return real_handlers[opcode](opcode);
}
inline void count_instructions() {
    note_loop_start();
    for (uint32_t i = 0; i < 65536; ++i) {
        real_handlers[i] = cpufunctbl[i];
        cpufunctbl[i] = counting;
    }
}

// The machine's console lines go to /dev/null while it runs, so that only the figures are printed.
inline void run_quiet(const whole_machine::folder& f, int video_mode, void (*on_frame_end)(), void (*before_go)()) {
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    whole_machine::run(f, video_mode, on_frame_end, before_go);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

// One run of `frames` frames; fills frame_end_s, ended_stopped and startup_s.
inline void timed(const whole_machine::folder& f, int video_mode, int frames) {
    frame_limit = frames;
    frame_end_s.clear();
    ended_stopped.clear();
    run_start = clock::now();
    run_quiet(f, video_mode, note_frame, note_loop_start);
}

// Emulated instructions executed by the end of each frame of the same run.
inline std::vector<uint64_t> instructions_per_frame_end(const whole_machine::folder& f, int video_mode, int frames) {
    static std::vector<uint64_t>* out = nullptr;
    std::vector<uint64_t> result;
    out = &result;
    frame_limit = frames;
    counted = 0;
    run_quiet(
        f, video_mode,
        [] {
            out->push_back(counted);
            if (int(out->size()) >= frame_limit) bQuitProgram = 1;
        },
        count_instructions);
    for (uint32_t i = 0; i < 65536; ++i) cpufunctbl[i] = real_handlers[i];
    return result;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace machine_runs
