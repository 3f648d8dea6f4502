// I/O address decoder. Rows are tested in order and the first that matches (range, then its
// condition) answers; the last row takes every address nothing else answers.
#include "core/mmu.h"

#include <cinttypes>
#include <cstdio>

#include "core/blockio.h"
#include "chips/env.h"
#include "chips/ikbd.h"
#include "chips/mfp.h"
#include "chips/midi.h"
#include "chips/psg.h"
#include "chips/rtc.h"
#include "core/cpu.h"

#include "chips/shifter.h"

#include "chips/fdc.h"

#include "chips/hdd.h"

#include "blitter/blitter.h"

// Answers I/O accesses from two tables of address ranges, one for reads and one for writes. Get_MM
// and Put_MM cut the address to 24 bits, find_row picks the row, and the row's function hands the
// access to a chip or handles it here. Ranges may overlap, so row order is part of the behaviour,
// and compile-time checks guard the key positions. While blit is set, reads give 0 and writes are
// dropped before a table is consulted.
uint8_t memconfig;
// Hold the last words accepted for 0xFF8922, 0xFF8924 and 0xFF8900. get_ste_sound does not return
// them, but the saved state carries them.
uint16_t memff8922, mem8924, memff8900;

namespace {

using get_fn = uint32_t (*)(uint32_t a, int32_t size);
using put_fn = void (*)(uint32_t a, int32_t size, uint32_t v);
using when_fn = bool (*)(uint32_t a, int32_t size);

// Both bounds are inclusive and are compared with the first byte's address only. A long read at
// 0xFFFC02 therefore goes wholly to the ACIA row, although it extends to 0xFFFC05.
struct read_row {
    uint32_t lo, hi;
    when_fn when; // null: the range alone decides
    get_fn get;
    const char* name;
};
struct write_row {
    uint32_t lo, hi;
    when_fn when;
    put_fn put;
    const char* name;
};

// Joins a chip's three access functions into one function of type get_fn, chosen at compile time,
// so a table row needs just one pointer. A size that is neither long nor word counts as byte.
template <uint32_t (*L)(uint32_t), uint32_t (*W)(uint32_t), uint32_t (*B)(uint32_t)>
uint32_t chip_get(uint32_t a, int32_t s) {
    return s == MM_LONG ? L(a) : s == MM_WORD ? W(a) : B(a);
}
template <void (*L)(uint32_t, uint32_t), void (*W)(uint32_t, uint32_t), void (*B)(uint32_t, uint32_t)>
void chip_put(uint32_t a, int32_t s, uint32_t v) {
    if (s == MM_LONG) L(a, v);
    else if (s == MM_WORD) W(a, v);
    else B(a, v);
}

uint32_t ones(uint32_t, int32_t s) { return s == MM_LONG ? 0xFFFFFFFFu : s == MM_WORD ? 0xFFFFu : 0xFFu; }
uint32_t zero(uint32_t, int32_t) { return 0; }
void ignore(uint32_t, int32_t, uint32_t) {}

// STE registers answer under TOS 1.04 and later and under EmuTOS.
bool ste(uint32_t, int32_t) { return tos > 13 || emutos; }
// Needs both the option and a TOS number of at least 11. It is evaluated on each access, so a
// change of either takes effect at once.
bool blitter_on(uint32_t, int32_t) { return Blitter && tos >= 11; }
// As a row condition this lets only word reads through to hdd_GetW; a long or byte read in that
// range falls to the unmapped row.
bool word_size(uint32_t, int32_t s) { return s == MM_WORD; }

uint32_t get_memconfig(uint32_t, int32_t) { return memconfig; }
void put_memconfig(uint32_t, int32_t, uint32_t v) { memconfig = uint8_t(v); }

// Reads give fixed values, 0x7FF at 0xFF8924 and 0 elsewhere in the range, whatever was written
// before.
uint32_t get_ste_sound(uint32_t a, int32_t) { return a == 0xFF8924 ? 0x7FFu : 0u; }
// Other addresses in the range are accepted and dropped without a bus error. So is 0xFF8900 when
// tos is 14: the row answers from 14 on, but this register is kept only from 15.
void put_ste_sound(uint32_t a, int32_t, uint32_t v) {
    if (a == 0xFF8922) memff8922 = uint16_t(v);
    else if (a == 0xFF8924) mem8924 = uint16_t(v);
    else if (a == 0xFF8900 && tos >= 15) memff8900 = uint16_t(v);
}

uint32_t get_hdd(uint32_t a, int32_t) { return hdd_GetW(a); }

uint32_t get_blitter(uint32_t a, int32_t s) {
    // The condition is tested here and not in the table row, so with the blitter off a read raises
    // a bus error even without betterbus. Falling through to get_unmapped would raise it only with
    // betterbus.
    if (blitter_on(a, s)) return chip_get<BLIT_GetL, BLIT_GetW, BLIT_GetB>(a, s);
    std::printf("Bus error @Blitter Get MM = %" PRIx32 "\n", a);
    Exception(2, a);
    return 0;
}
void put_blitter_mirror(uint32_t a, int32_t s, uint32_t v) {
    // The offset moves the mirror onto the real registers: 0xFF7F30 + 0xAD0 = 0xFF8A00, and the
    // last address 0xFF7F6D becomes 0xFF8A3D.
    chip_put<BLIT_PutL, BLIT_PutW, BLIT_PutB>(a + 0xAD0, s, v);
}

// Gives 0 in both cases; betterbus only decides whether the bus error is raised as well.
uint32_t get_unmapped(uint32_t a, int32_t) {
    if (betterbus) {
        std::printf("Bus error @ GET (MMU) = %" PRIx32 "\n", a);
        Exception(2, a);
    }
    return 0;
}
void put_unmapped(uint32_t a, int32_t, uint32_t) {
    // Writes below 0xFF0000 that reach the decoder are dropped silently even with betterbus.
    if (a >= 0xFF0000 && betterbus) {
        std::printf("Bus Error @ PUT (MMU) = %" PRIx32 " \n", a);
        Exception(2, a);
    }
}

constexpr read_row read_map[] = {
    {0xFFFA31, 0xFFFA3F, nullptr, ones, "ones"},
    {0xFFFA00, 0xFFFAFF, nullptr, chip_get<MFP_GetL, MFP_GetW, MFP_GetB>, "MFP"},
    {0xFF8200, 0xFF82FF, nullptr, chip_get<SHIFTER_GetL, SHIFTER_GetW, SHIFTER_GetB>, "Shifter"},
    {0xFF8600, 0xFF86FF, nullptr, chip_get<DMA_GetL, DMA_GetW, DMA_GetB>, "DMA"},
    {0xFF8800, 0xFF88FF, nullptr, chip_get<PSG_GetL, PSG_GetW, PSG_GetB>, "PSG"},
    {0xFFFC00, 0xFFFC03, nullptr, chip_get<ACIA_GetL, ACIA_GetW, ACIA_GetB>, "ACIA"},
    {0xFFFC04, 0xFFFC20, nullptr, chip_get<midi_GetL, midi_GetW, midi_GetB>, "MIDI"},
    {0xFFF700, 0xFFF7FF, word_size, get_hdd, "hdd"},
    {0xFF8001, 0xFF8001, nullptr, get_memconfig, "memconfig"},
    {0xFF8A00, 0xFF8A3D, nullptr, get_blitter, "Blitter"},
    {0xFFFC21, 0xFFFDFF, nullptr, chip_get<rtc_GetL, rtc_GetW, rtc_GetB>, "RTC"},
    {0xFF8E0D, 0xFF8E0F, ste, zero, "STE"},
    {0xFF8900, 0xFF8924, ste, get_ste_sound, "STE"},
    {0xFF9200, 0xFF9222, ste, zero, "STE"},
    {0xFF8C81, 0xFF8C87, ste, zero, "STE"},
    {0xF00000, 0xF00039, ste, zero, "STE"},
    {0x000000, 0xFFFFFF, nullptr, get_unmapped, "unmapped"}, // unmapped: must stay last
};

// Differs from the read table on purpose-built points: hdd takes writes of every size, the blitter
// mirror exists for writes only, and with the blitter off both blitter rows fall through to
// put_unmapped.
constexpr write_row write_map[] = {
    {0xFFFA31, 0xFFFA3F, nullptr, ignore, "ignored"},
    {0xFFFA00, 0xFFFAFF, nullptr, chip_put<MFP_PutL, MFP_PutW, MFP_PutB>, "MFP"},
    {0xFF8200, 0xFF82FF, nullptr, chip_put<SHIFTER_PutL, SHIFTER_PutW, SHIFTER_PutB>, "Shifter"},
    {0xFF8600, 0xFF86FF, nullptr, chip_put<DMA_PutL, DMA_PutW, DMA_PutB>, "DMA"},
    {0xFF8800, 0xFF88FF, nullptr, chip_put<PSG_PutL, PSG_PutW, PSG_PutB>, "PSG"},
    {0xFFFC00, 0xFFFC03, nullptr, chip_put<ACIA_PutL, ACIA_PutW, ACIA_PutB>, "ACIA"},
    {0xFFFC04, 0xFFFC20, nullptr, chip_put<midi_PutL, midi_PutW, midi_PutB>, "MIDI"},
    {0xFF8001, 0xFF8001, nullptr, put_memconfig, "memconfig"},
    {0xFF9200, 0xFF9222, ste, ignore, "STE"},
    {0xFF8900, 0xFF8924, ste, put_ste_sound, "STE"},
    {0xFF8E0D, 0xFF8E0F, ste, ignore, "STE"},
    {0xFF8C81, 0xFF8C87, ste, ignore, "STE"},
    {0xFFF700, 0xFFF7FF, nullptr, chip_put<hdd_PutL, hdd_PutW, hdd_PutB>, "hdd"},
    {0xFF8A00, 0xFF8A3D, blitter_on, chip_put<BLIT_PutL, BLIT_PutW, BLIT_PutB>, "Blitter"},
    {0xFF7F30, 0xFF7F6D, blitter_on, put_blitter_mirror, "Blitter"},
    {0xFFFC21, 0xFFFDFF, nullptr, chip_put<rtc_PutL, rtc_PutW, rtc_PutB>, "RTC"},
    {0x000000, 0xFFFFFF, nullptr, put_unmapped, "unmapped"}, // unmapped: must stay last
};

// Every range lies in the 24-bit space, and only the final row catches everything.
template <typename Row, size_t N> constexpr bool well_formed(const Row (&rows)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (rows[i].lo > rows[i].hi || rows[i].hi > 0xFFFFFF) return false;
        bool catch_all = rows[i].lo == 0 && rows[i].hi == 0xFFFFFF && rows[i].when == nullptr;
        // One comparison covers both mistakes: an early catch-all would hide the rows after it,
        // and a last row that is not one would leave addresses unanswered.
        if (catch_all != (i == N - 1)) return false;
    }
    return true;
}
static_assert(well_formed(read_map), "read map: bad range or misplaced unmapped row");
static_assert(well_formed(write_map), "write map: bad range or misplaced unmapped row");
// The all-ones window must shadow the MFP range, so it has to come first.
static_assert(read_map[0].lo == 0xFFFA31 && read_map[1].lo == 0xFFFA00);
static_assert(write_map[0].lo == 0xFFFA31 && write_map[1].lo == 0xFFFA00);

