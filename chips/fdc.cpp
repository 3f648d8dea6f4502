// DMA registers and the WD1772 command interpreter. No rotation, no track layout and no data
// requests: a sector command moves all its data before the register write returns.
#include "chips/fdc.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/blockio.h"
#include "chips/floppy.h"
#include "chips/floppy_formats.h"
#include "chips/mfp.h"
#include "core/events.h"
#include "core/freeze.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/host.h"
#include "core/settings.h"
#include "chips/psg.h"

int32_t dma_mode = 0, dma_scr = 0, dma_car = 0, dma_sr = 0;
int32_t fdc_command = 0, fdc_track = 0, fdc_sector = 0, fdc_data = 0, fdc_status = 0, fdc_int = 0;
uint8_t DMAH = 0, DMAM = 0, DMAL = 0;
uint8_t dir = 0;
uint8_t bufferdma[BUFFERDMA_SIZE];

namespace {

void set_low_byte(int32_t& reg, uint32_t v) { reg = int32_t((uint32_t(reg) & ~0xFFu) | (v & 0xFF)); }

// The register that the access port at 0xFF8604/05 reaches; null for the command/status register.
int32_t* selected_register() {
    if (dma_mode & 0x10) return &dma_scr;
    if (dma_mode & 0x08) return &dma_car;
    switch (dma_mode & 0x06) {
    case 2: return &fdc_track;
    case 4: return &fdc_sector;
    case 6: return &fdc_data;
    default: return nullptr;
    }
}

uint32_t read_status() {
    if (!fdc_int) mfp.gpip |= GPIP_FDC;
    const int d = fdc_selected_drive();
    if (d >= 0 && (drive_bits & (1 << d))) return uint32_t(WPDisk[d] | fdc_status) & 0xFF;
    return 0x4C;
}

uint32_t read_selected() {
    const int32_t* r = selected_register();
    return r ? uint32_t(*r) & 0xFF : read_status();
}

void write_selected(uint32_t v) {
    if (int32_t* r = selected_register()) {
        set_low_byte(*r, v);
        return;
    }
    set_low_byte(fdc_command, v);
    executefdc();
}

void set_dma_address(uint32_t a) {
    DMAH = uint8_t(a >> 16);
    DMAM = uint8_t(a >> 8);
    DMAL = uint8_t(a);
}

void message(const char* what, uint32_t addr) { std::printf("%s %" PRIx32 "\n", what, addr); }

void complete(int32_t t) {
    fdc_status = t | FDC_MOTOR;
    if (slowfdc) {
        mfp.gpip |= GPIP_FDC;
        pending_event = int32_t((int64_t(cycles) + FDC_DELAY) % CYCLES_PER_FRAME);
        next();
        return;
    }
    fdc_status = (t & 0x7E) | FDC_BUSY;
    if (mfp.ierb & MFP_B_FDC) mfp.iprb |= MFP_B_FDC;
    mfp.gpip &= uint8_t(~GPIP_FDC);
    pend_fdc();
}

// Head and track register move without bounds on some steps: wrap instead of overflowing.
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

int32_t type1(int d, int32_t cmd) {
    drive_geometry& g = disk[d];
    int32_t& c = g.cylinder;
    switch (cmd >> 4) {
    case 0x0:
        c = 0;
        fdc_track = 0;
        break;
    case 0x1:
        c = add(c, sub(fdc_data, fdc_track));
        fdc_track = fdc_data;
        if (c < 0 || c >= g.tracks) c = 0;
        break;
    case 0x3: fdc_track = add(fdc_track, dir ? -1 : 1); [[fallthrough]];
    case 0x2: c = add(c, dir == 1 ? -1 : 1); break;
    case 0x5: fdc_track = add(fdc_track, 1); [[fallthrough]];
    case 0x4:
        if (c < g.tracks) c++;
        dir = 0;
        break;
    case 0x7: fdc_track = add(fdc_track, -1); [[fallthrough]];
    case 0x6:
        if (c > 0) c--;
        dir = 1;
        break;
    }
    int32_t t = FDC_SPINUP;
    if (c == 0) t |= FDC_TRACK0;
    if ((cmd & 0x04) && c != fdc_track) t |= FDC_RNF;
    return t;
}

// Checks where a sector transfer would go: the side must exist, the sector lie on the track, the
// whole length fit in RAM and in the image. Returns false for record-not-found with a DMA error.
bool transfer_fits(int d, int side, int64_t pos, int64_t len, uint32_t addr) {
    // An empty drive keeps the last geometry but has no file to move sectors from.
    if (!(drive_bits & (1 << d)) || drive_fd[d] < 0) return false;
    const drive_geometry& g = disk[d];
    const int32_t sector = fdc_sector & 0xFF;
    if (side >= g.sides || sector < 1 || sector > g.sectors_per_track || pos < 0) return false;
    if (len == 0) return true;
    if (!dma_fits_ram(addr, len)) return false;
    const int64_t size = file_size(drive_fd[d]);
    return size >= 0 && pos + len <= size;
}

int32_t type2(int d, int32_t cmd) {
    const drive_geometry& g = disk[d];
    const int32_t c = g.cylinder;
    const int side = (snd_porta & 1) ? 0 : 1;
    const int64_t bps = g.bytes_per_sector;
    const int64_t pos = ((int64_t(c) * g.sides + side) * g.sectors_per_track + (fdc_sector & 0xFF) - 1) * bps;
    const int64_t len = bps * (dma_scr & 0xFF);
    const uint32_t addr = dma_address();
    const int hi = cmd >> 4;
    int32_t t = 0;
    if (hi >= 0xC) {
        t = FDC_RNF; // read address, read track, write track: not served
    } else {
        const bool write = hi >= 0xA;
        light(uint32_t(d), write ? 1 : 0);
        dma_sr = 1;
        if (!transfer_fits(d, side, pos, len, addr)) {
            t = FDC_RNF;
            dma_sr = 0;
        } else if (write && WPDisk[d] == 0x40) {
            t = FDC_WPROT; // the controller ends the write with write protect alone, as TOS expects
        } else if (write && pos == 0 && len > 0 && !bootsector()) {
            t = FDC_RNF;
        } else if (write ? !write_sectors(drive_fd[d], pos, len, addr) : !read_sectors(drive_fd[d], pos, len, addr)) {
            if (write) floppy_write_failed(d, errno);
            t = FDC_RNF;
        } else {
            if (write && len > 0) floppy_written(d);
            set_dma_address(uint32_t(addr + uint64_t(len)) & 0xFFFFFF);
            dma_scr = 0;
        }
    }
    if (c != fdc_track) t |= FDC_RNF;
    return t;
}

} // namespace

