// Expands the instruction definitions into the per-opcode instruction table and groups opcodes
// that differ only in register or small immediate fields into handler families.
#include "core/table68k.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs through the combinations of a definition's variable bits and lets the definition's text
// decide what each one means. The bits are gathered into fields, the operand code and parse_ea
// turn fields into modes and registers, and the result is packed into table68k at the opcode's own
// index, with the definition number beside it in table68k_def. do_merges works on these records,
// so read_table68k, which also allocates both arrays, has to run first. Malformed text ends the
// process through table_fault; a combination that is no instruction is skipped without a message.
insn_record* table68k = nullptr;
uint8_t* table68k_def = nullptr;
int32_t nr_cpuop_funcs = 0;
static int32_t mismatch_count = 0;

// The number is stored with the name because the rows are not in numeric order: CHK stands at
// index 2 but has number 80, so a number cannot index this array. The row with the empty text ends
// the search in read_table68k and has to stay last.
const mnemonic_entry lookuptab[] = {
    {0, "ILLEGAL"},  {1, "OR"},       {80, "CHK"},     {81, "CHK2"},      {2, "AND"},      {3, "EOR"},
    {4, "ORSR"},     {5, "ANDSR"},    {6, "EORSR"},    {7, "SUB"},        {8, "SUBA"},     {9, "SUBX"},
    {10, "SBCD"},    {11, "ADD"},     {12, "ADDA"},    {13, "ADDX"},      {14, "ABCD"},    {15, "NEG"},
    {16, "NEGX"},    {17, "NBCD"},    {18, "CLR"},     {19, "NOT"},       {20, "TST"},     {21, "BTST"},
    {22, "BCHG"},    {23, "BCLR"},    {24, "BSET"},    {25, "CMP"},       {26, "CMPM"},    {27, "CMPA"},
    {28, "MVPRM"},   {29, "MVPMR"},   {30, "MOVE"},    {31, "MOVEA"},     {32, "MVSR2"},   {33, "MV2SR"},
    {34, "SWAP"},    {35, "EXG"},     {36, "EXT"},     {37, "MVMEL"},     {38, "MVMLE"},   {39, "TRAP"},
    {40, "MVR2USP"}, {41, "MVUSP2R"}, {43, "NOP"},     {42, "RESET"},     {45, "RTE"},     {46, "RTD"},
    {47, "LINK"},    {48, "UNLK"},    {49, "RTS"},     {44, "STOP"},      {50, "TRAPV"},   {51, "RTR"},
    {52, "JSR"},     {53, "JMP"},     {54, "BSR"},     {55, "Bcc"},       {56, "LEA"},     {57, "PEA"},
    {58, "DBcc"},    {59, "Scc"},     {60, "DIVU"},    {61, "DIVS"},      {62, "MULU"},    {63, "MULS"},
    {64, "ASR"},     {65, "ASL"},     {66, "LSR"},     {67, "LSL"},       {68, "ROL"},     {69, "ROR"},
    {70, "ROXL"},    {71, "ROXR"},    {72, "ASRW"},    {73, "ASLW"},      {74, "LSRW"},    {75, "LSLW"},
    {76, "ROLW"},    {77, "RORW"},    {78, "ROXLW"},   {79, "ROXRW"},     {83, "MOVE2C"},  {82, "MOVEC2"},
    {84, "CAS"},     {85, "CAS2"},    {87, "MULL"},    {86, "DIVL"},      {88, "BFTST"},   {89, "BFEXTU"},
    {90, "BFCHG"},   {91, "BFEXTS"},  {92, "BFCLR"},   {93, "BFFFO"},     {94, "BFSET"},   {95, "BFINS"},
    {96, "PACK"},    {97, "UNPK"},    {98, "TAS"},     {99, "BKPT"},      {100, "CALLM"},  {101, "RTM"},
    {102, "TRAPcc"}, {103, "MOVES"},  {104, "FPP"},    {105, "FDBcc"},    {106, "FScc"},   {107, "FTRAPcc"},
    {108, "FBcc"},   {108, "FBcc"},   {109, "FSAVE"},  {110, "FRESTORE"}, {111, "CINVL"},  {112, "CINVP"},
    {113, "CINVA"},  {114, "CPUSHL"}, {115, "CPUSHP"}, {116, "CPUSHA"},   {117, "MOVE16"}, {118, "MMUOP"},
    {0, ""}};

