// MC68901 multi-function peripheral: registers at the odd addresses 0xFFFA01-0xFFFA2F, four timers
// armed as scheduler event times (nextta..nexttd in core/events.h) with the periods below.
#pragma once
#include <cstdint>
#include <cstdio>

struct mfp_registers {
    uint8_t gpip, aer, ddr, iera, ierb, ipra, iprb, isra, isrb, imra, imrb, vr;
    uint8_t tacr, tbcr, tcdcr, tadr, tbdr, tcdr, tddr, scr, ucr, rsr, tsr, udr;
};
static_assert(sizeof(mfp_registers) == 24);

extern mfp_registers mfp;
extern int32_t timera_reload, timerb_reload, timerc_reload, timerd_reload;
extern int32_t ta_event, tb_event, tc_event, td_event; // timer periods in cycles, -1 while stopped
extern uint8_t fakeTBD;
extern int32_t seiv, kbdevent, pendingdelay, cc;
// Whole frames a timer still waits before its event time counts (periods longer than a frame).
extern int32_t mfp_frames_left[4];

// 48 x CPU cycles per timer tick for each prescaler setting 0-7.
constexpr uint32_t mfptocpu[8] = {0, 626, 1565, 2504, 7825, 10016, 15650, 31300};
constexpr int32_t MFP_MAX_PERIOD = int32_t(((31300u * 256u) / 48u + 3u) & 0x0FFFFFFCu);

// GPIP input lines; a device requests service by pulling its line low.
constexpr uint8_t GPIP_PRINTER = 0x01; // GPIP 0: printer busy
constexpr uint8_t GPIP_ACIA = 0x10; // GPIP 4: keyboard and MIDI ACIAs
constexpr uint8_t GPIP_FDC = 0x20; // GPIP 5: floppy and hard-disk controller
constexpr uint8_t GPIP_MONO = 0x80; // GPIP 7: monitor type (0: monochrome)

// Interrupt channels: number, and bit in register bank A (IERA, IPRA, ISRA, IMRA) or B.
constexpr int MFP_CH_TIMER_A = 13, MFP_CH_TIMER_B = 8, MFP_CH_FDC = 7, MFP_CH_ACIA = 6;
constexpr int MFP_CH_TIMER_C = 5, MFP_CH_TIMER_D = 4;
constexpr uint8_t MFP_A_TIMER_A = 0x20, MFP_A_TIMER_B = 0x01;
constexpr uint8_t MFP_B_FDC = 0x80, MFP_B_ACIA = 0x40, MFP_B_TIMER_C = 0x20, MFP_B_TIMER_D = 0x10;

enum mfp_timer { MFP_TIMER_A = 0, MFP_TIMER_B = 1, MFP_TIMER_C = 2, MFP_TIMER_D = 3 };

// Timer period in CPU cycles for prescaler setting p (0-7) and data value d (0 counts 256).
inline int32_t mfp_period(uint32_t p, uint32_t d) {
    uint32_t ticks = (d & 0xFF) ? (d & 0xFF) : 256u;
    return int32_t(((mfptocpu[p & 7] * ticks) / 48u + 3u) & 0x0FFFFFFCu);
}

int MFP_Init();
void MFP_Reset();
void MFP_calibre();

uint32_t MFP_GetB(uint32_t addr);
uint32_t MFP_GetW(uint32_t addr);
uint32_t MFP_GetL(uint32_t addr);
void MFP_PutB(uint32_t addr, uint32_t value);
void MFP_PutW(uint32_t addr, uint32_t value);
void MFP_PutL(uint32_t addr, uint32_t value);

// Scheduler hook: the event time of timer t fell due. Raises the timer's request unless whole frames
// of a long period remain, and re-arms the event time from the current `cycles`.
void mfp_timer_event(int t);

int32_t freeze_mfp(std::FILE* f);
int32_t unfreeze_mfp(std::FILE* f);