bool dma_fits_ram(uint32_t addr, int64_t len) { return len == 0 || int64_t(addr) + len <= int64_t(chipmem_size); }

bool read_sectors(int fd, int64_t pos, int64_t len, uint32_t addr) {
    for (int64_t done = 0; done < len;) {
        const uint32_t n = uint32_t(std::min<int64_t>(len - done, DMA_PIECE));
        if (!read_at(fd, bufferdma, n, pos + done)) return false;
        for (uint32_t i = 0; i < n; i++) put_byte(addr + uint32_t(done) + i, bufferdma[i]);
        done += n;
    }
    return true;
}

bool write_sectors(int fd, int64_t pos, int64_t len, uint32_t addr) {
    for (int64_t done = 0; done < len;) {
        const uint32_t n = uint32_t(std::min<int64_t>(len - done, DMA_PIECE));
        for (uint32_t i = 0; i < n; i++) bufferdma[i] = uint8_t(get_byte(addr + uint32_t(done) + i));
        if (!write_at(fd, bufferdma, n, pos + done)) return false;
        done += n;
    }
    return true;
}

void fdc_reset() {
    dma_mode = dma_scr = dma_car = dma_sr = 0;
    fdc_command = fdc_track = fdc_sector = fdc_data = fdc_status = fdc_int = 0;
    DMAH = DMAM = DMAL = 0;
    dir = 0;
}

int fdc_selected_drive() {
    switch (snd_porta & 0x06) {
    case 0x04: return 0;
    case 0x02: return 1;
    default: return -1;
    }
}

uint32_t dma_address() { return uint32_t(DMAH) << 16 | uint32_t(DMAM) << 8 | DMAL; }

void executefdc() {
    const int d = fdc_selected_drive();
    const int32_t cmd = fdc_command & 0xFF;
    fdc_status = 0;
    int32_t t = 0;
    if (cmd < 0x80) {
        t = d < 0 ? FDC_RNF : type1(d, cmd);
    } else if ((cmd & 0xF0) == 0xD0) {
        if (cmd == 0xD0) fdc_int = 0;
        if (cmd == 0xD8) fdc_int = 1;
    } else {
        t = d < 0 ? FDC_RNF : type2(d, cmd);
    }
    complete(t);
}

uint32_t DMA_GetB(uint32_t addr) {
    switch (addr) {
    case 0xFF8605: return read_selected();
    case 0xFF8607: return uint32_t(dma_sr) & 0xFF;
    case 0xFF8609: return DMAH;
    case 0xFF860B: return DMAM;
    case 0xFF860D: return DMAL;
    default: message("DMA_GetB", addr); return 0;
    }
}

uint32_t DMA_GetW(uint32_t addr) {
    switch (addr) {
    case 0xFF8604: return read_selected();
    case 0xFF8606: return uint32_t(dma_sr) & 0xFF;
    default: message("DMA_GetW", addr); return 0;
    }
}

uint32_t DMA_GetL(uint32_t addr) {
    switch (addr) {
    case 0xFF8604: return read_selected() << 16 | (uint32_t(dma_sr) & 0xFF);
    case 0xFF8606: return (uint32_t(dma_sr) & 0xFF) << 16;
    default: message("DMA_GetL", addr); return 0xFFFFFF;
    }
}

void DMA_PutB(uint32_t addr, uint32_t value) {
    switch (addr) {
    case 0xFF8605: write_selected(value); break;
    case 0xFF8607: set_low_byte(dma_mode, value); break;
    case 0xFF8609: DMAH = uint8_t(value); break;
    case 0xFF860B: DMAM = uint8_t(value); break;
    case 0xFF860D: DMAL = uint8_t(value); break;
    default: message("DMA_PutB", addr); break;
    }
}