// Never returns, which is why mode_from_str can end with this call and the operand switch can
// leave rf unset on its error path.
[[noreturn]] static void table_fault(const char* what, const char* text) {
    std::fprintf(stderr, "Instruction table: %s in \"%s\"\n", what, text);
    std::abort();
}

// Compares four characters only, so s may point into a mode list with a comma, hyphen or bracket
// after the name. The index found is the mode number, so the names must keep the order of amodes,
// Dreg 0 to Immd 11.
int mode_from_str(const char* s) {
    static const char* const names[12] = {"Dreg", "Areg", "Aind", "Aipi", "Apdi", "Ad16",
                                          "Ad8r", "absw", "absl", "PC16", "PC8r", "Immd"};
    for (int m = 0; m < 12; m++)
        if (std::strncmp(s, names[m], 4) == 0) return m;
    table_fault("unknown mode name", s);
}

int32_t get_no_mismatches() { return mismatch_count; }

namespace {

// Opcode bits gathered under one field code. While bits is 0 the current definition has no such
// field and pos is -1.
struct field {
    uint32_t value = 0;
    int bits = 0;
    int pos = -1;
};

// One decoded operand of a definition text.
struct operand {
    bool used = false;
    int mode = am_none;
    uint32_t reg = 255; // register number or immediate value (low 8 bits)
    int pos = -1; // bit position of the varying field, -1 when none
    int kind = sk_reg;
};

// Parses an effective-address operand ("s" or "d" with an optional mode list) at *p.
// Returns false when the variant is not an instruction.
bool parse_ea(const char*& p, const char* text, const field& mode_f, const field& reg_f, bool is_dest_letter,
              operand& op) {
    int mode;
    uint32_t mf = mode_f.value, rf = reg_f.value;
    if (mf < 7) {
        mode = static_cast<int>(mf);
    } else {
        // Mode field 7 uses the register bits to pick the mode: 7 with 1 becomes absl, while 5 to
        // 7 give -1 and the variant is dropped.
        static const int m7[8] = {absw, absl, PC16, PC8r, Immd, -1, -1, -1};
        mode = m7[rf & 7];
    }
    // Set only by a list of accepted modes. It lifts the ban on PC-relative and immediate
    // destinations below, which a list starting with ! leaves in force.
    bool plain_list = false;
    bool ok = mode >= 0;
    if (*p == '[') {
        p++;
        bool refuse = false;
        if (*p == '!') {
            refuse = true;
            p++;
        }
        // A hyphen pair: accept only the first mode and turn it into the second.
        if (!refuse && p[4] == '-') {
            int from = mode_from_str(p);
            int to = mode_from_str(p + 5);
            p += 9;
            if (mode != from) ok = false;
            else mode = to;
        } else {
            bool listed = false;
            for (;;) {
                // The scan goes on after a match because p has to reach the closing bracket for
                // the check below.
                if (mode_from_str(p) == mode) listed = true;
                p += 4;
                if (*p == ',') {
                    p++;
                    continue;
                }
                break;
            }
            if (refuse) {
                if (listed) ok = false;
            } else {
                plain_list = true;
                if (!listed) ok = false;
            }
        }
        if (*p != ']') table_fault("malformed mode list", text);
        p++;
    }
    if (!ok) return false;
    if (is_dest_letter && !plain_list && (mode == PC16 || mode == PC8r || mode == Immd)) return false;
    op.used = true;
    op.mode = mode;
    op.reg = rf;
    // Up to Ad8r the register number may vary within a family. From absw on, the same bits choose
    // the mode itself, so varying them would change the instruction.
    op.pos = mode <= Ad8r ? reg_f.pos : -1;
    return true;
}

} // namespace

