// MIDI ACIA: status and data ports, an unfed receive ring, and the unconnected output.
#include "chips/midi.h"

#include <cinttypes>
#include <cstdio>

#include "core/blockio.h"
#include "chips/mfp.h"

// Emulates the MIDI port's status, control and data registers on top of a ring buffer of received
// bytes. MIDI_receive() stores bytes in the ring, and a read of the data port takes the oldest one
// through midi_readbuf(), which also updates the status and the ACIA request in the MFP. The write
// position and the byte count together define the ring's contents, so they must change together.
acia_registers midi;
uint8_t midibuff[MIDI_RING];
int32_t midi_inbuf, midi_bufpos;
int32_t gMIDI_routing, gOMS_available = 1;

// Resets the four registers only; bytes waiting in the ring stay there.
void init_midi() {
    midi.status_reg = 0x83;
    midi.control_reg = 0;
    midi.tx_data = 0;
    midi.rx_data = 0;
}

uint8_t midi_readbuf() {
    mfp.gpip |= 0x10;
    // An empty ring returns the last byte again and withdraws the pending request.
    if (midi_inbuf <= 0) {
        midi_inbuf = 0;
        midi.status_reg &= ~0x81;
        mfp.iprb &= ~0x40;
        return midi.rx_data;
    }
    // The oldest byte lies midi_inbuf places behind the write position. With position 2 and 5
    // bytes waiting, -3 masked by 16383 gives slot 16381.
    uint8_t b = midibuff[(midi_bufpos - midi_inbuf) & (MIDI_RING - 1)];
    if (--midi_inbuf == 0) {
        midi.status_reg &= ~0x81;
        mfp.iprb &= ~0x40;
    } else {
        mfp.iprb |= 0x40; // next byte pending at once, without the keyboard's pacing
    }
    midi.rx_data = b;
    return b;
}

void MIDI_receive(uint8_t byte) {
    // At 16383 waiting bytes new ones are dropped, which keeps the count within the range
    // unfreeze_midi() accepts.
    if (midi_inbuf >= MIDI_RING - 1) return;
    midibuff[midi_bufpos] = byte;
    midi_bufpos = (midi_bufpos + 1) & (MIDI_RING - 1);
    ++midi_inbuf;
}

uint32_t midi_GetB(uint32_t addr) {
    switch (addr & 0xFFFFFF) {
    case 0xFFFC04:
        midi.status_reg ^= 0x02; // transmit register alternates between full and empty
        return midi.status_reg;
    case 0xFFFC06: return midi_readbuf();
    default: std::printf("MIDI_GetB %" PRIx32 "\n", addr); return 0xFF;
    }
}

uint32_t midi_GetW(uint32_t addr) { return (midi_GetB(addr) << 8) | midi_GetB(addr + 1); }

uint32_t midi_GetL(uint32_t addr) {
    std::printf("midi GetL %" PRIx32 " \n", addr);
    return 0;
}

void midi_PutB(uint32_t addr, uint32_t value) {
    switch (addr & 0xFFFFFF) {
    case 0xFFFC04:
        midi.control_reg = uint8_t(value);
        // Bit 0 resets the registers, so the control value just stored becomes 0 again.
        if (value & 1) init_midi();
        break;
    case 0xFFFC06:
        midi.tx_data = uint8_t(value);
        MIDI_send(uint8_t(value));
        break;
    default: break;
    }
}

void midi_PutW(uint32_t addr, uint32_t value) {
    midi_PutB(addr, (value >> 8) & 0xFF);
    midi_PutB(addr + 1, value & 0xFF);
}

void midi_PutL(uint32_t addr, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) midi_PutB(addr + i, (value >> (24 - 8 * i)) & 0xFF);
}

int32_t freeze_midi(std::FILE* f) {
    block_writer w{f};
    w.bytes(&midi, 4);
    w.bytes(midibuff, MIDI_RING - 1);
    w.i32(midi_inbuf);
    w.i32(midi_bufpos);
    return w.status;
}

int32_t unfreeze_midi(std::FILE* f) {
    block_reader r{f};
    acia_registers m{};
    r.bytes(&m, 4);
    // Static storage keeps this 16 KB buffer off the stack; the live ring is overwritten only
    // after the checks.
    static uint8_t ring[MIDI_RING - 1];
    r.bytes(ring, sizeof ring);
    int32_t inbuf = r.i32(), bufpos = r.i32();
    if (r.status != 0) return r.status;
    if (!in_range(inbuf, 0, MIDI_RING - 1) || !in_range(bufpos, 0, MIDI_RING - 1)) return -1;
    midi = m;
    for (int i = 0; i < MIDI_RING - 1; ++i) midibuff[i] = ring[i];
    midi_inbuf = inbuf;
    midi_bufpos = bufpos;
    return 0;
}

void MIDI_send(uint8_t) {}
void MIDI_off() {}
void MIDI_AllNotesOff() {}
int gQuick() { return 0; }
int gRouting() { return gMIDI_routing; }
void do_MIDI_off() { MIDI_off(); }
void do_MIDI_QT_on() {}
void do_MIDI_OMS_on() { gMIDI_routing = 2; }
void do_MIDI_OMS_input() {}
void do_MIDI_OMS_output() {}
void do_MIDI_AllNotesOff() { MIDI_AllNotesOff(); }
void LetsQuit() { MIDI_off(); }
