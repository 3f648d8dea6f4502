// YM2149 bus side: register select and data ports, the read mirror, port A and the printer port.
#include "chips/psg.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/blockio.h"
#include "chips/env.h"
#include "chips/mfp.h"
#include "core/events.h"
#include "core/files.h"
#include "core/host.h"

#include "chips/sound.h"

// Handles the bus side of the sound chip: one port selects a register, the other writes it.
// Written values go to the sound code when nsound is set and into the Snd mirror, apart from
// register 14, which lives in snd_porta. Register 15 also feeds the printer file, opened at the
// first byte, flushed by PSG_PrinterFlush() and closed by PSG_PrinterClose().
psg_mirror Snd;
int32_t YM_select;
int32_t snd_porta;
int32_t printcount = 1;
uint8_t ff8800, ff8802;

namespace {

constexpr const char* PRINTER_FILE = "Printer Output";

// The capture file: truncated when first opened in a run, buffered between frame ends.
std::FILE* printer_file;
// A failed open is not tried again, and a failed write is reported once, until PSG_PrinterClose()
// clears these flags.
bool printer_open_failed, printer_write_failed, printer_pending;
std::string printer_name;

void printer_failed(const std::string& why) {
    if (printer_write_failed) return;
    printer_write_failed = true;
    std::printf("Cannot write the printer file %s: %s\n", printer_name.c_str(), why.c_str());
    report_write_failure(printer_name, why);
}

void print_byte(uint8_t b) {
    if (!printer_file && !printer_open_failed) {
        printer_name = app_file(PRINTER_FILE).string();
        std::string why;
        printer_file = fopen_regular(printer_name, "wb", &why);
        if (!printer_file) {
            printer_open_failed = true;
            std::printf("Cannot open the printer file %s: %s\n", printer_name.c_str(), why.c_str());
            report_write_failure(printer_name, why);
        } else {
            // setvbuf must come before any other operation on the stream.
            std::setvbuf(printer_file, nullptr, _IOFBF, 1 << 16);
        }
    }
    if (printer_file) {
        if (std::fputc(b, printer_file) == EOF) printer_failed(host_error(errno));
        printer_pending = true;
    }
    mfp.gpip &= ~0x01; // printer not busy
}

void write_register(uint32_t value) {
    // The sound code gets the unmasked value with the current cycle time.
    if (nsound) AY8910_write_port_sync(value, cycles);
    int reg = YM_select & 0x0F;
    uint8_t v = uint8_t(value);
    if (reg == 14) {
        snd_porta = v;
        return;
    }
    // Writing 0xFF to register 8 stores 0x1F in slot 2.
    Snd.slot[psg_slot[reg]] = v & psg_mask[reg];
    if (reg == 13) Snd.shape_written = 1;
    if (reg == 15) print_byte(v);
}

uint32_t selected_register() {
    int reg = YM_select & 0x0F;
    if (reg == 14) return uint32_t(snd_porta) & 0xFF;
    // Port B reads as 0 although its last byte is in the mirror.
    if (reg == 15) return 0;
    return uint32_t(Snd.slot[psg_slot[reg]]) & 0xFF;
}

} // namespace

void PSG_PutB(uint32_t addr, uint32_t value) {
    // Only the low two address bits count, so the ports repeat every four bytes.
    switch (addr & 3) {
    case 0:
        if (nsound) AY8910_control_port(value & 0xFF);
        YM_select = int32_t(value & 0x0F);
        break;
    case 2: write_register(value & 0xFF); break;
    default: break;
    }
}

void PSG_PutW(uint32_t addr, uint32_t value) {
    uint32_t a = addr & 0xFFFFFF;
    if (a == 0xFF8800 || a == 0xFF8802) PSG_PutB(a, (value >> 8) & 0xFF);
}

void PSG_PutL(uint32_t addr, uint32_t value) {
    if (addr & 3) return;
    // One long write selects and writes: 0x0E000500 selects register 14 and stores 5 in snd_porta.
    PSG_PutB(0xFF8800, (value >> 24) & 0xFF);
    PSG_PutB(0xFF8802, (value >> 8) & 0xFF);
}

uint32_t PSG_GetB(uint32_t addr) {
    switch (addr & 3) {
    case 0: return selected_register();
    case 2: return 0;
    default: return addr & 3; // 1 and 3 read back their own low bits
    }
}

uint32_t PSG_GetW(uint32_t addr) {
    uint32_t a = addr & 0xFFFFFF;
    if (a == 0xFF8800) return selected_register() << 8;
    if (a == 0xFF8802) return 0;
    return a & 0xFFFF;
}

uint32_t PSG_GetL(uint32_t) { return 0; }

void PSG_PrinterFlush() {
    if (!printer_file || !printer_pending) return;
    // Cleared before the flush, so a failed flush is not repeated until another byte arrives.
    printer_pending = false;
    if (std::fflush(printer_file) != 0) printer_failed(host_error(errno));
}

void PSG_PrinterClose() {
    if (printer_file) {
        PSG_PrinterFlush();
        if (std::fclose(printer_file) != 0) printer_failed(host_error(errno));
        printer_file = nullptr;
    }
    // The next port B write opens the file afresh and truncates it.
    printer_open_failed = printer_write_failed = printer_pending = false;
}

int32_t freeze_psg(std::FILE* f) {
    block_writer w{f};
    w.u8(ff8800);
    w.u8(ff8802);
    w.i32(YM_select);
    return w.status;
}

int32_t unfreeze_psg(std::FILE* f) {
    block_reader r{f};
    uint8_t a = r.u8(), b = r.u8();
    int32_t sel = r.i32();
    if (r.status != 0) return r.status;
    // The comparison also rejects negative values.
    if ((sel & 0x0F) != sel) return -1; // a register number is 0-15
    ff8800 = a;
    ff8802 = b;
    YM_select = sel;
    return 0;
}