void read_table68k() {
    if (!table68k) table68k = new insn_record[65536];
    if (!table68k_def) table68k_def = new uint8_t[65536];
    for (int i = 0; i < 65536; i++) {
        std::memset(&table68k[i], 0, sizeof(insn_record));
        // The 0 left by memset would look like an assigned representative, and do_merges would
        // then skip the opcode.
        table68k[i].representative = -1;
        table68k_def[i] = 255;
    }

    for (int di = 0; di < n_defs68k; di++) {
        const insn_definition& def = defs68k[di];
        const char* text = def.text;
        int cached_mnemonic = -1;
        bool mnemonic_varies = false;
        for (const char* q = text; *q && *q != ' '; q++)
            if (*q == 'f') mnemonic_varies = true;

        // variable_count has to equal the number of 0 bits in the low 16 bits of fixed_mask: bitno
        // counts down once for each, and too small a count would make the shift amount negative.
        // With count 0 the loop still runs once, for the pattern itself.
        const uint32_t nvar = static_cast<uint32_t>(def.variable_count);
        for (uint32_t v = 0; v < (1u << nvar); v++) {
            // 1. Build the opcode and collect the field values.
            field f[19];
            uint32_t opc = def.pattern;
            int bitno = static_cast<int>(nvar) - 1;
            int k = 0;
            for (int b = 15; b >= 0; b--) {
                if (def.fixed_mask & (1u << b)) continue;
                uint32_t bit = (v >> bitno) & 1;
                bitno--;
                opc |= bit << b;
                // Bits arrive most significant first, so the value builds up by shifting and pos
                // is left at the field's lowest bit. A field in bits 11 to 9 holding 1, 0, 1 ends
                // with value 5, bits 3 and pos 9.
                field& fl = f[def.field_codes[k++]];
                fl.value = (fl.value << 1) | bit;
                fl.bits++;
                fl.pos = b;
            }
            // 2-4. Field adjustments and skipped variants.
            if (f[fld_j].bits && f[fld_j].value == 0) f[fld_j].value = 8;
            if (f[fld_z].bits && f[fld_z].value == 3) continue;
            if (f[fld_C].bits && f[fld_C].value == 1) continue;
            if (f[fld_I].bits) {
                // In 68000 family branches a displacement byte of 0 or 0xFF marks a longer form,
                // so those variants are dropped here. Other values are copied to i, the field that
                // the operand code reads.
                if (f[fld_I].value == 0 || f[fld_I].value == 0xFF) continue;
                f[fld_i] = f[fld_I];
            }
            if (f[fld_C].bits) f[fld_c] = f[fld_C];

            // 5. Mnemonic and size.
            char mnem[16];
            int mlen = 0;
            const char* p = text;
            int size = 2;
            while (*p && *p != ' ' && *p != '.') {
                if (mlen >= 15) table_fault("mnemonic too long", text);
                char ch = *p++;
                // A lower-case f in the name stands for a direction bit: a name written ASf gives
                // ASR for 0 and ASL for 1, which are separate rows of lookuptab.
                if (ch == 'f') ch = f[fld_f].value ? 'L' : 'R';
                mnem[mlen++] = ch;
            }
            mnem[mlen] = 0;
            if (*p == '.') {
                p++;
                switch (*p) {
                case 'B': size = 0; break;
                case 'W': size = 1; break;
                case 'L': size = 2; break;
                case 'z': size = static_cast<int>(f[fld_z].value); break;
                default: table_fault("bad size letter", text);
                }
                p++;
            }
            if (*p && *p != ' ') table_fault("junk after mnemonic", text);
            while (*p == ' ') p++;

            // Operands: a source, then after a comma a destination.
            operand ops[2];
            bool skip = false;
            for (int n = 0; n < 2 && *p && !skip; n++) {
                if (n == 1) {
                    if (*p != ',') table_fault("expected a comma", text);
                    p++;
                }
                operand& op = ops[n];
                switch (*p) {
                case 'D':
                case 'A': {
                    bool data = *p == 'D';
                    p++;
                    const field* rf;
                    if (*p == 'r') rf = &f[fld_r];
                    else if (*p == 'R') rf = &f[fld_R];
                    else if (*p == 'x' && !data) rf = nullptr;
                    else table_fault("bad register operand", text);
                    p++;
                    op.used = true;
                    op.mode = data ? Dreg : Areg;
                    op.reg = rf ? rf->value : 0;
                    op.pos = rf ? rf->pos : -1;
                    if (!data && *p == 'p') {
                        op.mode = Apdi;
                        p++;
                    } else if (!data && *p == 'P') {
                        op.mode = Aipi;
                        p++;
                    }
                    break;
                }
                case 'L':
                    p++;
                    op.used = true;
                    op.mode = absl;
                    break;
                case '#': {
                    p++;
                    op.used = true;
                    char c = *p++;
                    switch (c) {
                    case 'z': op.mode = Immd; break;
                    case '1': op.mode = imm1; break;
                    case '2': op.mode = imm2; break;
                    case 'i':
                        op.mode = immi;
                        op.kind = sk_i;
                        op.pos = f[fld_i].pos;
                        op.reg = static_cast<uint32_t>(static_cast<int8_t>(f[fld_i].value & 0xFF)) & 0xFF;
                        break;
                    case 'j':
                        op.mode = immi;
                        op.kind = sk_j;
                        op.pos = f[fld_j].pos;
                        // A field value of 0 has become 8 by now, so src_reg holds the adjusted
                        // count, while do_merges varies the raw bits.
                        op.reg = f[fld_j].value;
                        break;
                    case 'J':
                        op.mode = immi;
                        op.kind = sk_J;
                        op.pos = f[fld_J].pos;
                        op.reg = f[fld_J].value;
                        break;
                    case 'k':
                        op.mode = immi;
                        op.kind = sk_k;
                        op.pos = f[fld_k].pos;
                        op.reg = f[fld_k].value;
                        break;
                    case 'K':
                        op.mode = immi;
                        op.kind = sk_K;
                        op.pos = f[fld_K].pos;
                        op.reg = f[fld_K].value;
                        break;
                    case 'p':
                        op.mode = immi;
                        op.kind = sk_p;
                        op.pos = f[fld_p].pos;
                        op.reg = f[fld_K].value;
                        break;
                    default: table_fault("bad immediate operand", text);
                    }
                    break;
                }
                case 'd':
                case 's': {
                    bool dl = *p == 'd';
                    p++;
                    if (!parse_ea(p, text, dl ? f[fld_d] : f[fld_s], dl ? f[fld_D] : f[fld_S], dl, op)) skip = true;
                    break;
                }
                default: table_fault("bad operand", text);
                }
                if (!skip && op.mode == Areg && size == 0) skip = true;
            }
            // Has to come before the check for leftover text, because a skipped variant stops the
            // parsing early and may leave a second operand unread.
            if (skip) continue;
            if (*p) table_fault("junk after operands", text);

            // 6. Double match.
            insn_record& r = table68k[opc];
            // Two definitions that produce the same opcode are reported, but the later one still
            // overwrites the record.
            if (r.mnemonic != 0) std::fprintf(stderr, "Double match: %x: %s\n", opc, text);

            // 7. Mnemonic number.
            if (cached_mnemonic < 0 || mnemonic_varies) {
                int i = 0;
                for (; lookuptab[i].mnemonic_text[0]; i++)
                    if (std::strcmp(lookuptab[i].mnemonic_text, mnem) == 0) break;
                if (!lookuptab[i].mnemonic_text[0]) table_fault("mnemonic not in lookuptab", text);
                cached_mnemonic = lookuptab[i].mnemonic_number;
            }

            // 8-9. Fill the record.
            int mn = cached_mnemonic;
            // Numbers 21 to 24 are BTST, BCHG, BCLR and BSET. Their size follows the destination,
            // long for a data register and byte otherwise, so it can be set only after the
            // operands are parsed.
            if (mn == 21 || mn == 22 || mn == 23 || mn == 24) size = ops[1].mode == Dreg ? 2 : 0;
            uint32_t dead = 0, live = 0, jump = 0;
            for (int fl = 0; fl < 5; fl++) {
                // Each flag has a use code in the low three bits and an effect code in the next
                // three. X goes to bit 0 of the masks and C to bit 4. A value of 0x10 splits into
                // use 0 and effect 2, and so sets its flag's bit in both live and dead.
                uint32_t use = def.flag_info[fl] & 7, eff = (def.flag_info[fl] >> 3) & 7;
                if (use == 0) live |= 1u << fl;
                if (eff == 0 || eff == 2 || eff == 3) dead |= 1u << fl;
                if (use == 4 || eff == 6 || eff == 7) jump = 1;
            }
            r.mnemonic = static_cast<uint8_t>(mn);
            r.src_reg = ops[0].used ? static_cast<uint8_t>(ops[0].reg) : 255;
            r.dest_reg = ops[1].used ? static_cast<uint8_t>(ops[1].reg) : 255;
            r.src_pos = static_cast<int8_t>(ops[0].used ? ops[0].pos : -1);
            // do_merges varies a destination by three register bits, so an immediate second
            // operand with its own field gets -1 and its values stay in separate families.
            r.dest_pos = static_cast<int8_t>(ops[1].used && ops[1].kind == sk_reg ? ops[1].pos : -1);
            r.operand_use = 0;
            r.flags_dead = static_cast<uint8_t>(dead);
            r.flags_live = static_cast<uint8_t>(live);
            uint32_t smode = static_cast<uint32_t>(ops[0].used ? ops[0].mode : int(am_none));
            uint32_t dmode = static_cast<uint32_t>(ops[1].used ? ops[1].mode : int(am_none));
            // For OR.W #z with a data register as destination, size 1 gives 0x40, source mode Immd
            // (11) gives 0xB00 and the two operand bits give 0x600000: 0x600B40 before privilege,
            // level and jump are added.
            r.bits = (f[fld_c].value & 15) | (static_cast<uint32_t>(def.privilege_class & 3) << 4) |
                     (static_cast<uint32_t>(size & 3) << 6) | (smode << 8) |
                     (static_cast<uint32_t>(ops[0].used ? ops[0].kind : 0) << 13) | (dmode << 16) |
                     (ops[0].used ? 1u << 21 : 0) | (ops[1].used ? 1u << 22 : 0) |
                     (static_cast<uint32_t>(def.min_level & 7) << 24) | (jump << 27);
            table68k_def[opc] = static_cast<uint8_t>(di);
        }
    }
}

