// The memory map over RAM and ROM sizes, bank behaviour, TOS images and the cartridge.
#include <array>

#include "hdd_driver_image.h"
#include "spine_rig.h"
#include "tests/host_fixtures.h"

using namespace spine_test;

namespace {

struct MemTest : machine {};

enum class B { RAM, ROM, CART, IO, VOID };

// Only the low 24 address bits count, and the table has one entry per 64 KB page: 0xFFFC0000
// becomes 0xFC0000, page 0xFC. The bank is told by comparing pointers, and IO is the catch-all for
// a pointer that matches none of the four named banks.
B bank_of(uint32_t addr) {
    const memory_bank* b = mem_banks[(addr & 0xFFFFFF) >> 16];
    if (b == &chipmem_bank) return B::RAM;
    if (b == &tosmem_bank) return B::ROM;
    if (b == &cartmem_bank) return B::CART;
    if (b == &VoidMem_bank) return B::VOID;
    return B::IO;
}

TEST_F(MemTest, MapOverRamAndRomSizes) {
    struct map_case {
        uint32_t ram;
        uint8_t major, minor;
        uint32_t addr;
        B bank;
    };
    // Most rows come in pairs on either side of a border, such as the last RAM byte and the first
    // byte after it. With 0xE00000 bytes of RAM the two meet directly: 0xDFFFFF is RAM and
    // 0xE00000 is already the ROM of TOS 2.06. The rows for 0x1FA0000 and 0xFFFC0000 have bits set
    // above the 24th, which must fold away.
    static constexpr std::array cases = {
        map_case{0x80000, 1, 4, 0x07FFFF, B::RAM},    map_case{0x80000, 1, 4, 0x080000, B::VOID},
        map_case{0x80000, 1, 4, 0x3FFFFF, B::VOID},   map_case{0x80000, 1, 4, 0x400000, B::IO},
        map_case{0x100000, 1, 4, 0x0FFFFF, B::RAM},   map_case{0x100000, 1, 4, 0x100000, B::VOID},
        map_case{0x200000, 1, 4, 0x1FFFFF, B::RAM},   map_case{0x200000, 1, 4, 0x200000, B::VOID},
        map_case{0x400000, 1, 4, 0x3FFFFF, B::RAM},   map_case{0x400000, 1, 4, 0x400000, B::IO},
        map_case{0xE00000, 1, 4, 0xDFFFFF, B::RAM},   map_case{0xE00000, 2, 6, 0xE00000, B::ROM},
        map_case{0x100000, 1, 4, 0xFC0000, B::ROM},   map_case{0x100000, 1, 4, 0xFEFFFF, B::ROM},
        map_case{0x100000, 1, 4, 0xE00000, B::IO},    map_case{0x100000, 2, 6, 0xE3FFFF, B::ROM},
        map_case{0x100000, 2, 6, 0xE40000, B::IO},    map_case{0x100000, 2, 6, 0xFC0000, B::IO},
        map_case{0x100000, 1, 4, 0xFA0000, B::CART},  map_case{0x100000, 1, 4, 0xFBFFFF, B::CART},
        map_case{0x100000, 1, 4, 0xFF8000, B::IO},    map_case{0x100000, 1, 4, 0x1FA0000, B::CART},
        map_case{0x100000, 1, 4, 0xFFFC0000, B::ROM},
    };
    for (const auto& c : cases) {
        build(c.ram, c.major, c.minor);
        EXPECT_EQ(bank_of(c.addr), c.bank) << std::hex << c.ram << " " << int(c.major) << " " << c.addr;
        // The bank table is indexed by the upper 16 bits of a 32-bit address, so the 16 MB map
        // repeats every 256 entries. Adding 0x4200 goes 0x42 images up: page 0xFC is compared with
        // entry 0x42FC.
        EXPECT_EQ(mem_banks[((c.addr & 0xFFFFFF) >> 16) + 0x4200], mem_banks[(c.addr & 0xFFFFFF) >> 16])
            << "all 256 images agree";
    }
}

TEST_F(MemTest, BigEndianAccessAtAnyAlignment) {
    build();
    // Stores 0x11, 0x22 up to 0x88 from the odd address 0x1001 on. Each value differs, so the long
    // at 0x1001 and the word at 0x1003 show both the byte order and the exact start of the read.
    for (uint32_t i = 0; i < 8; ++i) put_byte(0x1001 + i, 0x11 * (i + 1));
    EXPECT_EQ(get_long(0x1001), 0x11223344u);
    EXPECT_EQ(get_word(0x1003), 0x3344u);
    put_long(0x2003, 0xA1B2C3D4);
    EXPECT_EQ(get_byte(0x2003), 0xA1u);
    EXPECT_EQ(get_byte(0x2006), 0xD4u);
    // The last bytes of each buffer: word and long reads stay inside the allocation.
    EXPECT_EQ(get_word(0x0FFFFF) >> 8, 0u);
    // With the 192 KB ROM at 0xFC0000, 0xFEFFFF is its last byte, and the other three bytes of
    // this long come from past the end. The shift drops them, so only the byte that belongs to the
    // ROM is compared.
    EXPECT_EQ(get_long(0xFEFFFF) >> 24, 0u);
    put_byte(0xFBFFFF, 0x12);
    EXPECT_EQ(get_long(0xFBFFFF) >> 24, 0x12u);
    // Code running off the end of a buffer meets ILLEGAL opcodes in the guard tail.
    for (uint32_t end : {0x100000u, 0xFF0000u, 0xFC0000u}) {
        // The pointer is taken for the last word inside the buffer and then moved on by 2. Asking
        // for `end` itself would go through the next page's bank, which does not know this buffer.
        const uint8_t* tail = get_real_address(end - 2) + 2;
        EXPECT_EQ(do_get_mem_word(tail), 0x4AFCu) << std::hex << end;
        // The last word of the guard is checked as well as the first, so a tail filled only in
        // part is noticed.
        EXPECT_EQ(do_get_mem_word(tail + MEM_GUARD - 2), 0x4AFCu) << std::hex << end;
    }
}

TEST_F(MemTest, EmptyPagesReadZeroAndDropWrites) {
    build(0x80000);
    put_long(0x080000, 0xFFFFFFFF);
    EXPECT_EQ(get_long(0x080000), 0u);
    // Page 0x08 is 0x080000 >> 16, the first one above 512 KB of RAM. There is no host memory
    // behind it, so xlate has no pointer to give, and callers have to expect null from such pages.
    EXPECT_EQ(mem_banks[0x08]->xlate(0x080000), nullptr);
}

TEST_F(MemTest, LowRamWritesAndRomWritesRaiseBusErrors) {
    struct write_case {
        uint32_t addr;
        int32_t better;
        // The exact console text. An empty string also stands for "no bus error", and the checks
        // on the flag and on the exception frame depend on that.
        const char* line;
        bool stored;
    };
    // Being stored and raising the error are separate matters. With betterbus at 1 the write to
    // address 4 raises the error and still lands in RAM, while address 5 goes through quietly.
    // With betterbus at 0 address 0 is quiet too, but the ROM write raises the error even so and
    // leaves the ROM word unchanged.
    static constexpr std::array cases = {
        write_case{4, 1, "word put bus error 4 \n", true},
        write_case{5, 1, "", true},
        write_case{0, 0, "", true},
        write_case{0xFC0002, 0, "Bus error @ Word Put Tos = fc0002\n", false},
    };
    for (const auto& c : cases) {
        build();
        // Address 8 holds the 68000's bus error vector. The handler address 0x3000 has to be there
        // before the write under test, because the program counter is compared with it afterwards.
        chipmem_lput2(8, 0x3000);
        betterbus = c.better;
        const uint32_t before = get_word(c.addr);
        testing::internal::CaptureStdout();
        put_word(c.addr, 0xBEEF);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << std::hex << c.addr;
        EXPECT_EQ(get_word(c.addr), c.stored ? 0xBEEFu : before);
        EXPECT_EQ((regs.special_flags & SPCFLAG_BUSERR) != 0, *c.line != 0);
        if (*c.line) {
            // The exception is taken inside put_word(): on return the program counter already
            // points at the handler and the frame is on the stack.
            EXPECT_EQ(m68k_getpc(), 0x3000u);
            // registers[15] is A7, the stack pointer. The 68000's bus error frame starts with a
            // status word, so the long with the access address begins 2 bytes above it.
            EXPECT_EQ(get_long(regs.registers[15] + 2), c.addr) << "the frame's access address";
        }
    }
}

TEST_F(MemTest, VideoWatchCoversBothEnds) {
    build();
    video_base = 0x10000;
    videosize = 32000;
    struct watch_case {
        uint32_t addr;
        int32_t set;
    };
    // Both ends of the range are inclusive. For a base of 0x10000 and a size of 32000 the address
    // 0x17D00, one past the last screen byte, still sets the flag, and 0x17D01 does not.
    static constexpr std::array cases = {watch_case{0xFFFF, 0}, watch_case{0x10000, 1},
                                         watch_case{0x10000 + 32000, 1}, watch_case{0x10000 + 32001, 0}};
    for (const auto& c : cases) {
        // Cleared before each write, so that a flag raised by the row before cannot pass for this
        // one.
        updatevideo = 0;
        put_byte(c.addr, 1);
        EXPECT_EQ(updatevideo, c.set) << std::hex << c.addr;
    }
}

// Every access size, both screen sizes: only the first byte's address is tested, and the stored
// value is the same whether the write was watched or not.
TEST_F(MemTest, VideoWatchOfEverySizeAndTheLargeScreen) {
    build();
    video_base = 0x20000;
    struct watch_case {
        int32_t size;
        int bytes;
        uint32_t addr;
        int32_t set;
    };
    // The long at 0x20000 - 1 reaches three bytes into the screen and still leaves the flag at 0,
    // because its first byte lies below the base. The word at 0x20000 + 32000 sets it, as the end
    // is inclusive. Offset 64000 lies inside a 128000-byte screen but outside the 32000 bytes set
    // for that row.
    static constexpr std::array cases = {
        watch_case{128000, 1, 0x20000 + 128000, 1}, watch_case{128000, 4, 0x20000 + 128001, 0},
        watch_case{32000, 4, 0x20000 - 1, 0},       watch_case{32000, 2, 0x20000 + 32000, 1},
        watch_case{32000, 4, 0x20000 + 32001, 0},   watch_case{32000, 2, 0x20000 + 64000, 0},
    };
    for (const auto& c : cases) {
        videosize = c.size;
        updatevideo = 0;
        if (c.bytes == 1) put_byte(c.addr, 0x5A);
        else if (c.bytes == 2) put_word(c.addr, 0x5AA5);
        else put_long(c.addr, 0x5AA5C33Cu);
        EXPECT_EQ(updatevideo, c.set) << std::hex << c.addr;
        const uint32_t want = c.bytes == 1 ? 0x5Au : c.bytes == 2 ? 0x5AA5u : 0x5AA5C33Cu;
        // The value is read back at the width it was written with, so a watched write that stored
        // too few bytes would show up.
        EXPECT_EQ(c.bytes == 1 ? get_byte(c.addr) : c.bytes == 2 ? get_word(c.addr) : get_long(c.addr), want);
    }
    videosize = 32000;
}

TEST_F(MemTest, TosHeaderTable) {
    struct tos_case {
        uint8_t major, minor;
        bool emu;
        size_t file_size;
        int32_t loaded, tos_no, emutos_flag;
        uint32_t start, size;
    };
    // The number kept in `tos` is the major digit followed by one minor digit: 1.4 gives 14, and
    // minor 0x62 gives 16 with the ROM at 0xE00000. Rows with `loaded` at 0 do not describe the
    // refused file: their 26, 0xE00000 and 0x40000 are the state of the TOS 2.06 loaded
    // beforehand, which must survive.
    static constexpr std::array cases = {
        tos_case{1, 4, false, 0x30000, 1, 14, 0, 0xFC0000, 0x30000},
        tos_case{1, 0, false, 0x30000, 1, 10, 0, 0xFC0000, 0x30000},
        tos_case{1, 0x62, false, 0x40000, 1, 16, 0, 0xE00000, 0x40000},
        tos_case{2, 5, false, 0x40000, 1, 25, 0, 0xE00000, 0x40000},
        tos_case{2, 6, false, 0x40000, 1, 26, 0, 0xE00000, 0x40000},
        tos_case{1, 2, true, 0x30000, 1, 12, 1, 0xFC0000, 0x30000},
        tos_case{0, 10, false, 0x30000, 1, 0, 0, 0xFC0000, 0x30000}, // passes, names no TOS
        tos_case{1, 0x62, false, 0x30000, 1, 16, 0, 0xE00000, 0x40000}, // 192 KB file, 256 KB place
        tos_case{1, 4, false, 0x40000, 1, 14, 0, 0xFC0000, 0x30000}, // 256 KB file, 192 KB place
        tos_case{1, 4, false, 0x1000, 0, 26, 0, 0xE00000, 0x40000}, // sizes other than 192/256 KB:
        tos_case{2, 6, false, 48, 0, 26, 0, 0xE00000, 0x40000}, // refused
        tos_case{1, 4, false, 0x30001, 0, 26, 0, 0xE00000, 0x40000},
        tos_case{1, 6, false, 0x30000, 0, 26, 0, 0xE00000, 0x40000}, // value 16: refused
        tos_case{3, 6, false, 0x30000, 0, 26, 0, 0xE00000, 0x40000}, // value 36: refused
        tos_case{1, 4, false, 40, 0, 26, 0, 0xE00000, 0x40000}, // header under 48 bytes
    };
    for (const auto& c : cases) {
        build(0x100000, 2, 6); // every case starts from a loaded TOS 2.06
        // Kept to compare the pointer itself: a refused image must not even swap the buffer for an
        // equal copy.
        const uint8_t* old_rom = tosmemory;
        const auto f = dir.path / "case.img";
        write_file(f, make_rom(c.major, c.minor, c.file_size, c.emu));
        EXPECT_EQ(load_tosstart(f.string()), c.loaded) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(tos, c.tos_no) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(emutos, c.emutos_flag);
        EXPECT_EQ(tosmem_start, c.start);
        EXPECT_EQ(tosmem_size, c.size);
        EXPECT_EQ(bank_of(c.start), B::ROM);
        if (!c.loaded) {
            EXPECT_EQ(tosmemory, old_rom) << "a refused image keeps the old ROM";
            // The word at offset 2 of a TOS image is its version, so 0x0206 shows that the old
            // ROM's contents are still readable through the map.
            EXPECT_EQ(get_word(0xE00002), 0x0206u);
        } else {
            EXPECT_EQ(tospath, fs::absolute(f).string());
            // Each row begins with a ROM at 0xE00000. When a 1.x image then loads at 0xFC0000, the
            // old pages have to be unmapped, or two ROMs would answer at once.
            EXPECT_EQ(bank_of(c.start == 0xE00000 ? 0xFC0000 : 0xE00000), B::IO)
                << "pages of the other ROM place go back to the I/O bank";
        }
    }
    // The last row of the table was refused, so TOS 2.06 is still loaded here, and a missing file
    // must leave its number 26 alone.
    EXPECT_EQ(load_tosstart((dir.path / "missing.img").string()), 0);
    EXPECT_EQ(tos, 26);
}

// Refusals say why on the console (and in tos_refusal for the alerts); a FIFO never blocks.
TEST_F(MemTest, TosRefusalsSayWhy) {
    build(0x100000, 2, 6);
    fs::create_directory(dir.path / "folder.img");
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
    // The loader has to find out the file type first.
    ASSERT_TRUE(host_test::make_fifo(dir.path / "fifo.img"));
    write_file(dir.path / "short.img", make_rom(2, 6, 48));
    // This image has a valid size of 0x40000 bytes, so it passes the size check and is refused for
    // its version 3.6 alone.
    write_file(dir.path / "bad.img", make_rom(3, 6, 0x40000));
    struct refusal_case {
        const char* name;
        const char* why;
    };
    static constexpr std::array cases = {
        refusal_case{"missing.img", "No such file or directory"},
        refusal_case{"folder.img", "it is not a regular file"},
        refusal_case{"fifo.img", "it is not a regular file"},
        refusal_case{"short.img", "a TOS image holds 196608 or 262144 bytes, this file 48"},
        refusal_case{"bad.img", "its header names no known TOS version"},
    };
    for (const auto& c : cases) {
        const std::string path = (dir.path / c.name).string();
        testing::internal::CaptureStdout();
        EXPECT_EQ(load_tosstart(path), 0) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "TOS image not loaded: " + path + ": " + c.why + "\n");
        // tos_refusal holds the bare reason, without the path and the prefix of the console line.
        EXPECT_EQ(tos_refusal, c.why);
        EXPECT_EQ(tos, 26);
    }
}