void DMA_PutW(uint32_t addr, uint32_t value) {
    switch (addr) {
    case 0xFF8604: write_selected(value & 0xFF); break;
    case 0xFF8606: set_low_byte(dma_mode, value); break;
    default: message("DMA_PutW", addr); break;
    }
}

void DMA_PutL(uint32_t addr, uint32_t value) {
    switch (addr) {
    case 0xFF8604:
        set_low_byte(dma_mode, value);
        write_selected(value >> 16);
        break;
    case 0xFF8606: set_low_byte(dma_mode, value >> 16); break;
    default: message("DMA_PutL", addr); break;
    }
}

int32_t freeze_fdc(std::FILE* f) {
    block_writer w{f};
    for (int32_t v : {dma_mode, dma_scr, dma_car, dma_sr, fdc_command, fdc_track, fdc_sector, fdc_data, fdc_int,
                      fdc_status, snd_porta})
        w.i32(v);
    w.u8(DMAH);
    w.u8(DMAM);
    w.u8(DMAL);
    w.i32(drive_bits);
    w.bytes(diskapath, 256);
    w.bytes(diskbpath, 256);
    return w.status;
}

namespace {

// The drives named by the last applied block, given to the drives by fdc_restore_drives.
bool staged = false;
int32_t staged_bits = 0;
uint8_t staged_path[2][256];

std::string saved_path(const uint8_t* saved) {
    return std::string(reinterpret_cast<const char*>(saved + 1), saved[0]);
}

// Gives drive d the image the state names, whatever it held before: the resumed TOS has that
// disk's directory and FAT in its buffers, and writing them to another disk destroys its files.
void restore_drive(int d, bool held, const uint8_t* saved, int32_t head) {
    const char letter = char('A' + d);
    rem_drive(letter); // a packed image is written back, as at any eject
    if (!held) return;
    const std::string path = saved_path(saved);
    std::string why;
    if (!state_image_allowed(path, why)) {
        std::printf("Could not restore drive %c: %s: %s\n", letter, path.c_str(), why.c_str());
        ParamAString(std::string("Drive ") + letter + " could not be given its disk " + path + " again: " + why +
                     ". The drive is empty.");
        DisplayError(130);
        return;
    }
    if (add_drive(letter, path) != 1) { // refused, and said so in the insertion's alert
        std::printf("Could not restore drive %c: %s\n", letter, path.c_str());
        return;
    }
    // The head stands where the saved track register says, as the resumed program believes.
    disk[d].cylinder = head >= 0 && head < disk[d].tracks ? head : 0;
    std::printf("Restored drive %c\n", letter);
}

} // namespace

int32_t unfreeze_fdc(std::FILE* f) {
    block_reader r{f};
    int32_t regs[11];
    for (int32_t& v : regs) v = r.i32();
    const uint8_t h = r.u8(), m = r.u8(), l = r.u8();
    const int32_t saved_bits = r.i32();
    uint8_t apath[256], bpath[256];
    r.bytes(apath, 256);
    r.bytes(bpath, 256);
    if (r.status != 0) {
        std::printf("Floppy controller state incomplete: not restored\n");
        return r.status;
    }
    // The track register (index 5) steps without bounds and wraps (a step out from track 0
    // gives -1); it is only compared, so every value is taken.
    bool sane = in_range(regs[8], 0, 1) && in_range(regs[10], 0, 255) && in_range(saved_bits, 0, 3);
    for (int i = 0; i < 10; i++) sane = sane && (i == 8 || i == 5 || in_range(regs[i], 0, 0xFFFF));
    if (!sane) {
        std::printf("Floppy controller state out of range: not restored\n");
        return -1;
    }
    int32_t* dst[11] = {&dma_mode,   &dma_scr,  &dma_car, &dma_sr,     &fdc_command, &fdc_track,
                        &fdc_sector, &fdc_data, &fdc_int, &fdc_status, &snd_porta};
    for (int i = 0; i < 11; i++) *dst[i] = regs[i];
    DMAH = h;
    DMAM = m;
    DMAL = l;
    staged = true;
    staged_bits = saved_bits;
    std::memcpy(staged_path[0], apath, 256);
    std::memcpy(staged_path[1], bpath, 256);
    if (!frozen_followups_deferred) fdc_restore_drives();
    return 0;
}

void fdc_restore_drives() {
    if (!staged) return;
    staged = false;
    // The controller's registers are the state's: the insertions' boot-sector reads keep them.
    const int32_t track = fdc_track, data = fdc_data;
    for (int d = 0; d < 2; d++) restore_drive(d, staged_bits & (1 << d), staged_path[d], track);
    fdc_track = track;
    fdc_data = data;
    for (int d = 0; d < 2; d++) {
        if (drive_bits & (1 << d))
            std::printf("Drive %c holds %s\n", 'A' + d, saved_path(d == 0 ? diskapath : diskbpath).c_str());
        else std::printf("Drive %c is empty\n", 'A' + d);
    }
}
