// MIDI ACIA (MC6850 at 0xFFFC04/0xFFFC06). Output bytes are discarded; nothing feeds the receive ring.
#pragma once
#include <cstdint>
#include <cstdio>

#include "chips/ikbd.h"

constexpr int32_t MIDI_RING = 16384;

extern acia_registers midi;
extern uint8_t midibuff[MIDI_RING];
extern int32_t midi_inbuf, midi_bufpos;
extern int32_t gMIDI_routing, gOMS_available;

uint32_t midi_GetB(uint32_t addr);
uint32_t midi_GetW(uint32_t addr);
uint32_t midi_GetL(uint32_t addr);
void midi_PutB(uint32_t addr, uint32_t value);
void midi_PutW(uint32_t addr, uint32_t value);
void midi_PutL(uint32_t addr, uint32_t value);
uint8_t midi_readbuf();
void init_midi();
void MIDI_receive(uint8_t byte);
int32_t freeze_midi(std::FILE* f);
int32_t unfreeze_midi(std::FILE* f);

// Output and menu functions: the output is not connected.
void MIDI_send(uint8_t byte);
void MIDI_off();
void MIDI_AllNotesOff();
int gQuick();
int gRouting();
void do_MIDI_off();
void do_MIDI_QT_on();
void do_MIDI_OMS_on();
void do_MIDI_OMS_input();
void do_MIDI_OMS_output();
void do_MIDI_AllNotesOff();
void LetsQuit();