// Goes through the opcodes upwards. The first one not yet assigned starts a family, and the
// opcodes made by putting other values into its varying fields are pointed at it if their records
// agree. Going upwards is what makes the representative the lowest member.
void do_merges() {
    mismatch_count = 0;
    int32_t families = 0;
    for (uint32_t opc = 0; opc < 65536; opc++) {
        const insn_record rep = table68k[opc];
        if (rep.representative != -1 || rep.mnemonic == 0) continue;
        families++;
        uint32_t svals = 1, sbits = 0;
        if (rep.src_pos != -1) {
            switch (rep.stype()) {
            case sk_reg:
            case sk_j:
            case sk_k:
                svals = 8;
                sbits = 3;
                break;
            case sk_i:
                svals = 256;
                sbits = 8;
                break;
            case sk_J:
                svals = 16;
                sbits = 4;
                break;
            case sk_K:
                svals = 64;
                sbits = 6;
                break;
            case sk_p:
                svals = 4;
                sbits = 2;
                break;
            default:
                std::fprintf(stderr, "Instruction table: source kind %u at %x\n", rep.stype(), opc);
                std::abort();
            }
        }
        uint32_t dvals = rep.dest_pos != -1 ? 8 : 1;
        // For example 0x2000, MOVE.L D0,D0, has its source field at bit 0 and its destination
        // field at bit 9, so 64 codes are tried. With sv 1 and dv 1 the code is 0x2201, MOVE.L
        // D1,D1, which gets representative 0x2000.
        for (uint32_t sv = 0; sv < svals; sv++) {
            for (uint32_t dv = 0; dv < dvals; dv++) {
                uint32_t code = opc;
                if (rep.src_pos != -1) {
                    uint32_t m = ((1u << sbits) - 1) << rep.src_pos;
                    code = (code & ~m) | (sv << rep.src_pos);
                }
                if (rep.dest_pos != -1) {
                    uint32_t m = 7u << rep.dest_pos;
                    code = (code & ~m) | (dv << rep.dest_pos);
                }
                code &= 0xFFFF;
                insn_record& r = table68k[code];
                // src_reg and dest_reg are left out of the comparison, since they are what the
                // members of a family differ in.
                bool join = r.mnemonic == rep.mnemonic && r.size() == rep.size() && r.suse() == rep.suse() &&
                            r.duse() == rep.duse();
                if (join && rep.suse())
                    join = r.src_pos == rep.src_pos && r.smode() == rep.smode() && r.stype() == rep.stype();
                if (join && rep.duse()) join = r.dest_pos == rep.dest_pos && r.dmode() == rep.dmode();
                if (!join) {
                    // A mismatch is counted, not treated as an error. Where a definition left out
                    // 0 and 0xFF through field I, the tries with those two values meet opcodes
                    // which that definition did not fill.
                    mismatch_count++;
                    continue;
                }
                if (code != opc) r.representative = static_cast<int32_t>(opc);
            }
        }
    }
    nr_cpuop_funcs = families;
}