// A remembered TOS path that can no longer be used gives way to "tos.img" in the application folder.
TEST_F(MemTest, StaleRememberedTosFallsBackToTheApplicationFolder) {
    struct stale_case {
        const char* what;
        std::vector<uint8_t> content; // empty: the remembered file is gone
    };
    const std::array cases = {
        stale_case{"gone", {}},
        stale_case{"too short", make_rom(1, 4, 100)},
        stale_case{"not a TOS image", make_rom(7, 7, 0x30000)},
    };
    for (const auto& c : cases) {
        build(0x100000, 1, 4); // "tos.img" in the application folder: TOS 1.4
        const fs::path remembered = dir.path / "old" / "rom.img";
        fs::create_directories(remembered.parent_path());
        // Starts each case without the file, so that empty content really means a missing one.
        fs::remove(remembered);
        if (!c.content.empty()) write_file(remembered, c.content);
        // Set after build(), so that tos_search() finds the stale path and not the one left by
        // start-up.
        tospath = remembered.string();
        testing::internal::CaptureStdout();
        tos_search();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(tos, 14) << c.what;
        EXPECT_EQ(tospath, (dir.path / "tos.img").string()) << c.what;
        EXPECT_NE(out.find("The remembered TOS image " + remembered.string() + " could not be used; trying " +
                           (dir.path / "tos.img").string()),
                  std::string::npos)
            << c.what << ": " << out;
    }
}

