// The floppy controller through its DMA registers: sector reads and writes, the completion
// timeline, type I commands, transfer bounds, write protection, the boot-sector confirmation,
// packed images written back, and the frozen-state block.
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/interrupts.h"
#include "tests/floppy_fixtures.h"
#include "tests/host_fixtures.h"

using namespace floppy_test;

namespace {

struct Fdc : floppy_machine {
    fs::path image; // drive A: dd_image()

    void SetUp() override {
        floppy_machine::SetUp();
        image = put("a.st", dd_image());
        ASSERT_EQ(insert('A', image), 1);
    }
    void at(int32_t cylinder, int side) {
        disk[0].cylinder = cylinder;
        fdc_track = cylinder;
        snd_porta = 0x04 | (side ? 0 : 1);
    }
    uint32_t ram_sector(uint32_t addr) { return sector_number(chipmemory + addr); }
    uint32_t dma_status() { return DMA_GetW(0xFF8606); }
};

TEST_F(Fdc, ReadsSectorsIntoRam) {
    // Cylinder 1 reached by a seek, side 1, sectors 1-9: image offset 13824 (sectors 27-35).
    put_reg(0x86, 1);
    put_reg(0x80, 0x10);
    ASSERT_EQ(disk[0].cylinder, 1);
    ASSERT_EQ(fdc_track, 1);
    snd_porta = 0x04; // drive A, side 1
    sector_command(0x90, 1, 9, 0x10000);
    for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(ram_sector(0x10000 + i * 512), 27 + i);
    EXPECT_EQ(dma_address(), 0x10000u + 4608);
    EXPECT_EQ(dma_scr, 0);
    EXPECT_EQ(dma_status(), 1u);
    EXPECT_EQ(status(), 0x80u);

    // A count of 0 moves nothing and leaves the address.
    sector_command(0x80, 1, 0, 0x20000);
    EXPECT_EQ(dma_address(), 0x20000u);
    EXPECT_EQ(status(), 0x80u);
}

TEST_F(Fdc, EmptyDriveNeverReadsStandardInput) {
    // Standard input redirected from a file of 0x55 bytes, as a user's shell may leave it.
    const fs::path input = put("stdin.bin", bytes(737280, 0x55));
    const int saved = dup(0);
    const int in = open(input.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    ASSERT_EQ(dup2(in, 0), 0);
    close(in);
    struct empty_case {
        const char* what;
        bool refused_insert;
    };
    static constexpr std::array cases = {empty_case{"after an eject", false},
                                         empty_case{"after a refused insertion", true}};
    for (const auto& c : cases) {
        rem_drive('A');
        if (c.refused_insert) {
            EXPECT_EQ(insert('A', put("short.st", bytes(1000, 0))), 0);
        }
        disk[0] = {0, 2, 80, 9, 512}; // the last disk's geometry may stay behind
        at(0, 0);
        std::fill(chipmemory + 0x10000, chipmemory + 0x10400, 0xAA);
        sector_command(0x80, 1, 2, 0x10000);
        EXPECT_EQ(fdc_status & 0x10, 0x10) << c.what << ": record not found";
        EXPECT_EQ(dma_status(), 0u) << c.what;
        EXPECT_EQ(chipmemory[0x10000], 0xAA) << c.what;
        EXPECT_EQ(chipmemory[0x103FF], 0xAA) << c.what;
        EXPECT_EQ(drive_fd[0], -1) << c.what;
    }
    dup2(saved, 0);
    close(saved);
}

TEST_F(Fdc, LongTransfersMoveInPieces) {
    // 255 sectors from the image's start: more than the transfer buffer holds.
    at(0, 0);
    sector_command(0x90, 1, 255, 0x1000);
    ASSERT_EQ(status(), 0x80u);
    for (uint32_t k = 1; k < 255; k++) // track 10 (sectors 180-197) is blank
        ASSERT_EQ(ram_sector(0x1000 + k * 512), k >= 180 && k < 198 ? 0 : k);
    EXPECT_EQ(dma_address(), 0x1000u + 255 * 512);

    // And back: 255 sectors written from RAM at cylinder 20 land in order.
    for (uint32_t k = 0; k < 255; k++) fill_sector(chipmemory + 0x1000 + k * 512, 1000 + k);
    at(20, 0);
    sector_command(0xA0, 1, 255, 0x1000);
    ASSERT_EQ(status(), 0x80u);
    const bytes img = read_file(image);
    for (uint32_t k = 0; k < 255; k++) ASSERT_EQ(sector_number(img.data() + (360 + k) * 512), 1000 + k);
}

struct timeline_case {
    int32_t slow;
    uint32_t status_now;
    bool line_low_now, pending_now, armed;
};
TEST_F(Fdc, CompletionTimeline) {
    static constexpr std::array cases = {
        timeline_case{1, 0xA4, false, false, true}, // motor on, line high, event 2000 cycles later
        timeline_case{0, 0x25, true, true, false}, // busy left set, interrupt at once
    };
    for (const auto& c : cases) {
        slowfdc = c.slow;
        mfp.gpip = 0xFF;
        mfp.iprb = 0;
        mfp.ierb = 0x80;
        regs.special_flags = 0;
        cycles = 159000;
        pending_event = EVENT_NEVER;
        at(3, 0);
        put_reg(0x80, 0x00); // restore
        EXPECT_EQ(uint32_t(fdc_status), c.status_now) << c.slow;
        EXPECT_EQ((mfp.gpip & 0x20) == 0, c.line_low_now) << c.slow;
        EXPECT_EQ((mfp.iprb & 0x80) != 0, c.pending_now) << c.slow;
        EXPECT_EQ((regs.special_flags & 0x100) != 0, c.pending_now) << c.slow;
        EXPECT_EQ(pending_event, c.armed ? (159000 + 2000) % 160256 : EVENT_NEVER) << c.slow;
    }
    // The scheduler's delayed completion sets the pending bit and pulls the line low; a status
    // read then releases the line.
    slowfdc = 1;
    mfp.gpip = 0xFF;
    mfp.iprb = 0;
    cycles = 1000;
    lastcycles = 1000;
    put_reg(0x80, 0x00);
    ASSERT_EQ(pending_event, 3000);
    while (cycles < 3000) do_cycles();
    EXPECT_EQ(pending_event, EVENT_NEVER);
    EXPECT_EQ(mfp.iprb & 0x80, 0x80);
    EXPECT_EQ(mfp.gpip & 0x20, 0);
    status();
    EXPECT_EQ(mfp.gpip & 0x20, 0x20);
}

struct type1_case {
    uint32_t cmd;
    int32_t cyl, track, data;
    uint8_t dir;
    int32_t cyl_after, track_after;
    uint32_t status; // without the motor bit
    uint8_t dir_after;
};
TEST_F(Fdc, TypeOneCommands) {
    static constexpr std::array cases = {
        type1_case{0x00, 5, 5, 0, 0, 0, 0, 0x24, 0}, // restore
        type1_case{0x10, 2, 2, 10, 0, 10, 10, 0x20, 0}, // seek
        type1_case{0x14, 0, 0, 80, 0, 0, 80, 0x34, 0}, // seek beyond the tracks: head to 0, verify fails
        type1_case{0x14, 3, 3, 3, 0, 3, 3, 0x20, 0},
        type1_case{0x40, 79, 79, 0, 1, 80, 79, 0x20, 0}, // step in reaches `tracks`...
        type1_case{0x40, 80, 80, 0, 0, 80, 80, 0x20, 0}, // ...and stays there
        type1_case{0x44, 3, 3, 0, 0, 4, 3, 0x30, 0}, // verify sees the track register lag
        type1_case{0x50, 3, 3, 0, 1, 4, 4, 0x20, 0}, // step in with update
        type1_case{0x60, 0, 0, 0, 0, 0, 0, 0x24, 1}, // step out stops at 0
        type1_case{0x70, 3, 3, 0, 0, 2, 2, 0x20, 1}, // step out with update
        type1_case{0x20, 0, 0, 0, 1, -1, 0, 0x20, 1}, // plain step follows the last direction
        type1_case{0x20, 3, 3, 0, 0, 4, 3, 0x20, 0},
        type1_case{0x30, 3, 3, 0, 1, 2, 2, 0x20, 1}, // step with update
    };
    for (const auto& c : cases) {
        disk[0].cylinder = c.cyl;
        fdc_track = c.track;
        fdc_data = c.data;
        dir = c.dir;
        put_reg(0x80, c.cmd);
        EXPECT_EQ(disk[0].cylinder, c.cyl_after) << std::hex << c.cmd;
        EXPECT_EQ(fdc_track, c.track_after) << std::hex << c.cmd;
        EXPECT_EQ(uint32_t(fdc_status), c.status | 0x80) << std::hex << c.cmd;
        EXPECT_EQ(dir, c.dir_after) << std::hex << c.cmd;
    }
    // No drive selected: status reads give 0x4C and commands end as record not found.
    snd_porta = 0x07;
    EXPECT_EQ(status(), 0x4Cu);
    put_reg(0x80, 0x00);
    EXPECT_EQ(fdc_status, 0x90);
    put_reg(0x80, 0x80);
    EXPECT_EQ(fdc_status, 0x90);
}

struct bounds_case {
    const char* what;
    int32_t cylinder;
    int side;
    uint32_t sector, count, addr;
    bool write;
};
TEST_F(Fdc, TransfersOutsideImageOrRamRefused) {
    const fs::path one_sided = put("b.st", numbered_image(368640));
    ASSERT_EQ(insert('B', one_sided), 1);
    ASSERT_EQ(disk[1].sides, 1);
    static constexpr uint32_t END = floppy_machine::RAM;
    static constexpr std::array cases = {
        bounds_case{"sector 0", 2, 0, 0, 1, 0x1000, false},
        bounds_case{"sector 10 of 9", 2, 0, 10, 1, 0x1000, false},
        bounds_case{"sector 10 write", 2, 0, 10, 1, 0x1000, true},
        bounds_case{"past RAM", 2, 0, 1, 2, END - 512, false},
        bounds_case{"past RAM write", 2, 0, 1, 2, END - 512, true},
        bounds_case{"past the image", 79, 1, 9, 2, 0x1000, false},
        bounds_case{"write past the image", 79, 1, 9, 2, 0x1000, true},
        bounds_case{"before the image", -1, 0, 1, 1, 0x1000, false},
        bounds_case{"side 1 of one side", 2, 1, 1, 1, 0x1000, false}, // drive B below
        bounds_case{"side 1 of one side write", 2, 1, 1, 1, 0x1000, true},
    };
    const bytes a_before = read_file(image), b_before = read_file(one_sided);
    for (const auto& c : cases) {
        const bool drive_b = std::string(c.what).find("one side") != std::string::npos;
        const int d = drive_b ? 1 : 0;
        disk[d].cylinder = c.cylinder;
        fdc_track = c.cylinder;
        snd_porta = (drive_b ? 0x02 : 0x04) | (c.side ? 0 : 1);
        std::fill(chipmemory, chipmemory + END, 0xAA);
        for (uint32_t k = 0; k < 2; k++) fill_sector(chipmemory + 0x1000 + k * 512, 7777);
        sector_command(c.write ? 0xA0 : 0x80, c.sector, c.count, c.addr);
        EXPECT_EQ(fdc_status, 0x90) << c.what;
        EXPECT_EQ(dma_status(), 0u) << c.what;
        EXPECT_EQ(dma_address(), c.addr) << c.what;
        EXPECT_EQ(uint32_t(dma_scr), c.count) << c.what;
        EXPECT_EQ(chipmemory[END - 1], 0xAA) << c.what;
        EXPECT_EQ(chipmemory[0x1000 + 600], uint8_t(7777)) << c.what;
    }
    EXPECT_EQ(read_file(image), a_before);
    EXPECT_EQ(read_file(one_sided), b_before);
}

TEST_F(Fdc, WriteProtectionAndBootSector) {
    rem_drive('A');
    WPD = 64;
    ASSERT_EQ(insert('A', image), 1);
    WPD = 0;
    const fs::path b = put("b.st", dd_image());
    ASSERT_EQ(insert('B', b), 1);
    const bytes a_before = read_file(image);
    fill_sector(chipmemory + 0x2000, 4242);

    at(5, 0);
    sector_command(0xA0, 1, 1, 0x2000);
    EXPECT_EQ(status(), 0x80u | 0x40); // write protect, and no record-not-found
    EXPECT_EQ(dma_status(), 1u);
    EXPECT_EQ(read_file(image), a_before);

    // Drive B is not protected; its boot sector asks first, and Cancel keeps it.
    snd_porta = 0x02 | 1;
    disk[1].cylinder = 0;
    fdc_track = 0;
    struct boot_case {
        int answer;
        uint32_t sector, status, written_at;
    };
    static constexpr std::array cases = {
        boot_case{0, 1, 0x90, 0xFFFFFFFF}, // Cancel: nothing written
        boot_case{1, 1, 0x80, 0}, // OK: the boot sector is written
        boot_case{0, 2, 0x80, 1}, // other sectors need no confirmation
    };
    for (const auto& c : cases) {
        plat::set_confirm_answer(c.answer);
        const bytes before = read_file(b);
        ::testing::internal::CaptureStderr();
        sector_command(0xA0, c.sector, 1, 0x2000);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Write a boot sector?") != std::string::npos, c.sector == 1) << c.answer;
        EXPECT_EQ(uint32_t(fdc_status), c.status) << c.answer << "/" << c.sector;
        const bytes after = read_file(b);
        if (c.written_at == 0xFFFFFFFF) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(sector_number(after.data() + c.written_at * 512), 4242u);
        }
    }
}

TEST_F(Fdc, RegisterPorts) {
    // A long write at 0xFF8604 sets the mode first, then writes the register it selects.
    DMA_PutL(0xFF8604, 0x00900004);
    EXPECT_EQ(dma_mode, 0x04);
    EXPECT_EQ(fdc_sector, 0x90);
    EXPECT_EQ(DMA_GetL(0xFF8604), 0x00900000u | uint32_t(dma_sr & 0xFF));
    DMA_PutL(0xFF8606, 0x00920000);
    EXPECT_EQ(dma_mode, 0x92);
    DMA_PutB(0xFF8605, 0x33); // sector count
    EXPECT_EQ(dma_scr, 0x33);
    DMA_PutB(0xFF8607, 0x8A); // hard-disk latch
    DMA_PutW(0xFF8604, 0x1234);
    EXPECT_EQ(dma_car, 0x34);
    set_address(0x123456);
    EXPECT_EQ(DMA_GetB(0xFF8609), 0x12u);
    EXPECT_EQ(DMA_GetB(0xFF860B), 0x34u);
    EXPECT_EQ(DMA_GetB(0xFF860D), 0x56u);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(DMA_GetW(0xFF8600), 0u);
    EXPECT_EQ(DMA_GetL(0xFF8608), 0xFFFFFFu);
    EXPECT_EQ(DMA_GetB(0xFF8604), 0u);
    DMA_PutW(0xFF8605, 1);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "DMA_GetW ff8600\nDMA_GetL ff8608\nDMA_GetB ff8604\nDMA_PutW ff8605\n");

