// Handler test rig (see rig.h).
#include "tests/rig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/dispatch.h"
#include "core/memory.h"
#include "core/table68k.h"
#include "core/tos.h"

namespace rig {

std::vector<Access> log;
uint8_t* mem = nullptr;

namespace {

constexpr uint32_t space = 0x1000000;

// Allocates the space at the first call and hands out the same block afterwards. mem is null until
// then, so reset() has to come before the peek, poke and load functions.
uint8_t* buffer() {
    // The guard tail keeps fetches and long accesses at the top of the space inside the buffer.
    if (!mem) mem = static_cast<uint8_t*>(std::calloc(space + MEM_GUARD, 1));
    return mem;
}

// Reads big-endian, wrapping each byte's address separately: a long at 0xFFFFFE takes its last two
// bytes from addresses 0 and 1.
uint32_t rd(uint32_t a, int size) {
    a &= 0xFFFFFF;
    uint32_t v = 0;
    for (int k = 0; k < size; k++) v = (v << 8) | mem[(a + static_cast<uint32_t>(k)) & 0xFFFFFF];
    return v;
}
void wr(uint32_t a, int size, uint32_t v) {
    a &= 0xFFFFFF;
    // Stores from the last byte backwards, as v gives up its low byte first.
    for (int k = size - 1; k >= 0; k--, v >>= 8) mem[(a + static_cast<uint32_t>(k)) & 0xFFFFFF] = uint8_t(v);
}

uint8_t* xlate(uint32_t a) { return mem + (a & 0xFFFFFF); }
// The whole access must fit below the top: at 0xFFFFFE size 2 passes and size 4 does not.
int check(uint32_t a, uint32_t size) { return (a & 0xFFFFFF) + size <= space; }

uint32_t ram_l(uint32_t a) { return rd(a, 4); }
uint32_t ram_w(uint32_t a) { return rd(a, 2); }
uint32_t ram_b(uint32_t a) { return rd(a, 1); }
void ram_pl(uint32_t a, uint32_t v) { wr(a, 4, v); }
void ram_pw(uint32_t a, uint32_t v) { wr(a, 2, v); }
void ram_pb(uint32_t a, uint32_t v) { wr(a, 1, v); }

template <int S> uint32_t trace_get(uint32_t a) {
    uint32_t v = rd(a, S);
    log.push_back({'r', S, a & 0xFFFFFF, v});
    return v;
}
template <int S> void trace_put(uint32_t a, uint32_t v) {
    // Size 4 has its own case because shifting a 32-bit value by 32 is undefined; size 2 gives
    // 0xFFFF. The log then holds just the bits that reach memory.
    uint32_t m = S == 4 ? 0xFFFFFFFFu : (1u << (8 * S)) - 1;
    log.push_back({'w', S, a & 0xFFFFFF, v & m});
    wr(a, S, v);
}
// Logs the write as refused and raises the exception without calling wr, so memory keeps its old
// contents. The fault bank uses it for writes too.
template <int S> void rom_put(uint32_t a, uint32_t v) {
    uint32_t m = S == 4 ? 0xFFFFFFFFu : (1u << (8 * S)) - 1;
    log.push_back({'w', S, a & 0xFFFFFF, v & m, true});
    Exception(2, 0);
}

memory_bank ram_bank = {ram_l, ram_w, ram_b, ram_pl, ram_pw, ram_pb, xlate, check};
memory_bank trace_bank = {trace_get<4>, trace_get<2>, trace_get<1>, trace_put<4>,
                          trace_put<2>, trace_put<1>, xlate,        check};
memory_bank rom_bank = {trace_get<4>, trace_get<2>, trace_get<1>, rom_put<4>, rom_put<2>, rom_put<1>, xlate, check};

// Logs 0 as the value, matching what the handler gets, since execution continues in the caller
// after Exception returns.
template <int S> uint32_t fault_get(uint32_t a) {
    log.push_back({'r', S, a & 0xFFFFFF, 0, true});
    Exception(2, 0);
    return 0;
}
memory_bank fault_bank = {fault_get<4>, fault_get<2>, fault_get<1>, rom_put<4>, rom_put<2>, rom_put<1>, xlate, check};

memory_bank* bank_of(Kind k) {
    switch (k) {
    case Kind::fault: return &fault_bank;
    case Kind::rom: return &rom_bank;
    case Kind::trace: return &trace_bank;
    default: return &ram_bank;
    }
}

std::string tool(const char* configured, const char* fallback) {
    std::string t = configured;
    return t.empty() || t.find("NOTFOUND") != std::string::npos ? std::string(fallback) : t;
}

#ifndef M68K_AS
#define M68K_AS ""
#endif
#ifndef M68K_OBJCOPY
#define M68K_OBJCOPY ""
#endif

} // namespace

void map(uint32_t first, uint32_t count, Kind kind) {
    // The bank table is indexed by the upper 16 bits of a 32-bit address, so each page is entered
    // once for every value of the top byte: page 5 fills 0x0005, 0x0105 up to 0xFF05. Pages from
    // 256 up are ignored.
    for (uint32_t p = first; p < first + count && p < 256; p++)
        for (uint32_t image = 0; image < 256; image++) mem_banks[(image << 8) | p] = bank_of(kind);
}

void reset(int list) {
    std::memset(buffer(), 0, space + MEM_GUARD);
    log.clear();
    map(0, 256, Kind::ram);
    chipmem_size = 0x400000;
    chipmemory = mem;
    tos = 0;
    // Installing a list is skipped when the same one is already in place; the entry for NOP
    // (0x4E71) serves as the probe for a filled table.
    if (!table68k || selected_handler_list() != list || !cpufunctbl[0x4E71]) install_handler_list(list);
    regs = cpu_state{};
    regflags = flag_state{};
    regs.supervisor = 1;
    regs.intmask = 7;
    regs.isp = ssp;
    regs.usp = usp;
    regs.registers[15] = ssp;
    busAddressErrPC = 0;
    for (int n = 0; n < 256; n++) {
        poke_long(4u * static_cast<uint32_t>(n), vector_target(n));
        // Eight NOPs fill the 16 bytes between two targets, so a few steps after an exception
        // still stay within that vector's range.
        for (uint32_t k = 0; k < 16; k += 2) poke_word(vector_target(n) + k, 0x4E71);
    }
    // Comes last because clearing regs also wipes the instruction pointer and prefetch, and
    // prefetch is copied from memory that must already be set up.
    set_pc(0x1000);
}

void poke_byte(uint32_t a, uint32_t v) { wr(a, 1, v); }
void poke_word(uint32_t a, uint32_t v) { wr(a, 2, v); }
void poke_long(uint32_t a, uint32_t v) { wr(a, 4, v); }
uint32_t peek_byte(uint32_t a) { return rd(a, 1); }
uint32_t peek_word(uint32_t a) { return rd(a, 2); }
uint32_t peek_long(uint32_t a) { return rd(a, 4); }

void load(uint32_t addr, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) poke_byte(addr + static_cast<uint32_t>(i), bytes[i]);
}
void load_words(uint32_t addr, const std::vector<uint16_t>& words) {
    for (size_t i = 0; i < words.size(); i++) poke_word(addr + 2 * static_cast<uint32_t>(i), words[i]);
}

