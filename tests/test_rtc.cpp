// Clock chip: digits of a fake host time, the presence test, word reads.
#include <array>

#include "tests/chips_fixture.h"

using namespace chips_test;

namespace {

host_date fake_now;
host_date fake_clock() { return fake_now; }

TEST(Rtc, DigitsOfTheHostTime) {
    set_host_clock(fake_clock);
    fake_now = {2026, 12, 21, 4, 7, 59, 0};
    static constexpr std::array<uint32_t, 13> digits = {9, 5, 7, 0, 4, 0, 1, 1, 2, 2, 1, 6, 4};
    for (size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(rtc_GetB(0xFFFC21 + 2 * uint32_t(i)), digits[i]) << std::hex << 0xFFFC21 + 2 * i;
    for (uint32_t a : {0xFFFC3Bu, 0xFFFC3Du, 0xFFFC3Fu, 0xFFFC22u, 0xFFFD00u}) EXPECT_EQ(rtc_GetB(a), 0u);

    fake_now = {1985, 3, 9, 23, 45, 30, 0};
    EXPECT_EQ(rtc_GetB(0xFFFC39), 0u); // decades since 1980
    EXPECT_EQ(rtc_GetB(0xFFFC37), 5u);
    EXPECT_EQ(rtc_GetW(0xFFFC22), 3u); // tens of seconds in the low byte
    EXPECT_EQ(rtc_GetL(0xFFFC20), (0u << 16) | 3u);
    set_host_clock(nullptr);
}

TEST(Rtc, PresenceTestThroughTheModeRegister) {
    set_host_clock(fake_clock);
    fake_now = {2026, 12, 21, 4, 37, 59, 0};
    rtc_PutW(0xFFFC3A, 9); // word writes change nothing
    EXPECT_EQ(fffc3b, 0);
    rtc_PutB(0xFFFC3B, 0x109);
    EXPECT_EQ(fffc3b, 9);
    EXPECT_EQ(rtc_GetB(0xFFFC25), 0x0Au);
    EXPECT_EQ(rtc_GetB(0xFFFC25), 0x0Au);
    EXPECT_EQ(rtc_GetB(0xFFFC27), 5u);
    EXPECT_EQ(rtc_GetB(0xFFFC27), 3u); // the tens of the minutes again
    EXPECT_EQ(fffc3b, 0);
    set_host_clock(nullptr);
}

} // namespace