    // Force interrupt 0xD8 raises the interrupt and keeps the line active through status reads
    // until 0xD0.
    slowfdc = 0;
    mfp.ierb = 0x80;
    put_reg(0x80, 0xD8);
    EXPECT_EQ(fdc_int, 1);
    EXPECT_EQ(mfp.iprb & 0x80, 0x80);
    status();
    EXPECT_EQ(mfp.gpip & 0x20, 0);
    put_reg(0x80, 0xD0);
    EXPECT_EQ(fdc_int, 0);
    EXPECT_EQ(fdc_status, 0x01);
    status();
    EXPECT_EQ(mfp.gpip & 0x20, 0x20);
}

TEST_F(Fdc, WritesToPackedImagesSurviveEject) {
    const bytes img = dd_image();
    const fs::path msa = put("game.msa", make_msa(img, 9, 2));
    const fs::path gz = tmp.path / "game.st.gz";
    write_gz(gz, img);
    ASSERT_EQ(insert('B', msa), 1);
    rem_drive('A');
    ASSERT_EQ(insert('A', gz), 1);

    fill_sector(chipmemory + 0x3000, 5151);
    // Drive B (MSA): cylinder 5, side 1, sector 3; drive A (gzip): cylinder 70, side 0, sector 9.
    disk[1].cylinder = 5;
    fdc_track = 5;
    snd_porta = 0x02;
    sector_command(0xA0, 3, 1, 0x3000);
    ASSERT_EQ(status(), 0x80u);
    disk[0].cylinder = 70;
    fdc_track = 70;
    snd_porta = 0x04 | 1;
    sector_command(0xA0, 9, 1, 0x3000);
    ASSERT_EQ(status(), 0x80u);
    EXPECT_EQ(rem_drive('B'), 1);
    EXPECT_EQ(rem_drive('A'), 1);

    const uint32_t msa_sector = (5 * 2 + 1) * 9 + 2, gz_sector = 70 * 18 + 8;
    bytes want_msa = img, want_gz = img;
    fill_sector(want_msa.data() + msa_sector * 512, 5151);
    fill_sector(want_gz.data() + gz_sector * 512, 5151);
    EXPECT_EQ(gunzip(gz), want_gz);
    ASSERT_EQ(insert('B', msa), 1);
    EXPECT_EQ(read_file(fs::path(floppy_work_dir(1)) / "temp2.st"), want_msa);
    rem_drive('B');

    // An MSA image inside gzip is packed both ways again.
    const fs::path mgz = tmp.path / "game.msa.gz";
    write_gz(mgz, make_msa(img, 9, 2));
    ASSERT_EQ(insert('A', mgz), 1);
    disk[0].cylinder = 5;
    fdc_track = 5;
    snd_porta = 0x04;
    sector_command(0xA0, 3, 1, 0x3000);
    ASSERT_EQ(status(), 0x80u);
    EXPECT_EQ(rem_drive('A'), 1);
    ASSERT_EQ(insert('A', mgz), 1);
    EXPECT_EQ(read_file(fs::path(floppy_work_dir(0)) / "temp1.st"), want_msa);
    rem_drive('A');

    // When the original cannot be replaced, the eject says so and keeps the working copy.
    ASSERT_EQ(insert('B', msa), 1);
    snd_porta = 0x02;
    sector_command(0xA0, 3, 1, 0x3000);
    const fs::path kept = floppy_work_dir(1);
    fs::remove(msa);
    fs::create_directory(msa);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rem_drive('B'), 1);
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Could not write the changes back to " + msa.string()), std::string::npos);
    EXPECT_TRUE(fs::exists(kept / "temp2.st"));
    fs::remove_all(kept);
}