bool have_assembler() {
    std::string as = tool(M68K_AS, "m68k-linux-gnu-as");
    std::string cmd = as + " --version >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool assemble(const std::string& source, std::vector<uint8_t>& out, std::string* error, const std::string& cpu) {
    char dir[] = "/tmp/vintarium-rig-XXXXXX";
    if (!mkdtemp(dir)) {
        if (error) *error = "mkdtemp failed";
        return false;
    }
    const std::string d = dir, s = d + "/x.s", o = d + "/x.o", b = d + "/x.bin", e = d + "/err.txt";
    {
        std::ofstream f(s);
        f << source << "\n";
    }
    const std::string as = tool(M68K_AS, "m68k-linux-gnu-as");
    const std::string oc = tool(M68K_OBJCOPY, "m68k-linux-gnu-objcopy");
    // The && skips objcopy when assembling fails, and 2>> appends its messages to those already in
    // the error file.
    const std::string cmd = as + " " + cpu + " -o " + o + " " + s + " 2>" + e + " && " + oc + " -O binary -j .text " +
                            o + " " + b + " 2>>" + e;
    bool ok = std::system(cmd.c_str()) == 0;
    if (ok) {
        std::ifstream f(b, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    } else if (error) {
        std::ifstream f(e);
        std::stringstream ss;
        ss << f.rdbuf();
        *error = ss.str();
    }
    // The files go first, since rmdir removes only an empty folder. After a failure some of them
    // may not exist, and the unlink result is ignored.
    for (const std::string& p : {s, o, b, e}) unlink(p.c_str());
    rmdir(dir);
    return ok;
}

bool load_asm(uint32_t addr, const std::string& source, const std::string& cpu) {
    std::vector<uint8_t> bytes;
    std::string err;
    if (!assemble(source, bytes, &err, cpu)) {
        ADD_FAILURE() << "assembler failed:\n" << err << "\nsource:\n" << source;
        return false;
    }
    load(addr, bytes);
    set_pc(addr);
    return true;
}

void set_pc(uint32_t addr) {
    m68k_setpc(addr);
    // Must follow m68k_setpc, as the two prefetched words are copied from the new instruction
    // pointer.
    std::memcpy(regs.prefetch, regs.insn_ptr, 4);
}

uint32_t pc() { return m68k_getpc(); }

int vector_taken() {
    uint32_t p = pc();
    if (p < vector_target(0) || p >= vector_target(256)) return -1;
    // Each target spans 16 bytes: a program counter of 0xA024 gives 0x24 / 16 = 2, the bus error
    // vector.
    return static_cast<int>((p - vector_target(0)) / 16);
}

uint32_t step() {
    uint32_t opcode = do_get_mem_word(regs.insn_ptr);
    uint32_t c = cpufunctbl[opcode](opcode);
    if (regs.special_flags & SPCFLAG_BUSERR) {
        // A zero busAddressErrPC leaves the program counter as the handler set it. Both the
        // address and the flag are cleared afterwards so that the next step does not complete the
        // same error again.
        if (busAddressErrPC) {
            m68k_setpc(busAddressErrPC);
            std::memcpy(regs.prefetch, regs.insn_ptr, 4);
        }
        busAddressErrPC = 0;
        regs.special_flags &= ~SPCFLAG_BUSERR;
    }
    return c;
}

uint32_t run(int n) {
    uint32_t total = 0;
    for (int i = 0; i < n; i++) total += step();
    return total;
}

// Tests the address before each step, so it returns 0 if already there. Reaching the limit returns
// normally too; callers check pc() to tell the two apart.
uint32_t run_until(uint32_t addr, int limit) {
    uint32_t total = 0;
    for (int i = 0; i < limit && pc() != addr; i++) total += step();
    return total;
}

// Reads the 14-byte frame without popping it, at offsets 0, 2, 6, 8 and 10; A7 must still be where
// the exception left it.
Frame0 frame0() {
    uint32_t sp = regs.registers[15];
    return {static_cast<uint16_t>(peek_word(sp)), peek_long(sp + 2), static_cast<uint16_t>(peek_word(sp + 6)),
            static_cast<uint16_t>(peek_word(sp + 8)), peek_long(sp + 10)};
}

// The same for the 6-byte frame: pushed from 0x8000, it starts at 0x7FFA with the program counter
// at 0x7FFC.
Frame frame() {
    uint32_t sp = regs.registers[15];
    return {static_cast<uint16_t>(peek_word(sp)), peek_long(sp + 2)};
}

} // namespace rig
