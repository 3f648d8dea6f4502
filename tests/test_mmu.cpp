// I/O address decoder: which row answers each access, and the values and bus errors it gives itself.
#include <array>
#include <string>

#include "chips/shifter.h"
#include "tests/chips_fixture.h"

using namespace chips_test;

namespace {

// The defaults describe a supervisor-mode machine with betterbus on, no blitter and TOS 14, so a
// row's empty braces mean that setup. The constants below fill the fields by position, so
// reordering the fields would silently change what they mean.
struct gate {
    int supervisor = 1, betterbus = 1, blitter = 0, tos = 14, emutos = 0, blit = 0;
};

// Writes every setting, including those a row leaves at their default, so no value carries over
// from the row before.
void apply(const gate& g) {
    regs.supervisor = uint8_t(g.supervisor);
    betterbus = g.betterbus;
    Blitter = g.blitter;
    tos = g.tos;
    emutos = g.emutos;
    blit = g.blit;
}

struct route_case {
    uint32_t addr;
    int32_t size;
    bool write;
    gate g;
    const char* route;
};

// This and user_lax differ only in betterbus: a user write to 0xFF8240 is routed to "user" with it
// set and to "Shifter" with it clear. Reads at that address reach the Shifter either way.
constexpr gate user{0, 1, 0, 14, 0, 0};
constexpr gate user_lax{0, 0, 0, 14, 0, 0};
constexpr gate blitter_on{1, 1, 1, 12, 0, 0};
constexpr gate blitter_old_tos{1, 1, 1, 10, 0, 0};
constexpr gate tos102{1, 1, 0, 12, 0, 0};
constexpr gate tos206{1, 1, 0, 26, 0, 0};
// Same TOS number as tos102, so emutos alone decides that 0xFF8924 goes to "STE" here and is
// unmapped there.
constexpr gate emu{1, 1, 0, 12, 1, 0};
constexpr gate transfer{1, 1, 1, 14, 0, 1};

// Neighbouring rows pin the edges of a range or the effect of one setting. At 0xFFF700 a word read
// goes to "hdd" while byte and long reads are unmapped; 0xFFFA30 is still the MFP, 0xFFFA31 reads
// ones, and 0xFFFAFF is the MFP again.
constexpr std::array routes = {
    route_case{0xFFFA31, MM_BYTE, false, {}, "ones"},
    route_case{0xFFFA3F, MM_WORD, true, {}, "ignored"},
    route_case{0xFFFA30, MM_BYTE, false, {}, "MFP"},
    route_case{0xFFFA00, MM_LONG, true, {}, "MFP"},
    route_case{0xFFFAFF, MM_BYTE, false, {}, "MFP"},
    route_case{0xFF8240, MM_WORD, true, {}, "Shifter"},
    route_case{0xFF8240, MM_WORD, true, user, "user"},
    route_case{0xFF8240, MM_WORD, true, user_lax, "Shifter"},
    route_case{0xFF8240, MM_WORD, false, user, "Shifter"},
    route_case{0x3FFFFE, MM_WORD, true, user, "unmapped"},
    route_case{0xFF8604, MM_WORD, false, {}, "DMA"},
    route_case{0xFF8800, MM_BYTE, true, {}, "PSG"},
    route_case{0xFF88FF, MM_BYTE, false, {}, "PSG"},
    route_case{0xFFFC00, MM_BYTE, false, {}, "ACIA"},
    route_case{0xFFFC03, MM_BYTE, true, {}, "ACIA"},
    route_case{0xFFFC04, MM_BYTE, false, {}, "MIDI"},
    route_case{0xFFFC20, MM_WORD, false, {}, "MIDI"},
    route_case{0xFFFC21, MM_BYTE, false, {}, "RTC"},
    route_case{0xFFFDFF, MM_BYTE, true, {}, "RTC"},
    route_case{0xFFFE00, MM_BYTE, false, {}, "unmapped"},
    route_case{0xFFF700, MM_WORD, false, {}, "hdd"},
    route_case{0xFFF700, MM_BYTE, false, {}, "unmapped"},
    route_case{0xFFF700, MM_LONG, false, {}, "unmapped"},
    route_case{0xFFF7FF, MM_BYTE, true, {}, "hdd"},
    route_case{0xFF8001, MM_WORD, false, {}, "memconfig"},
    route_case{0xFF8001, MM_BYTE, true, {}, "memconfig"},
    route_case{0xFF8000, MM_WORD, false, {}, "unmapped"},
    route_case{0xFF8A00, MM_WORD, false, {}, "Blitter"}, // answers with the bus error
    route_case{0xFF8A00, MM_WORD, true, {}, "unmapped"},
    route_case{0xFF8A3C, MM_WORD, true, blitter_on, "Blitter"},
    route_case{0xFF8A00, MM_WORD, true, blitter_old_tos, "unmapped"},
    route_case{0xFF7F30, MM_WORD, true, blitter_on, "Blitter"},
    route_case{0xFF7F30, MM_WORD, false, blitter_on, "unmapped"},
    route_case{0xFF8924, MM_WORD, false, {}, "STE"}, // TOS 1.04 counts as a TOS above 13
    route_case{0xFF8924, MM_WORD, false, tos102, "unmapped"},
    route_case{0xFF8924, MM_WORD, false, emu, "STE"},
    route_case{0xF00000, MM_LONG, false, tos206, "STE"},
    route_case{0xF0003A, MM_BYTE, false, tos206, "unmapped"},
    route_case{0xFF9200, MM_WORD, true, tos206, "STE"},
    route_case{0xFF8C81, MM_BYTE, false, tos206, "STE"},
    route_case{0xFF8E0F, MM_BYTE, true, tos206, "STE"},
    route_case{0xFF8E0F, MM_BYTE, true, tos102, "unmapped"},
    route_case{0xFFFA01, MM_BYTE, false, transfer, "blit"},
    route_case{0xFFFA01, MM_BYTE, true, transfer, "blit"},
};

TEST(Mmu, EachAccessReachesTheRowItsRangeAndSettingsSelect) {
    reset_machine();
    for (const route_case& c : routes) {
        apply(c.g);
        // Compares the characters of the names; a plain equality check would compare the two
        // pointers.
        EXPECT_STREQ(mm_route(c.addr, c.size, c.write), c.route)
            << std::hex << c.addr << " size " << c.size << (c.write ? " write" : " read");
    }
    // The settings are globals that outlive this test, so the defaults are put back.
    apply({});
}

struct access_case {
    uint32_t addr;
    int32_t size;
    bool write;
    uint32_t value; // written, or expected from a read
    gate g;
    const char* output;
    bool bus_error;
};

// Clearing betterbus silences both message and error for the read at 0xFF8000 and the write at
// 0xFF0000, but not for the blitter read at 0xFF8A00. With it set, a write to 0x500000 is still
// dropped quietly. Messages are matched exactly, including capitals and the space before a
// newline.
constexpr std::array accesses = {
    access_case{0xFFFA31, MM_BYTE, false, 0xFF, {}, "", false},
    access_case{0xFFFA31, MM_WORD, false, 0xFFFF, {}, "", false},
    access_case{0xFFFA31, MM_LONG, false, 0xFFFFFFFF, {}, "", false},
    access_case{0xFF8924, MM_WORD, false, 0x7FF, tos206, "", false},
    access_case{0xFF8922, MM_WORD, false, 0, tos206, "", false},
    access_case{0xF00000, MM_WORD, false, 0, emu, "", false},
    access_case{0xFF8924, MM_WORD, false, 0, tos102, "Bus error @ GET (MMU) = ff8924\n", true},
    access_case{0xFFF700, MM_BYTE, false, 0, {}, "Bus error @ GET (MMU) = fff700\n", true},
    access_case{0x400032, MM_WORD, false, 0, {}, "Bus error @ GET (MMU) = 400032\n", true},
    access_case{0xFF8000, MM_WORD, false, 0, {1, 0, 0, 14, 0, 0}, "", false},
    access_case{0xFF8A00, MM_WORD, false, 0, {1, 0, 0, 14, 0, 0}, "Bus error @Blitter Get MM = ff8a00\n", true},
    access_case{0xFF8240, MM_WORD, true, 0x0777, user, "Bus error @ PUT (MMU) = ff8240\n", true},
    access_case{0x500000, MM_WORD, true, 0x1234, {}, "", false},
    access_case{0xFF0000, MM_WORD, true, 0x1234, {}, "Bus Error @ PUT (MMU) = ff0000 \n", true},
    access_case{0xFF0000, MM_WORD, true, 0x1234, {1, 0, 0, 14, 0, 0}, "", false},
    access_case{0xFFFA01, MM_BYTE, false, 0, transfer, "", false},
};

TEST(Mmu, DecoderValuesMessagesAndBusErrors) {
    reset_machine();
    for (const access_case& c : accesses) {
        apply(c.g);
        // Each capture must be ended before the next row starts one, since only one can be active
        // at a time.
        testing::internal::CaptureStdout();
        uint32_t got = 0;
        if (c.write) Put_MM(c.addr, c.size, c.value);
        else got = Get_MM(c.addr, c.size);
        std::string out = testing::internal::GetCapturedStdout();
        // On a 68000 the access address lies two bytes into the bus-error frame, behind a status
        // word. It is fetched before took_bus_error so that it cannot depend on what that call
        // does to A7. In rows without an error the value is meaningless and goes unchecked.
        const uint32_t frame_addr = get_long(regs.registers[15] + 2);
        bool error = took_bus_error();
        SCOPED_TRACE(testing::Message() << std::hex << c.addr << " size " << c.size);
        if (!c.write) {
            EXPECT_EQ(got, c.value);
        }
        EXPECT_EQ(out, c.output);
        if (c.bus_error) {
            EXPECT_EQ(frame_addr, c.addr) << "the frame's access address";
        }
        EXPECT_EQ(error, c.bus_error);
    }
    apply({});
}

// The refusal needs betterbus set, because without it the user write would reach the palette. The
// test never restores supervisor mode itself: the last write relies on the machine being back in
// it, as exception entry does on a 68000.
TEST(Mmu, RefusedUserWriteLeavesThePaletteAndSupervisorWriteReachesIt) {
    reset_machine();
    Put_MM(0xFF8240, MM_WORD, 0x0123);
    // The comparison uses the value read back, not 0x0123, so it does not depend on how the
    // register presents its bits.
    uint32_t before = Get_MM(0xFF8240, MM_WORD);
    testing::internal::CaptureStdout();
    regs.supervisor = 0;
    Put_MM(0xFF8240, MM_WORD, 0x0777);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(took_bus_error());
    EXPECT_EQ(Get_MM(0xFF8240, MM_WORD), before);
    // Same address and value as the refused write, so the mode is the only difference.
    Put_MM(0xFF8240, MM_WORD, 0x0777);
    EXPECT_NE(Get_MM(0xFF8240, MM_WORD), before);
}

TEST(Mmu, SizesCutValuesAndDecoderRegistersKeepTheirWrites) {
    reset_machine();
    // A long write reaches the MFP whole (bits 16-23 to IERA, 0-7 to IERB); a word write its low byte.
    Put_MM(0xFFFA06, MM_LONG, 0x00210010);
    EXPECT_EQ(mfp.iera, 0x21);
    EXPECT_EQ(mfp.ierb, 0x10);
    Put_MM(0xFFFA06, MM_WORD, 0xAB01);
    EXPECT_EQ(mfp.iera, 0x01);

    // Only the low byte of 0x120A is kept, and it must still be 0x0A after the round trip below.
    Put_MM(0xFF8001, MM_WORD, 0x120A);
    EXPECT_EQ(Get_MM(0xFF8001, MM_BYTE), 0x0Au);

    tos = 14;
    memff8900 = 0;
    Put_MM(0xFF8900, MM_WORD, 0xBEEF); // only from TOS 1.62 on
    EXPECT_EQ(memff8900, 0);
    tos = 25;
    Put_MM(0xFF8900, MM_WORD, 0xBEEF);
    // A long write here keeps the low 16 bits: 0x55551234 becomes 0x1234.
    Put_MM(0xFF8922, MM_LONG, 0x55551234);
    Put_MM(0xFF8924, MM_WORD, 0x07FF);
    EXPECT_EQ(memff8900, 0xBEEF);
    EXPECT_EQ(memff8922, 0x1234);
    EXPECT_EQ(mem8924, 0x07FF);

    block_file file;
    ASSERT_EQ(freeze_mmu(file.f), 0);
    // Seven bytes fit one for memconfig and two for each of the three word registers.
    EXPECT_EQ(file.size(), 7);
    // Cleared first, so the values checked afterwards can only have come from the block.
    memconfig = 0;
    memff8922 = mem8924 = memff8900 = 0;
    file.rewind();
    ASSERT_EQ(unfreeze_mmu(file.f), 0);
    EXPECT_EQ(memconfig, 0x0A);
    EXPECT_EQ(memff8900, 0xBEEF);
    EXPECT_EQ(memff8922, 0x1234);
    EXPECT_EQ(mem8924, 0x07FF);
    EXPECT_NE(unfreeze_mmu(file.f), 0); // at the end: nothing left to read
    EXPECT_EQ(memconfig, 0x0A);
    tos = 14;
}

} // namespace
