// The 68000 disassembler and the register dump of the console debugger. Instructions are decoded
// through the instruction table; every word is read through the memory banks.
#include <cinttypes>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "chips/shifter.h"
#include "core/cpu.h"
#include "core/debugger.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/memory.h"
#include "core/table68k.h"

// Prints instructions as text by walking a read position through memory, and prints the machine's
// registers. The position is kept as an offset from the program counter in m68kpc_offset;
// next_word and next_long advance it, so operands have to be decoded in the order in which their
// extension words are stored. m68k_disasm sets the offset, looks up each opcode's record and lets
// ShowEA print and consume the operands. m68k_dumpstate prints the registers and then disassembles
// the current instruction, which leaves the shared offset just behind it.
int32_t m68kpc_offset = 0;

const char* const ccnames[16] = {"T ", "F ", "HI", "LS", "CC", "CS", "NE", "EQ",
                                 "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};

namespace {

uint32_t read_pos() { return m68k_getpc() + uint32_t(m68kpc_offset); }

uint32_t next_word() {
    const uint32_t w = get_word(read_pos());
    m68kpc_offset += 2;
    return w;
}

uint32_t next_long() {
    const uint32_t l = get_long(read_pos());
    m68kpc_offset += 4;
    return l;
}

uint32_t sext8(uint32_t v) { return uint32_t(int32_t(int8_t(uint8_t(v)))); }
uint32_t sext16(uint32_t v) { return uint32_t(int32_t(int16_t(uint16_t(v)))); }

// d8(An,Xn) and d8(PC,Xn): the extension word at the read position, brief or full format. `base`
// is the register's value, reg its name ("A<n>" or "PC").
void indexed(char* buf, size_t size, uint32_t base, const char* reg) {
    // Example for the brief format: 0x3204 selects D3 as a word with scale 2 and displacement 4.
    // If D3 holds 0x0000FFFF, the index is extended to -1 and shifted to -2, so the address shown
    // is base + 2.
    const uint32_t ext = next_word();
    const char xkind = (ext & 0x8000) ? 'A' : 'D';
    const int xnum = int((ext >> 12) & 7);
    const char xsize = (ext & 0x800) ? 'L' : 'W';
    const int scale_bits = int((ext >> 9) & 3);
    uint32_t x = regs.registers[(ext >> 12) & 15];
    if (!(ext & 0x800)) x = sext16(x);
    x <<= scale_bits;
    if (!(ext & 0x100)) {
        const uint32_t disp = sext8(ext);
        std::snprintf(buf, size, "(%s, %c%d.%c*%d, $%02" PRIx32 ") == $%08" PRIx32, reg, xkind, xnum, xsize,
                      1 << scale_bits, disp, base + disp + x);
        return;
    }
    char base_name[8] = "";
    if (ext & 0x80) base = 0;
    else std::snprintf(base_name, sizeof base_name, "%s, ", reg);
    if (ext & 0x40) x = 0;
    uint32_t bd = 0, od = 0;
    // The base displacement comes before the outer one in the instruction stream, so these four
    // tests must stay in this order. Selector 2 takes a word and 3 a long; other values consume
    // nothing and leave 0.
    if (((ext >> 4) & 3) == 2) bd = sext16(next_word());
    if (((ext >> 4) & 3) == 3) bd = next_long();
    if ((ext & 3) == 2) od = sext16(next_word());
    if ((ext & 3) == 3) od = next_long();
    uint32_t ea = base + bd;
    // Bit 2 decides whether the index is added before or after the pointer is fetched from memory.
    // The outer displacement is added last, to the fetched pointer and not to its address.
    if (!(ext & 4)) ea += x;
    if (ext & 3) ea = get_long(ea);
    if (ext & 4) ea += x;
    ea += od;
    std::snprintf(buf, size, "(%s%c%d.%c*%d+%ld)+%ld == $%08" PRIx32, base_name, xkind, xnum, xsize, 1 << scale_bits,
                  long(int32_t(bd)), long(int32_t(od)), ea);
}

} // namespace

int32_t ShowEA(int reg, int mode, int size, std::string* out) {
    char buf[160] = "";
    char name[4];
    int32_t value = 0;
    const uint32_t r = uint32_t(reg) & 7;
    const uint32_t an = regs.registers[8 + r];
    switch (mode) {
    case Dreg: std::snprintf(buf, sizeof buf, "D%d", int(r)); break;
    case Areg: std::snprintf(buf, sizeof buf, "A%d", int(r)); break;
    case Aind: std::snprintf(buf, sizeof buf, "(A%d)", int(r)); break;
    case Aipi: std::snprintf(buf, sizeof buf, "(A%d)+", int(r)); break;
    case Apdi: std::snprintf(buf, sizeof buf, "-(A%d)", int(r)); break;
    case Ad16: {
        const uint32_t d = next_word();
        std::snprintf(buf, sizeof buf, "(A%d,$%04" PRIx32 ") == $%08" PRIx32, int(r), d, an + sext16(d));
        break;
    }
    case Ad8r:
        std::snprintf(name, sizeof name, "A%d", int(r));
        indexed(buf, sizeof buf, an, name);
        break;
    case absw: std::snprintf(buf, sizeof buf, "$%08" PRIx32, sext16(next_word())); break;
    case absl: std::snprintf(buf, sizeof buf, "$%08" PRIx32, next_long()); break;
    case PC16: {
        // A displacement from the program counter is relative to the address of its own extension
        // word, so the position is saved before next_word moves it. The PC8r case gets the same
        // effect by passing read_pos() as an argument.
        const uint32_t at = read_pos();
        const uint32_t d = next_word();
        std::snprintf(buf, sizeof buf, "(PC,$%04" PRIx32 ") == $%08" PRIx32, d, at + sext16(d));
        break;
    }
    case PC8r: indexed(buf, sizeof buf, read_pos(), "PC"); break;
    case Immd:
        if (size == 0) std::snprintf(buf, sizeof buf, "#$%02" PRIx32, next_word() & 0xFF);
        else if (size == 1) std::snprintf(buf, sizeof buf, "#$%04" PRIx32, next_word());
        else std::snprintf(buf, sizeof buf, "#$%08" PRIx32, next_long());
        break;
    case imm0: {
        const uint32_t b = next_word() & 0xFF;
        std::snprintf(buf, sizeof buf, "#$%02" PRIx32, b);
        value = int32_t(sext8(b));
        break;
    }
    case imm1: {
        const uint32_t w = next_word();
        std::snprintf(buf, sizeof buf, "#$%04" PRIx32, w);
        value = int32_t(sext16(w));
        break;
    }
    case imm2: {
        const uint32_t l = next_long();
        std::snprintf(buf, sizeof buf, "#$%08" PRIx32, l);
        value = int32_t(l);
        break;
    }
    case immi: {
        // Here reg carries the immediate itself and not a register number, so all eight bits are
        // used instead of r: 0xFE gives -2.
        const uint32_t v = sext8(uint32_t(reg));
        std::snprintf(buf, sizeof buf, "#$%08" PRIx32, v);
        value = int32_t(v);
        break;
    }
    default: break;
    }
    if (out) out->append(buf);
    else std::fputs(buf, stdout);
    return value;
}

void m68k_disasm(uint32_t addr, uint32_t* next, int count) {
    const debugger_read_scope quiet;
    // The difference may be negative when addr lies below the program counter. read_pos adds it
    // back modulo 2^32, which yields addr again.
    m68kpc_offset = int32_t(addr - m68k_getpc());
    for (int n = 0; n < count; n++) {
        const uint32_t at = read_pos();
        std::printf("%08" PRIx32 ": ", at);
        for (uint32_t i = 0; i < 5; i++) std::printf("%04" PRIx32 " ", get_word(at + 2 * i));
        uint32_t opcode = next_word();
        // An opcode that the selected processor doesn't run is shown as 0x4AFC, the ILLEGAL
        // pattern. Its extension words are not known, so the next line starts two bytes further
        // on.
        if (cpufunctbl[opcode] == op_illg_1) opcode = 0x4AFC;
        const insn_record& dp = table68k[opcode];

        const mnemonic_entry* m = lookuptab;
        while (m->mnemonic_text[0] && m->mnemonic_number != dp.mnemonic) m++;
        // Works on a copy because the letters cc are overwritten below. Each condition name has
        // two characters, so the length stays the same: DBcc with condition 6 becomes DBNE.
        char text[21];
        std::snprintf(text, sizeof text, "%s", m->mnemonic_text);
        char* cc = std::strstr(text, "cc");
        if (cc) std::memcpy(cc, ccnames[dp.cc()], 2);
        static const char* const sizes[4] = {".B ", ".W ", ".L ", "   "};
        std::printf("%s%s", text, sizes[dp.size()]);

        uint32_t target = read_pos();
        if (dp.suse()) {
            // The position is taken before ShowEA moves past the extension words, because a branch
            // counts from just behind its opcode. For 0x6706 at 0x1000 that is 0x1002 + 6 =
            // 0x1008.
            target = read_pos();
            target += uint32_t(ShowEA(dp.src_reg, int(dp.smode()), int(dp.size()), nullptr));
        }
        if (dp.suse() && dp.duse()) std::printf(",");
        if (dp.duse()) {
            target = read_pos();
            target += uint32_t(ShowEA(dp.dest_reg, int(dp.dmode()), int(dp.size()), nullptr));
        }
        if (cc) std::printf(" == %08" PRIx32 " (%s)", target, cctrue(int(dp.cc())) ? "TRUE" : "FALSE");
        else if ((opcode & 0xFF00) == 0x6100) std::printf(" == %08" PRIx32, target);
        std::printf("\n");
    }
    if (next) *next = read_pos();
}

void m68k_dumpstate(uint32_t* next) {
    for (int i = 0; i < 8; i++) {
        std::printf("D%d: %08" PRIx32 " ", i, regs.registers[i]);
        if ((i & 3) == 3) std::printf("\n");
    }
    for (int i = 0; i < 8; i++) {
        std::printf("A%d: %08" PRIx32 " ", i, regs.registers[8 + i]);
        if ((i & 3) == 3) std::printf("\n");
    }
    // A7 holds the live stack pointer of the current mode, so it is copied to its stored
    // counterpart first; otherwise the next line could show an old value. The dump thus writes to
    // regs.
    if (!regs.supervisor) regs.usp = regs.registers[15];
    else if (regs.master) regs.msp = regs.registers[15];
    else regs.isp = regs.registers[15];
    std::printf("USP=%08" PRIx32 " ISP=%08" PRIx32 " MSP=%08" PRIx32 " VBR=%08" PRIx32 "\n", regs.usp, regs.isp,
                regs.msp, regs.vbr);
    std::printf("T=%d%d S=%d M=%d X=%d N=%d Z=%d V=%d C=%d IMASK=%d\n", regs.trace1, regs.trace0, regs.supervisor,
                regs.master, int(regflags.extend), int(regflags.negative), int(regflags.zero), int(regflags.overflow),
                int(regflags.carry), int(regs.intmask));
    for (int i = 0; i < 8; i++) {
        // %g in the C locale, whatever locale the toolkit set.
        char num[32];
        // to_chars writes no terminator, so one byte of the buffer is held back for it.
        const auto res = std::to_chars(num, num + sizeof num - 1, regs.fp_regs[i], std::chars_format::general, 6);
        *res.ptr = '\0';
        std::printf("FP%d: %s ", i, num);
        if ((i & 3) == 3) std::printf("\n");
    }
    std::printf("N=%d Z=%d I=%d NAN=%d\n", int((regs.fpsr >> 27) & 1), int((regs.fpsr >> 26) & 1),
                int((regs.fpsr >> 25) & 1), int((regs.fpsr >> 24) & 1));
    if (cpu_compatible) std::printf("prefetch %08" PRIx32 "\n", do_get_mem_long(regs.prefetch));
    uint32_t nextpc = 0;
    m68k_disasm(m68k_getpc(), &nextpc, 1);
    if (next) {
        *next = nextpc;
        std::printf("next PC: %08" PRIx32 "\n", nextpc);
    }
    videocptr_inc();
    // The last number is the position within the line: with raster 10 and cycles 4700 it is 4700 -
    // 5120 + 512 = 92.
    std::printf("raster pixel cycles %d %d %d \n", int(raster), int(4 * palpix), int(cycles - 512 * raster + 512));
}
