// A small machine for the I/O chips' tests: the handler rig's RAM below 4 MB, the I/O bank on every
// page above it, the chips reset, and settings at their defaults.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chips/env.h"
#include "chips/ikbd.h"
#include "chips/mfp.h"
#include "chips/midi.h"
#include "chips/psg.h"
#include "chips/shifter.h"
#include "chips/rtc.h"
#include "core/cpu.h"
#include "core/events.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/mmu.h"
#include "tests/rig.h"

namespace chips_test {

inline void reset_machine() {
    rig::reset();
    for (uint32_t page = 0x40; page < 0x100; ++page) mem_banks[page] = &hardmem_bank;
    settings_reset();
    printer = 0;
    blit = 0;
    tos = 14;
    emutos = 0;
    scheduler_reset();
    interrupts_reset();
    MFP_Reset();
    init_ACIA();
    ikbd_reset();
    shifter.resolution = 0;
    regs.special_flags = 0;
}

// True once when the bus-error exception was taken since the last call (the PC went to vector 2).
inline bool took_bus_error() {
    bool taken = rig::pc() == rig::vector_target(2);
    rig::set_pc(0x1000);
    regs.registers[15] = rig::ssp;
    regs.supervisor = 1;
    regs.special_flags = 0;
    busAddressErrPC = 0;
    return taken;
}

// All bytes the keyboard processor has queued, oldest first; the queue is left as it was.
inline std::vector<uint8_t> queued() {
    std::vector<uint8_t> out;
    for (int32_t i = ikbd_inbuf; i > 0; --i) out.push_back(buffer[(ikbd_bufpos - i) & (IKBD_RING - 1)]);
    return out;
}

inline void clear_queue() { ikbd_inbuf = 0; }

// A temporary file for frozen-state blocks, rewound for reading by rewind().
struct block_file {
    std::FILE* f = std::tmpfile();
    ~block_file() {
        if (f) std::fclose(f);
    }
    long size() {
        std::fflush(f);
        long pos = std::ftell(f);
        return pos;
    }
    void rewind() { std::rewind(f); }
};

} // namespace chips_test
