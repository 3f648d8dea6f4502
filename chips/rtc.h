// Real-time clock chip at the odd addresses 0xFFFC21-0xFFFC3F: one decimal digit per register, read
// from the host's local time at every access. The host clock can be replaced (tests).
#pragma once
#include <cstdint>

#include "chips/ikbd.h"

extern int32_t fffc3b;

// Current local date and time of the host (year, month 1-12, day, hour 0-23, minute, second).
host_date host_local_time();
// Replaces the clock behind host_local_time; nullptr restores the host's clock.
void set_host_clock(host_date (*clock)());

uint32_t rtc_GetB(uint32_t addr);
uint32_t rtc_GetW(uint32_t addr);
uint32_t rtc_GetL(uint32_t addr);
void rtc_PutB(uint32_t addr, uint32_t value);
void rtc_PutW(uint32_t addr, uint32_t value);
void rtc_PutL(uint32_t addr, uint32_t value);
