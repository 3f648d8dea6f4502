// Runs a small assembled program on the whole machine: the spine's test machine (RAM, a TOS image
// whose first instruction jumps to the program at 0x1000, the I/O bank), the 68000 handler list and
// the real main loop with its scheduler. The program ends with the word 0x4AFB; a frame limit
// stops a program that never gets there.
#pragma once
#include <string>
#include <vector>

#include "chips_fixture.h"
#include "core/dispatch.h"
#include "spine_rig.h"

namespace chips_test {

constexpr uint32_t PROGRAM_START = 0x1000;

struct program_machine : spine_test::machine {
    static inline int frames_run = 0, frame_limit = 0;
    static inline void (*on_frame_end)(int frame) = nullptr;
    opcode_handler saved_bra = nullptr, saved_end = nullptr;

    static uint32_t jump_to_program(uint32_t) {
        m68k_setpc(PROGRAM_START);
        return 4;
    }
    static uint32_t end_program(uint32_t) {
        bQuitProgram = 1;
        return 4;
    }
    static void count_frame() {
        ++frames_run;
        if (on_frame_end) on_frame_end(frames_run);
        if (frames_run >= frame_limit) bQuitProgram = 1;
    }

    void SetUp() override {
        if (!rig::have_assembler()) GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
        install_handler_list(4);
        build();
        saved_bra = cpufunctbl[0x60FE];
        saved_end = cpufunctbl[0x4AFB];
        cpufunctbl[0x60FE] = jump_to_program;
        cpufunctbl[0x4AFB] = end_program;
        autosave = 0;
        bQuitProgram = 0;
    }
    void TearDown() override {
        if (saved_bra) cpufunctbl[0x60FE] = saved_bra;
        if (saved_end) cpufunctbl[0x4AFB] = saved_end;
        frame_end_hook = nullptr;
        on_frame_end = nullptr;
    }

    bool load(const std::string& source) {
        std::vector<uint8_t> code;
        std::string error;
        if (!rig::assemble(source, code, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        for (size_t i = 0; i < code.size(); ++i) put_byte(PROGRAM_START + uint32_t(i), code[i]);
        return true;
    }

    // Runs the machine from its reset; true when the program reached its end within the limit.
    bool run(int max_frames) {
        frames_run = 0;
        frame_limit = max_frames;
        frame_end_hook = count_frame;
        in_m68k_go = 0;
        m68k_go(1);
        frame_end_hook = nullptr;
        return frames_run < max_frames;
    }
};

} // namespace chips_test
