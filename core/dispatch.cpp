// The dispatch table: built once at start-up from the instruction table and one compiled handler
// list; op_illg_1 serves every opcode without a handler. Also the register-mask scan tables.
#include "core/dispatch.h"

#include <cstdio>
#include <cstdlib>

#include "core/events.h"
#include "core/memory.h"
#include "core/table68k.h"
#include "cpu/handlers/frame.h"

// Maps each of the 65536 opcodes to the function that executes it. init_m68k prepares the mask
// tables and the instruction table, after which build_cpufunctbl fills cpufunctbl from the list
// that cpu_level and cpu_compatible select. Both settings must therefore be in place before the
// build, and a later change takes effect only after another one. Opcodes left without a handler go
// to op_illg_1, which raises the illegal-instruction exception through op_illg.
opcode_handler cpufunctbl[65536];
int32_t cpu_level = 0;
int32_t cpu_compatible = 0;

int32_t movem_index1[256], movem_index2[256], movem_next[256];
int32_t fpp_movem_index1[256], fpp_movem_index2[256], fpp_movem_next[256];

static const handler_entry* const handler_lists[n_handler_lists] = {
    op_smalltbl_0_ff, op_smalltbl_1_ff, op_smalltbl_2_ff, op_smalltbl_3_ff, op_smalltbl_4_ff, op_smalltbl_5_ff};

const handler_entry* handler_list(int n) { return n >= 0 && n < n_handler_lists ? handler_lists[n] : nullptr; }

int handler_list_length(int n) {
    const handler_entry* l = handler_list(n);
    int k = 0;
    if (l)
        while (l[k].handler) k++;
    return k;
}

const handler_info* find_handler_info(opcode_handler h) {
    for (int u = 0; u < cpu_handler_unit_count; u++)
        for (const handler_info* i = cpu_handler_units[u]; i->handler; i++)
            if (i->handler == h) return i;
    return nullptr;
}

int selected_handler_list() {
    switch (cpu_level) {
    case 4: return 0;
    case 3: return 1;
    case 2: return 2;
    case 1: return 3;
    default: return cpu_compatible ? 5 : 4;
    }
}

static void build_scan_tables() {
    for (int m = 0; m < 256; m++) {
        int lo = 0;
        while (lo < 8 && !(m & (1 << lo))) lo++;
        // For m = 0x28 the lowest bit is 3, which gives 3, 4 and the remaining mask 0x20. The scan
        // from the top finds bit 5 and gives 2, 5 and 0x08.
        movem_index1[m] = lo;
        movem_index2[m] = 7 - lo;
        movem_next[m] = m & ~(1 << lo); // bit 8 when none: m stays
        int hi = 7;
        while (hi >= 0 && !(m & (1 << hi))) hi--;
        fpp_movem_index1[m] = 7 - hi;
        fpp_movem_index2[m] = hi;
        fpp_movem_next[m] = hi >= 0 ? (m & ~(1 << hi)) : m;
    }
}

void init_m68k() {
    build_scan_tables();
    read_table68k();
    do_merges();
    build_cpufunctbl();
}

void build_cpufunctbl() {
    const handler_entry* list = handler_lists[selected_handler_list()];
    for (auto& h : cpufunctbl) h = op_illg_1;
    for (const handler_entry* e = list; e->handler; e++)
        if (!e->override) cpufunctbl[e->opcode] = e->handler;
    for (uint32_t opc = 0; opc < 65536; opc++) {
        const insn_record& r = table68k[opc];
        // Opcodes without a mnemonic or above the current level keep what the first pass gave
        // them, and so do those with representative -1, which have no other opcode to copy from.
        if (!r.mnemonic || static_cast<int32_t>(r.level()) > cpu_level || r.representative == -1) continue;
        opcode_handler h = cpufunctbl[r.representative];
        if (h == op_illg_1) {
            std::fprintf(stderr, "Dispatch table: no handler for family %x of opcode %x\n",
                         static_cast<unsigned>(r.representative), opc);
            std::abort();
        }
        cpufunctbl[opc] = h;
    }
    // Overrides come last: set earlier, they could be overwritten by the family copy above or be
    // spread to a whole family.
    for (const handler_entry* e = list; e->handler; e++)
        if (e->override) cpufunctbl[e->opcode] = e->handler;
}

void install_handler_list(int n) {
    // Lists 4 and 5 share level 0, and cpu_compatible tells them apart.
    static constexpr int32_t level[n_handler_lists] = {4, 3, 2, 1, 0, 0};
    if (n < 0 || n >= n_handler_lists) return;
    cpu_level = level[n];
    cpu_compatible = n == 5 ? 1 : 0;
    // The instruction table doesn't depend on the level, so later calls reuse it and rebuild only
    // the dispatch table.
    if (!table68k) {
        build_scan_tables();
        read_table68k();
        do_merges();
    }
    build_cpufunctbl();
}

uint32_t op_illg(uint32_t opcode) {
    uint32_t line = (opcode >> 12) & 15;
    Exception(line == 0xA ? 10 : line == 0xF ? 11 : 4, 0);
    return 4;
}

uint32_t op_illg_1(uint32_t opcode) {
    // MOVEC to a control register with no illegal-instruction vector: a 68020 program on a
    // machine that cannot run it; leave after this instruction through the normal shut-down.
    if (opcode == 0x4E7B && get_long(16) == 0) {
        std::puts("This program requires a 68020 CPU!");
        broken_in = 1;
        regs.special_flags |= SPCFLAG_BRK;
        bQuitProgram = 1;
    }
    return op_illg(opcode);
}

void mmu_op(uint32_t opcode) {
    if ((opcode & 0xFE0) == 0x500) std::puts("PFLUSH");
    else if ((opcode & 0xFD8) == 0x548) std::puts("PTEST");
    else op_illg(opcode);
}

int cctrue(int cc) {
    return fr::condition(cc, regflags.carry, regflags.zero, regflags.negative, regflags.overflow) ? 1 : 0;
}

void dump_counts() {}