// First row that answers; the unmapped row guarantees one.
template <typename Row, size_t N> const Row& find_row(const Row (&rows)[N], uint32_t a, int32_t size) {
    for (const Row& r : rows)
        if (a >= r.lo && a <= r.hi && (!r.when || r.when(a, size))) return r;
    // Not reached while well_formed holds, since the last row matches any 24-bit address.
    return rows[N - 1];
}

// Applies to writes only. In user mode with betterbus, a write from 0x400000 up is refused before
// the table is searched, so no chip sees it.
bool user_write_refused(uint32_t a) { return !regs.supervisor && a >= 0x400000 && betterbus; }

} // namespace

uint32_t Get_MM(uint32_t addr, int32_t size) {
    if (blit) return 0;
    uint32_t a = addr & 0xFFFFFF;
    uint32_t v = find_row(read_map, a, size).get(a, size);
    // Cuts the result to the access size, so a row function may return more bits than were asked
    // for.
    return size == MM_LONG ? v : size == MM_WORD ? (v & 0xFFFF) : (v & 0xFF);
}

void Put_MM(uint32_t addr, int32_t size, uint32_t value) {
    if (blit) return;
    uint32_t a = addr & 0xFFFFFF;
    if (user_write_refused(a)) {
        std::printf("Bus error @ PUT (MMU) = %" PRIx32 "\n", a);
        Exception(2, a);
        // The refused write ends here, unlike a low RAM write, which is still stored after its
        // exception.
        return;
    }
    // Row functions receive only the bits of the access: a byte write of 0x1234 arrives as 0x34.
    uint32_t v = size == MM_LONG ? value : size == MM_WORD ? (value & 0xFFFF) : (value & 0xFF);
    find_row(write_map, a, size).put(a, size, v);
}

// Tests blit, the user-mode refusal and the rows in the same order as Get_MM and Put_MM but
// performs no access. A change to that order there must be made here too.
const char* mm_route(uint32_t addr, int32_t size, bool write) {
    uint32_t a = addr & 0xFFFFFF;
    if (blit) return "blit";
    if (!write) return find_row(read_map, a, size).name;
    if (user_write_refused(a)) return "user";
    return find_row(write_map, a, size).name;
}

int32_t freeze_mmu(std::FILE* f) {
    block_writer w{f};
    w.u8(memconfig);
    // 0xFF8924 is stored before 0xFF8922; unfreeze_mmu reads in this same order, so the two must
    // change together.
    w.u16(mem8924);
    w.u16(memff8922);
    w.u16(memff8900);
    return w.status;
}

int32_t unfreeze_mmu(std::FILE* f) {
    block_reader r{f};
    uint8_t mc = r.u8();
    uint16_t m24 = r.u16(), m22 = r.u16(), m00 = r.u16();
    // All four values are read into locals first, so a short file leaves the registers as they
    // were.
    if (r.status != 0) return r.status;
    memconfig = mc;
    mem8924 = m24;
    memff8922 = m22;
    memff8900 = m00;
    return 0;
}
