// Real-time clock: each register read takes the host's local time afresh.
#include "chips/rtc.h"

#include <ctime>

int32_t fffc3b;

namespace {

host_date system_clock() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    host_date d{};
    d.year = uint16_t(tm.tm_year + 1900);
    d.month = uint16_t(tm.tm_mon + 1);
    d.day = uint16_t(tm.tm_mday);
    d.hour = uint16_t(tm.tm_hour);
    d.minute = uint16_t(tm.tm_min);
    d.second = uint16_t(tm.tm_sec);
    d.dayofweek = uint16_t(tm.tm_wday + 1);
    return d;
}

host_date (*clock_source)() = system_clock;

} // namespace

host_date host_local_time() { return clock_source(); }

void set_host_clock(host_date (*clock)()) { clock_source = clock ? clock : system_clock; }

uint32_t rtc_GetB(uint32_t addr) {
    uint32_t a = addr & 0xFFFFFF;
    if (fffc3b == 9) { // TOS's presence test through the mode register
        if (a == 0xFFFC25) return 0x0A;
        if (a == 0xFFFC27) {
            fffc3b = 0;
            return 5;
        }
    }
    if (a < 0xFFFC21 || a > 0xFFFC39 || !(a & 1)) return 0; // even bytes and the mode registers
    host_date d = host_local_time();
    switch (a) {
    case 0xFFFC21: return d.second % 10u;
    case 0xFFFC23: return d.second / 10u;
    case 0xFFFC25: return d.minute % 10u;
    case 0xFFFC27: return d.minute / 10u;
    case 0xFFFC29: return d.hour % 10u;
    case 0xFFFC2B: return d.hour / 10u;
    case 0xFFFC2D: return 1;
    case 0xFFFC2F: return d.day % 10u;
    case 0xFFFC31: return d.day / 10u;
    case 0xFFFC33: return d.month % 10u;
    case 0xFFFC35: return d.month / 10u;
    case 0xFFFC37: return d.year % 10u;
    default: return ((uint32_t(d.year) - 1900u) / 10u + 248u) & 0xFFu; // 0xFFFC39: decades since 1980
    }
}

uint32_t rtc_GetW(uint32_t addr) { return rtc_GetB(addr + 1); }

// A long read combines two registers as the MFP does: address + 1 in bits 16-23, + 3 in bits 0-7.
uint32_t rtc_GetL(uint32_t addr) { return (rtc_GetB(addr + 1) << 16) | rtc_GetB(addr + 3); }

void rtc_PutB(uint32_t addr, uint32_t value) {
    if ((addr & 0xFFFFFF) == 0xFFFC3B) fffc3b = int32_t(value & 0xFF);
}

void rtc_PutW(uint32_t, uint32_t) {}
void rtc_PutL(uint32_t, uint32_t) {}