// A packed image is written back once the machine leaves the drive alone, not only at eject:
// an abnormal end then loses at most the last moments of writing.
TEST_F(Fdc, PackedImagesAreWrittenBackWhenWritesStop) {
    const bytes img = dd_image();
    const fs::path msa = put("game.msa", make_msa(img, 9, 2));
    const bytes before = read_file(msa);
    ASSERT_EQ(insert('B', msa), 1);
    fill_sector(chipmemory + 0x3000, 4242);
    disk[1].cylinder = 5;
    fdc_track = 5;
    snd_porta = 0x02;
    for (int pass = 0; pass < 2; pass++) {
        sector_command(0xA0, 3, 1, 0x3000);
        ASSERT_EQ(status(), 0x80u);
        for (int f = 1; f < FLOPPY_IDLE_FRAMES; f++) floppy_frame();
        EXPECT_EQ(read_file(msa), before) << "still writing: the original waits";
    }
    floppy_frame();
    bytes want = img;
    fill_sector(want.data() + ((5 * 2 + 1) * 9 + 2) * 512, 4242);
    EXPECT_EQ(read_file(msa), make_msa(want, 9, 2));
    for (int f = 0; f < 3 * FLOPPY_IDLE_FRAMES; f++) floppy_frame(); // nothing new: no rewrite
    EXPECT_EQ(read_file(msa), make_msa(want, 9, 2));
    EXPECT_EQ(rem_drive('B'), 1);
}

