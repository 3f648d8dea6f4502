// Instruction definitions (defs68k) and the decoded instruction table (table68k).
// The same code runs in the emulator (init_m68k) and in the build-time handler generator, so the
// generated handler lists always match the table the dispatch is built from.
#pragma once
#include <cstdint>

// Field codes of the variable bits of a definition's pattern.
enum : uint8_t {
    fld_none = 0,
    fld_c = 2,
    fld_C = 3,
    fld_f = 4,
    fld_i = 5,
    fld_I = 6,
    fld_j = 7,
    fld_J = 8,
    fld_k = 9,
    fld_K = 10,
    fld_s = 11,
    fld_S = 12,
    fld_d = 13,
    fld_D = 14,
    fld_r = 15,
    fld_R = 16,
    fld_z = 17,
    fld_p = 18
};

struct insn_definition {
    uint32_t pattern; // fixed bits; variable bits 0
    int32_t variable_count; // 0..16
    uint8_t field_codes[16]; // field of each variable bit, most significant first
    uint32_t fixed_mask; // 1 for each fixed bit
    int32_t min_level; // 0 68000, 1 68010, 2 68020, 3 68020+FPU, 4 68040
    int32_t privilege_class; // 2: supervisor only
    uint32_t flag_info[5]; // X N Z V C: use code bits 0-2, effect code bits 3-5
    uint8_t operand_use;
    const char* text; // "OR.z    #z,d[!Areg]"
};
extern const insn_definition defs68k[];
extern const int32_t n_defs68k;
// Definition numbers (rows of defs68k) that the handler lists treat apart.
constexpr int DEF_MOVE_FROM_SR = 39; // "MVSR2.W d[!Areg]": list 4 has its own 68000 handler
constexpr int DEF_RTE = 71; // "RTE": list 4 has its own 68000 handler
constexpr int DEF_BCC_L = 99; // "Bcc.L #2": Bcc.B with displacement 0xFF on the 68000

// Addressing-mode numbers of the table.
enum amodes : int32_t {
    Dreg = 0,
    Areg,
    Aind,
    Aipi,
    Apdi,
    Ad16,
    Ad8r,
    absw,
    absl,
    PC16,
    PC8r,
    Immd,
    imm0,
    imm1,
    imm2,
    immi,
    am_none
};
// Source kinds (bits 13-15 of the record's bit field).
enum : int32_t { sk_reg = 0, sk_i = 1, sk_J = 2, sk_j = 3, sk_k = 4, sk_K = 5, sk_p = 7 };

struct insn_record {
    int32_t representative; // lowest opcode of the family for other members, else -1
    uint8_t dest_reg; // 255 when none
    uint8_t src_reg; // 255 when none
    int8_t dest_pos; // -1 when the family does not vary it
    int8_t src_pos;
    uint8_t operand_use;
    uint8_t flags_dead;
    uint8_t flags_live;
    uint8_t mnemonic; // 0: not an instruction
    uint32_t bits; // cc 0-3, priv 4-5, size 6-7, smode 8-12, stype 13-15, dmode 16-20,
                   // suse 21, duse 22, level 24-26, jump 27

    uint32_t cc() const { return bits & 15; }
    uint32_t plev() const { return (bits >> 4) & 3; }
    uint32_t size() const { return (bits >> 6) & 3; }
    uint32_t smode() const { return (bits >> 8) & 31; }
    uint32_t stype() const { return (bits >> 13) & 7; }
    uint32_t dmode() const { return (bits >> 16) & 31; }
    uint32_t suse() const { return (bits >> 21) & 1; }
    uint32_t duse() const { return (bits >> 22) & 1; }
    uint32_t level() const { return (bits >> 24) & 7; }
    uint32_t jump() const { return (bits >> 27) & 1; }
};
static_assert(sizeof(insn_record) == 16, "insn_record is 16 bytes");

struct mnemonic_entry {
    int32_t mnemonic_number;
    const char* mnemonic_text;
};
extern const mnemonic_entry lookuptab[];

extern insn_record* table68k; // 65536 records, allocated by read_table68k, never freed
extern uint8_t* table68k_def; // definition number that produced each opcode, 255 for none
extern int32_t nr_cpuop_funcs; // number of families after do_merges

void read_table68k();
void do_merges();
int mode_from_str(const char* s);
int32_t get_no_mismatches();