TEST_F(MemTest, CartridgeImages) {
    // `result` is what load_cartstart() returns and `config` the cartconfig it leaves: 1 for the
    // hard disk driver, 2 for another cartridge. They vary independently: without a file the
    // result is 0, yet the built-in driver is loaded and cartconfig becomes 1.
    struct cart_case {
        size_t size;
        bool driver;
        int32_t result, config;
        const char* line;
    };
    static constexpr std::array cases = {
        cart_case{0, false, 0, 1, "HDD.SYS driver found and loaded at 0xfa0000\n"}, // no file: built-in driver
        cart_case{1, false, 1, 2, "Cartridge found and loaded at 0xfa0000\n"},
        cart_case{0x30000, false, 1, 2, "Cartridge found and loaded at 0xfa0000\n"},
        cart_case{100, true, 1, 1, "HDD.SYS driver found and loaded at 0xfa0000\n"},
    };
    for (const auto& c : cases) {
        build();
        cartconfig = 0;
        const auto f = dir.path / "cart.img";
        fs::remove(f);
        std::vector<uint8_t> img(c.size);
        // Each byte is its offset plus 1, modulo 256, so a byte read back later tells which offset
        // of the file it came from.
        for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i + 1);
        uint32_t sum = 0;
        // The driver is recognised by the sum of its bytes. Only the part that fits the cartridge
        // area is added up; for the 100-byte image this is 1 + 2 + ... + 100 = 5050.
        for (size_t i = 0; i < img.size() && i < CART_SIZE; ++i) sum += img[i];
        // Entering the image's own sum makes the loader take it for the driver. 0xFFFFFFFF cannot
        // match: even 128 KB of 0xFF bytes add up to just 33423360.
        hdd_driver_sums[0] = c.driver ? sum : 0xFFFFFFFF;
        if (c.size) write_file(f, img);
        testing::internal::CaptureStdout();
        EXPECT_EQ(load_cartstart(), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(cartconfig, c.config);
        if (c.size == 0) {
            EXPECT_EQ(get_long(0xFA0000), 0xABCDEF42u) << "the built-in driver's cartridge header";
            // The area behind the built-in driver reads 0xFF, like an empty cartridge port.
            EXPECT_EQ(get_long(0xFA0000 + sizeof hdd_driver_image), 0xFFFFFFFFu);
        }
        if (c.size >= 0x20000) {
            // The last byte of the area comes from file offset 0x1FFFF, which holds 0x20000 cut to
            // eight bits, so 0 is expected.
            EXPECT_EQ(get_byte(0xFBFFFF), uint8_t(0x20000)) << "first 128 KB only";
        }
        if (c.driver) {
            EXPECT_EQ(get_byte(0xFA0000), 29u) << "the driver's bytes from offset 28 move to the start";
            // Offset 39 holds 68, which stood at file offset 67, while offset 40 still holds its
            // own 41. So exactly 40 bytes move, from offsets 28 to 67 down to 0 to 39, and the
            // rest stays in place.
            EXPECT_EQ(get_byte(0xFA0027), 68u);
            EXPECT_EQ(get_byte(0xFA0028), 41u);
            // 0x64 is offset 100, the first byte after the file's contents.
            EXPECT_EQ(get_byte(0xFA0064), 0xFFu);
        }
    }
    // The table of sums outlives this test, so the entry is left at a value no image can match.
    hdd_driver_sums[0] = 0xFFFFFFFF;
}