// A sector write that fails on the host (a sparse image on a full file system) names the image
// and the reason, once for the insertion.
TEST_F(Fdc, FailedHostWriteIsReportedOnce) {
    host_test::small_fs full;
    if (!full.mounted) GTEST_SKIP() << "no full file system for the image: " << full.why;
    const fs::path sparse = full.path / "sparse.st";
    { std::ofstream(sparse).close(); }
    fs::resize_file(sparse, 737280);
    full.fill();
    ASSERT_EQ(insert('B', sparse), 1);
    disk[1].cylinder = 5;
    fdc_track = 5;
    snd_porta = 0x02;
    std::string out, err;
    for (int i = 0; i < 2; i++) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        sector_command(0xA0, 3, 1, 0x3000);
        out += ::testing::internal::GetCapturedStdout();
        err += ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status() & 0x10, 0x10u) << "the sector is reported missing";
    }
    const std::string line = "Cannot write the floppy image " + sparse.string() + ": No space left on device\n";
    EXPECT_EQ(out, line);
    EXPECT_NE(err.find("The file " + sparse.string() + " could not be written: No space left on device."),
              std::string::npos)
        << err;
    rem_drive('B');
}

TEST_F(Fdc, FrozenStateBlock) {
    const fs::path b = put("b.msa", make_msa(dd_image(), 9, 2));
    ASSERT_EQ(insert('B', b), 1);
    dma_mode = 0x84;
    fdc_sector = 7;
    fdc_track = 12;
    fdc_status = 0xA4;
    DMAM = 0x42;
    snd_porta = 0x25;
    const fs::path state = tmp.path / "fdc.frz";
    std::FILE* f = std::fopen(state.c_str(), "wb");
    ASSERT_EQ(freeze_fdc(f), 0);
    std::fclose(f);
    ASSERT_EQ(fs::file_size(state), 563u);
    const bytes saved = read_file(state);

    auto restore = [&](const bytes& block, std::string* out) {
        rem_drive('A');
        rem_drive('B');
        dma_mode = fdc_sector = fdc_track = fdc_status = snd_porta = 0;
        DMAM = 0;
        write_file(state, block);
        std::FILE* in = std::fopen(state.c_str(), "rb");
        ::testing::internal::CaptureStdout();
        const int32_t r = unfreeze_fdc(in);
        std::fflush(stdout);
        *out = ::testing::internal::GetCapturedStdout();
        std::fclose(in);
        return r;
    };
    std::string out;
    EXPECT_EQ(restore(saved, &out), 0);
    EXPECT_EQ(drive_bits, 3);
    EXPECT_NE(out.find("Restored drive A\n"), std::string::npos);
    EXPECT_NE(out.find("Restored drive B\n"), std::string::npos);
    EXPECT_EQ(dma_mode, 0x84);
    EXPECT_EQ(fdc_sector, 7);
    EXPECT_EQ(fdc_track, 12); // the registers stay the state's through the re-insertions
    EXPECT_EQ(disk[1].cylinder, 12) << "the head stands where the track register says";
    EXPECT_EQ(fdc_status, 0xA4);
    EXPECT_EQ(DMAM, 0x42);
    EXPECT_EQ(snd_porta, 0x25);

    // A missing image is not re-inserted and says so; the other one is.
    fs::remove(image);
    EXPECT_EQ(restore(saved, &out), 0);
    EXPECT_EQ(drive_bits, 2);
    EXPECT_NE(out.find("Could not restore drive A: " + image.string()), std::string::npos);

    // A short block or one with values out of range changes nothing.
    bytes bad = saved;
    bad[32] = 5; // fdc_int
    for (const bytes& block : {bytes(saved.begin(), saved.begin() + 100), bad}) {
        EXPECT_NE(restore(block, &out), 0);
        EXPECT_EQ(drive_bits, 0);
        EXPECT_EQ(dma_mode, 0);
        EXPECT_EQ(DMAM, 0);
    }
}