// A "cart.img" that cannot be read is not loaded: the area stays 0xFF and cartconfig as it was.
TEST_F(MemTest, UnreadableCartridgeIsNotLoaded) {
    const auto f = dir.path / "cart.img";
    struct cart_case {
        const char* what;
        bool fifo;
    };
    static constexpr std::array cases = {cart_case{"a folder", false}, cart_case{"a FIFO", true}};
    for (const auto& c : cases) {
        build();
        cartconfig = 0;
        // remove_all() takes away either kind of leftover, the folder or the FIFO, before the next
        // case creates its own.
        fs::remove_all(f);
        if (c.fifo) {
            ASSERT_TRUE(host_test::make_fifo(f));
        } else {
            fs::create_directory(f);
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(load_cartstart(), 0) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Cartridge not loaded: " + f.string() + ": it is not a regular file\n");
        EXPECT_EQ(cartconfig, 0) << c.what;
        EXPECT_EQ(get_long(0xFA0000), 0xFFFFFFFFu) << c.what;
    }
    fs::remove_all(f);
}

// An empty file is not the same as no file: it counts as a cartridge, with result 1 and cartconfig
// 2, and the built-in driver does not step in. With no bytes to copy, the area keeps its 0xFF
// fill.
TEST_F(MemTest, EmptyCartridgeFile) {
    build();
    cartconfig = 0;
    write_file(dir.path / "cart.img", {});
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_cartstart(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cartridge found and loaded at 0xfa0000\n");
    EXPECT_EQ(cartconfig, 2);
    EXPECT_EQ(get_long(0xFA0000), 0xFFFFFFFFu);
}

TEST_F(MemTest, FrozenInfoAndMemoryBlocks) {
    build();
    put_long(0x1234, 0xCAFEF00D);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(freeze_info(f), 0);
    EXPECT_EQ(freeze_memory(f), 0);
    // 16 bytes of info block, 12 bytes ahead of the memory data, then RAM and the cartridge area.
    // For 1 MB of RAM that makes 28 + 1048576 + 131072 = 1179676 bytes.
    EXPECT_EQ(std::ftell(f), long(16 + 12 + chipmem_size + CART_SIZE));
    put_long(0x1234, 0);
    std::rewind(f);
    // The blocks are read from the current file position, so the info block has to come first, in
    // the order of writing.
    EXPECT_EQ(unfreeze_info(f), 0);
    EXPECT_EQ(unfreeze_memory(f), 0);
    EXPECT_EQ(get_long(0x1234), 0xCAFEF00Du);

    // A short memory block changes nothing; a different RAM size is refused by the info block.
    put_long(0x1234, 0x11111111);
    std::rewind(f);
    // The cut at 4124 bytes leaves the info block whole and 0x1000 bytes of memory data, so the
    // first call still succeeds and the second runs out of data.
    std::fseek(f, 16 + 12 + 0x1000, SEEK_SET);
    const long cut = std::ftell(f);
    ASSERT_EQ(ftruncate(fileno(f), cut), 0);
    std::rewind(f);
    EXPECT_EQ(unfreeze_info(f), 0);
    EXPECT_NE(unfreeze_memory(f), 0);
    EXPECT_EQ(get_long(0x1234), 0x11111111u);
    std::rewind(f);
    // Changing the variable alone is enough to make the running machine disagree with the size
    // saved in the info block.
    chipmem_size = 0x80000;
    EXPECT_NE(unfreeze_info(f), 0);
    std::fclose(f);
}

} // namespace