// Every drive gets what the state names, whatever it held: another image is ejected (untouched),
// a drive the state holds empty is emptied, and a path that names no usable floppy image is
// refused with its reason, never opened for writing.
TEST_F(Fdc, FrozenStateGivesEachDriveTheStatesImage) {
    const fs::path state = tmp.path / "fdc.frz";
    std::FILE* f = std::fopen(state.c_str(), "wb");
    ASSERT_EQ(freeze_fdc(f), 0);
    std::fclose(f);
    const bytes saved = read_file(state); // drive A: a.st, drive B empty
    const std::string a_path = fs::absolute(image).lexically_normal().string();
    // The block with drive A naming `path` (saved bits 1) or nothing (bits 0).
    const auto naming = [&](const std::string& path, int32_t bits) {
        bytes b = saved;
        b[47] = uint8_t(bits);
        std::fill(b.begin() + 51, b.begin() + 51 + 256, 0);
        b[51] = uint8_t(path.size());
        std::copy(path.begin(), path.end(), b.begin() + 52);
        return b;
    };
    const auto restore = [&](const bytes& block) {
        write_file(state, block);
        std::FILE* in = std::fopen(state.c_str(), "rb");
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(unfreeze_fdc(in), 0);
        std::fflush(stdout);
        std::fclose(in);
        return ::testing::internal::GetCapturedStdout();
    };
    const fs::path other = put("other.st", dd_image());
    const bytes other_bytes = read_file(other);
    const fs::path notes = put("notes.txt", bytes(300000, 'n'));
    const fs::path huge = put("huge.st", bytes(size_t(FLOPPY_MAX_SIZE) + 512, 0));
    fs::create_directory(tmp.path / "folder.st");
    struct state_case {
        const char* what;
        std::string path;
        int32_t bits;
        std::string line; // in the output; drive A then holds the state's image only for "Restored"
    };
    const state_case cases[] = {
        {"the state's image replaces another", a_path, 1, "Restored drive A\nDrive A holds " + a_path + "\n"},
        {"a drive the state holds empty", a_path, 0, "Drive A is empty\n"},
        {"a text file", notes.string(), 1, "its name does not end in .st, .msa or .gz"},
        {"a file larger than any floppy", huge.string(), 1, "larger than any floppy image"},
        {"a folder", (tmp.path / "folder.st").string(), 1, "it is not a regular file"},
        {"a missing image", (tmp.path / "gone.st").string(), 1, "No such file or directory"},
        {"no name", "", 1, "the state names no file"},
    };
    for (const state_case& c : cases) {
        SCOPED_TRACE(c.what);
        rem_drive('A');
        rem_drive('B');
        ASSERT_EQ(insert('A', other), 1);
        ASSERT_EQ(insert('B', put("b.st", dd_image())), 1);
        const std::string out = restore(naming(c.path, c.bits));
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find("Drive B is empty\n"), std::string::npos) << out;
        EXPECT_EQ(drive_bits, c.line.rfind("Restored", 0) == 0 ? 1 : 0);
        if (drive_bits & 1) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(diskapath + 1), diskapath[0]), a_path);
        }
        EXPECT_EQ(read_file(other), other_bytes) << "the ejected image is left as it was";
    }
    EXPECT_EQ(read_file(notes), bytes(300000, 'n'));
}

} // namespace
