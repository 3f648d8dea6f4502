// The 179 instruction definitions of the processor family, in table order.
// Each row: opcode pattern (bits 15..0; 0/1 fixed, letters name the variable fields), text
// (mnemonic, size, operands), lowest processor level, privilege class. The packed record is built
// at compile time from the pattern.
#include "core/table68k.h"

namespace {

// Turns a list of readable opcode patterns into packed records while the program is being
// compiled. Each row goes through D, which walks the 16 pattern characters from bit 15 down, folds
// the digits into a mask and a value, and asks field_code for the code of each letter. The records
// form the constant array defs68k, and n_defs68k gives its length. The array needs no start-up
// code and never changes, so an unknown letter or a pattern of the wrong length stops the build
// instead of surfacing as a wrong decode. Case matters: s and S, or d and D, are different fields.
constexpr uint8_t field_code(char ch) {
    switch (ch) {
    case 'c': return fld_c;
    case 'C': return fld_C;
    case 'f': return fld_f;
    case 'i': return fld_i;
    case 'I': return fld_I;
    case 'j': return fld_j;
    case 'J': return fld_J;
    case 'k': return fld_k;
    case 'K': return fld_K;
    case 's': return fld_s;
    case 'S': return fld_S;
    case 'd': return fld_d;
    case 'D': return fld_D;
    case 'r': return fld_r;
    case 'R': return fld_R;
    case 'z': return fld_z;
    case 'p': return fld_p;
    // 0xFF marks a character with no field code, so no fld_ constant may take that value. A new
    // pattern letter needs a case here before a row can use it; until then D rejects the row.
    default: return 0xFF;
    }
}

// Flag use/effect codes are not tabulated per definition; every flag is recorded as
// "undetermined" (use 3, effect 5). Nothing reads them.
constexpr uint32_t flags_undetermined = (5u << 3) | 3u;

// Builds one record from a table row. The parameter type char[17] accepts a literal of exactly 16
// characters plus its terminator, so a pattern that is one bit short or long doesn't compile. For
// example, "0111rrr0iiiiiiii" has digits in bits 15 to 12 and bit 8, which gives fixed_mask 0xF100
// and pattern 0x7000; the letters give three codes for r followed by eight for i, so
// variable_count ends at 11.
constexpr insn_definition D(const char (&pat)[17], const char* text, int level, int priv) {
    // The braces zero every field that has no initial value of its own. The loop depends on this:
    // it only ORs bits into the mask and the pattern, and it uses variable_count as the next free
    // index. Reading an uninitialised field would also not be allowed in a constant expression.
    insn_definition d{};
    for (int b = 0; b < 16; b++) {
        char ch = pat[b];
        // The leftmost character is bit 15 and the last one bit 0, so a pattern reads like the
        // opcode written in binary.
        uint32_t bit = 1u << (15 - b);
        if (ch == '0' || ch == '1') {
            // A 0 and a 1 both enter the mask, but only a 1 enters the value. An opcode w
            // therefore fits the row's digits when (w & fixed_mask) == pattern. NOP has no
            // letters, so its mask is 0xFFFF and its value 0x4E71, and exactly one opcode fits.
            d.fixed_mask |= bit;
            if (ch == '1') d.pattern |= bit;
        } else {
            uint8_t code = field_code(ch);
            if (code == 0xFF) throw "bad pattern letter"; // a compile-time error
            // One code is stored per letter and not per field, in order from the high bit to the
            // low. The nth code thus belongs to the nth clear bit of fixed_mask counted from bit
            // 15, and a field of three bits takes three entries. The MOVE rows with both operands
            // variable, such as "0001DDDdddsssSSS", need 12. A write beyond the end of the array
            // would not be a constant expression, so it would stop the build as well.
            d.field_codes[d.variable_count++] = code;
        }
    }
    // The rows use levels 0 to 4, the same range as cpu_level in the dispatch table.
    d.min_level = level;
    // The rows use classes 0, 1 and 2. Class 2 stands on instructions such as RTE, STOP and RESET,
    // which need supervisor mode on every processor of the family that has them. Class 1 stands on
    // row 39 alone, the word move from the status register (opcodes from 0x40C0): a 68000 lets
    // user mode execute it, while a 68010 and its successors do not.
    d.privilege_class = priv;
    // Each flag entry gets the same value, (5 << 3) | 3 = 43, with the use in the low three bits
    // and the effect above them.
    for (auto& f : d.flag_info) f = flags_undetermined;
    d.operand_use = 0;
    // The texts are string literals, which live as long as the program, so the pointer handed in
    // here stays valid and needs no owner.
    d.text = text;
    return d;
}

} // namespace

// constinit demands that the whole array be computed by the compiler. D is only constexpr, so
// without it the compiler could fall back to filling the table at start-up, and the throw in D
// would become a run-time exception. It also means that the records are complete before any static
// constructor runs. Patterns may overlap: 0x4AFC fits both row 57 and row 58, and rows 34 and 35
// have the same pattern and differ only in their mode lists, [Areg] against [!Areg]. A pattern is
// therefore not enough to identify a row, and the bracketed lists must be kept exact when rows are
// edited.
constinit const insn_definition defs68k[] = {
    D("0000000000111100", "ORSR.B  #1", 0, 0), // 0
    D("0000000001111100", "ORSR.W  #1", 0, 2), // 1
    D("00000zz011sssSSS", "CHK2.z  #1,s[!Dreg,Areg,Aipi,Apdi,Immd]", 2, 0), // 2
    D("00000000zzdddDDD", "OR.z    #z,d[!Areg]", 0, 0), // 3
    D("0000001000111100", "ANDSR.B #1", 0, 0), // 4
    D("0000001001111100", "ANDSR.W #1", 0, 2), // 5
    D("00000010zzdddDDD", "AND.z   #z,d[!Areg]", 0, 0), // 6
    D("00000100zzdddDDD", "SUB.z   #z,d[!Areg]", 0, 0), // 7
    D("00000110zzdddDDD", "ADD.z   #z,d[!Areg]", 0, 0), // 8
    D("0000011011sssSSS", "CALLM   s[!Dreg,Areg,Aipi,Apdi,Immd]", 2, 0), // 9
    D("0000011011sssSSS", "RTM     s[Dreg,Areg]", 2, 0), // 10
    D("0000100000sssSSS", "BTST    #1,s[!Areg]", 0, 0), // 11
    D("0000100001sssSSS", "BCHG    #1,s[!Areg,Immd]", 0, 0), // 12
    D("0000100010sssSSS", "BCLR    #1,s[!Areg,Immd]", 0, 0), // 13
    D("0000100011sssSSS", "BSET    #1,s[!Areg,Immd]", 0, 0), // 14
    D("0000101000111100", "EORSR.B #1", 0, 0), // 15
    D("0000101001111100", "EORSR.W #1", 0, 2), // 16
    D("00001010zzdddDDD", "EOR.z   #z,d[!Areg]", 0, 0), // 17
    D("00001100zzsssSSS", "CMP.z   #z,s[!Areg,Immd]", 0, 0), // 18
    D("0000101011sssSSS", "CAS.B   #1,s[!Dreg,Areg,Immd,PC8r,PC16]", 2, 0), // 19
    D("0000110011sssSSS", "CAS.W   #1,s[!Dreg,Areg,Immd,PC8r,PC16]", 2, 0), // 20
    D("0000110011111100", "CAS2.W  #2", 2, 0), // 21
    D("00001110zzsssSSS", "MOVES.z #1,s[!Dreg,Areg,Immd,PC8r,PC16]", 2, 2), // 22
    D("0000111011sssSSS", "CAS.L   #1,s[!Dreg,Areg,Immd,PC8r,PC16]", 2, 0), // 23
    D("0000111011111100", "CAS2.L  #2", 2, 0), // 24
    D("0000rrr100dddDDD", "MVPMR.W d[Areg-Ad16],Dr", 0, 0), // 25
    D("0000rrr101dddDDD", "MVPMR.L d[Areg-Ad16],Dr", 0, 0), // 26
    D("0000rrr110dddDDD", "MVPRM.W Dr,d[Areg-Ad16]", 0, 0), // 27
    D("0000rrr111dddDDD", "MVPRM.L Dr,d[Areg-Ad16]", 0, 0), // 28
    D("0000rrr100sssSSS", "BTST    Dr,s[!Areg]", 0, 0), // 29
    D("0000rrr101sssSSS", "BCHG    Dr,s[!Areg,Immd]", 0, 0), // 30
    D("0000rrr110sssSSS", "BCLR    Dr,s[!Areg,Immd]", 0, 0), // 31
    D("0000rrr111sssSSS", "BSET    Dr,s[!Areg,Immd]", 0, 0), // 32
    D("0001DDDdddsssSSS", "MOVE.B  s,d[!Areg]", 0, 0), // 33
    D("0010DDDdddsssSSS", "MOVEA.L s,d[Areg]", 0, 0), // 34
    D("0010DDDdddsssSSS", "MOVE.L  s,d[!Areg]", 0, 0), // 35
    D("0011DDDdddsssSSS", "MOVEA.W s,d[Areg]", 0, 0), // 36
    D("0011DDDdddsssSSS", "MOVE.W  s,d[!Areg]", 0, 0), // 37
    D("01000000zzdddDDD", "NEGX.z  d[!Areg]", 0, 0), // 38
    D("0100000011dddDDD", "MVSR2.W d[!Areg]", 0, 1), // 39
    D("01000010zzdddDDD", "CLR.z   d[!Areg]", 0, 0), // 40
    D("0100001011dddDDD", "MVSR2.B d[!Areg]", 1, 0), // 41
    D("01000100zzdddDDD", "NEG.z   d[!Areg]", 0, 0), // 42
    D("0100010011sssSSS", "MV2SR.B s[!Areg]", 0, 0), // 43
    D("01000110zzdddDDD", "NOT.z   d[!Areg]", 0, 0), // 44
    D("0100011011sssSSS", "MV2SR.W s[!Areg]", 0, 2), // 45
    D("0100100000001rrr", "LINK.L  Ar,#2", 2, 0), // 46
    D("0100100000dddDDD", "NBCD.B  d[!Areg]", 0, 0), // 47
    D("0100100001001kkk", "BKPT    #k", 2, 0), // 48
    D("0100100001sssSSS", "SWAP.W  s[Dreg]", 0, 0), // 49
    D("0100100001sssSSS", "PEA.L   s[!Dreg,Areg,Aipi,Apdi,Immd]", 0, 0), // 50
    D("0100100010dddDDD", "EXT.W   d[Dreg]", 0, 0), // 51
    D("0100100010dddDDD", "MVMLE.W #1,d[!Dreg,Areg,Aipi]", 0, 0), // 52
    D("0100100011dddDDD", "EXT.L   d[Dreg]", 0, 0), // 53
    D("0100100011dddDDD", "MVMLE.L #1,d[!Dreg,Areg,Aipi]", 0, 0), // 54
    D("0100100111dddDDD", "EXT.B   d[Dreg]", 0, 0), // 55
    D("01001010zzsssSSS", "TST.z   s", 0, 0), // 56
    D("0100101011dddDDD", "TAS.B   d[!Areg]", 0, 0), // 57
    D("0100101011111100", "ILLEGAL", 0, 0), // 58
    D("0100110000sssSSS", "MULL.L  #1,s[!Areg]", 2, 0), // 59
    D("0100110001sssSSS", "DIVL.L  #1,s[!Areg]", 2, 0), // 60
    D("0100110010sssSSS", "MVMEL.W #1,s[!Dreg,Areg,Apdi,Immd]", 0, 0), // 61
    D("0100110011sssSSS", "MVMEL.L #1,s[!Dreg,Areg,Apdi,Immd]", 0, 0), // 62
    D("010011100100JJJJ", "TRAP    #J", 0, 0), // 63
    D("0100111001010rrr", "LINK.W  Ar,#1", 0, 0), // 64
    D("0100111001011rrr", "UNLK.L  Ar", 0, 0), // 65
    D("0100111001100rrr", "MVR2USP.L Ar", 0, 2), // 66
    D("0100111001101rrr", "MVUSP2R.L Ar", 0, 2), // 67
    D("0100111001110000", "RESET", 0, 2), // 68
    D("0100111001110001", "NOP", 0, 0), // 69
    D("0100111001110010", "STOP    #1", 0, 2), // 70
    D("0100111001110011", "RTE", 0, 2), // 71
    D("0100111001110100", "RTD     #1", 0, 0), // 72
    D("0100111001110101", "RTS", 0, 0), // 73
    D("0100111001110110", "TRAPV", 0, 0), // 74
    D("0100111001110111", "RTR", 0, 0), // 75
    D("0100111001111010", "MOVEC2  #1", 1, 2), // 76
    D("0100111001111011", "MOVE2C  #1", 1, 2), // 77
    D("0100111010sssSSS", "JSR.L   s[!Dreg,Areg,Aipi,Apdi,Immd]", 0, 0), // 78
    D("0100rrr100sssSSS", "CHK.L   s[!Areg],Dr", 0, 0), // 79
    D("0100rrr110sssSSS", "CHK.W   s[!Areg],Dr", 0, 0), // 80
    D("0100111011sssSSS", "JMP.L   s[!Dreg,Areg,Aipi,Apdi,Immd]", 0, 0), // 81
    D("0100rrr111sssSSS", "LEA.L   s[!Dreg,Areg,Aipi,Apdi,Immd],Ar", 0, 0), // 82
    D("0101jjj001dddDDD", "ADDA.W  #j,d[Areg]", 0, 0), // 83
    D("0101jjj010dddDDD", "ADDA.L  #j,d[Areg]", 0, 0), // 84
    D("0101jjj0zzdddDDD", "ADD.z   #j,d[!Areg]", 0, 0), // 85
    D("0101jjj101dddDDD", "SUBA.W  #j,d[Areg]", 0, 0), // 86
    D("0101jjj110dddDDD", "SUBA.L  #j,d[Areg]", 0, 0), // 87
    D("0101jjj1zzdddDDD", "SUB.z   #j,d[!Areg]", 0, 0), // 88
    D("0101cccc11001rrr", "DBcc.W  Dr,#1", 0, 0), // 89
    D("0101cccc11dddDDD", "Scc.B   d[!Areg]", 0, 0), // 90
    D("0101cccc11111010", "TRAPcc  #1", 2, 0), // 91
    D("0101cccc11111011", "TRAPcc  #2", 2, 0), // 92
    D("0101cccc11111100", "TRAPcc", 2, 0), // 93
    D("0110000100000000", "BSR.W   #1", 0, 0), // 94
    D("01100001IIIIIIII", "BSR.B   #i", 0, 0), // 95
    D("0110000111111111", "BSR.L   #2", 0, 0), // 96
    D("0110CCCC00000000", "Bcc.W   #1", 0, 0), // 97
    D("0110CCCCIIIIIIII", "Bcc.B   #i", 0, 0), // 98
    D("0110CCCC11111111", "Bcc.L   #2", 0, 0), // 99
    D("0111rrr0iiiiiiii", "MOVE.L  #i,Dr", 0, 0), // 100
    D("1000rrr0zzsssSSS", "OR.z    s[!Areg],Dr", 0, 0), // 101
    D("1000rrr011sssSSS", "DIVU.W  s[!Areg],Dr", 0, 0), // 102
    D("1000rrr100dddDDD", "SBCD.B  d[Dreg],Dr", 0, 0), // 103
    D("1000rrr100dddDDD", "SBCD.B  d[Areg-Apdi],Arp", 0, 0), // 104
    D("1000rrr1zzdddDDD", "OR.z    Dr,d[!Areg,Dreg]", 0, 0), // 105
    D("1000rrr101dddDDD", "PACK    d[Dreg],Dr", 2, 0), // 106
    D("1000rrr101dddDDD", "PACK    d[Areg-Apdi],Arp", 2, 0), // 107
    D("1000rrr110dddDDD", "UNPK    d[Dreg],Dr", 2, 0), // 108
    D("1000rrr110dddDDD", "UNPK    d[Areg-Apdi],Arp", 2, 0), // 109
    D("1000rrr111sssSSS", "DIVS.W  s[!Areg],Dr", 0, 0), // 110
    D("1001rrr0zzsssSSS", "SUB.z   s,Dr", 0, 0), // 111
    D("1001rrr011sssSSS", "SUBA.W  s,Ar", 0, 0), // 112
    D("1001rrr1zzdddDDD", "SUBX.z  d[Dreg],Dr", 0, 0), // 113
    D("1001rrr1zzdddDDD", "SUBX.z  d[Areg-Apdi],Arp", 0, 0), // 114
    D("1001rrr1zzdddDDD", "SUB.z   Dr,d[!Areg,Dreg]", 0, 0), // 115
    D("1001rrr111sssSSS", "SUBA.L  s,Ar", 0, 0), // 116
    D("1011rrr0zzsssSSS", "CMP.z   s,Dr", 0, 0), // 117
    D("1011rrr011sssSSS", "CMPA.W  s,Ar", 0, 0), // 118
    D("1011rrr111sssSSS", "CMPA.L  s,Ar", 0, 0), // 119
    D("1011rrr1zzdddDDD", "CMPM.z  d[Areg-Aipi],ArP", 0, 0), // 120
    D("1011rrr1zzdddDDD", "EOR.z   Dr,d[!Areg]", 0, 0), // 121
    D("1100rrr0zzsssSSS", "AND.z   s[!Areg],Dr", 0, 0), // 122
    D("1100rrr011sssSSS", "MULU.W  s[!Areg],Dr", 0, 0), // 123
    D("1100rrr100dddDDD", "ABCD.B  d[Dreg],Dr", 0, 0), // 124
    D("1100rrr100dddDDD", "ABCD.B  d[Areg-Apdi],Arp", 0, 0), // 125
    D("1100rrr1zzdddDDD", "AND.z   Dr,d[!Areg,Dreg]", 0, 0), // 126
    D("1100rrr101dddDDD", "EXG.L   Dr,d[Dreg]", 0, 0), // 127
    D("1100rrr101dddDDD", "EXG.L   Ar,d[Areg]", 0, 0), // 128
    D("1100rrr110dddDDD", "EXG.L   Dr,d[Areg]", 0, 0), // 129
    D("1100rrr111sssSSS", "MULS.W  s[!Areg],Dr", 0, 0), // 130
    D("1101rrr0zzsssSSS", "ADD.z   s,Dr", 0, 0), // 131
    D("1101rrr011sssSSS", "ADDA.W  s,Ar", 0, 0), // 132
    D("1101rrr1zzdddDDD", "ADDX.z  d[Dreg],Dr", 0, 0), // 133
    D("1101rrr1zzdddDDD", "ADDX.z  d[Areg-Apdi],Arp", 0, 0), // 134
    D("1101rrr1zzdddDDD", "ADD.z   Dr,d[!Areg,Dreg]", 0, 0), // 135
    D("1101rrr111sssSSS", "ADDA.L  s,Ar", 0, 0), // 136
    D("1110jjjfzz000RRR", "ASf.z   #j,DR", 0, 0), // 137
    D("1110jjjfzz001RRR", "LSf.z   #j,DR", 0, 0), // 138
    D("1110jjjfzz010RRR", "ROXf.z  #j,DR", 0, 0), // 139
    D("1110jjjfzz011RRR", "ROf.z   #j,DR", 0, 0), // 140
    D("1110rrrfzz100RRR", "ASf.z   Dr,DR", 0, 0), // 141
    D("1110rrrfzz101RRR", "LSf.z   Dr,DR", 0, 0), // 142
    D("1110rrrfzz110RRR", "ROXf.z  Dr,DR", 0, 0), // 143
    D("1110rrrfzz111RRR", "ROf.z   Dr,DR", 0, 0), // 144
    D("1110000f11dddDDD", "ASfW.W  d[!Dreg,Areg]", 0, 0), // 145
    D("1110001f11dddDDD", "LSfW.W  d[!Dreg,Areg]", 0, 0), // 146
    D("1110010f11dddDDD", "ROXfW.W d[!Dreg,Areg]", 0, 0), // 147
    D("1110011f11dddDDD", "ROfW.W  d[!Dreg,Areg]", 0, 0), // 148
    D("1110100011sssSSS", "BFTST   #1,s[!Areg,Apdi,Aipi,Immd]", 2, 0), // 149
    D("1110100111sssSSS", "BFEXTU  #1,s[!Areg,Apdi,Aipi,Immd]", 2, 0), // 150
    D("1110101011sssSSS", "BFCHG   #1,s[!Areg,Apdi,Aipi,Immd,PC8r,PC16]", 2, 0), // 151
    D("1110101111sssSSS", "BFEXTS  #1,s[!Areg,Apdi,Aipi,Immd]", 2, 0), // 152
    D("1110110011sssSSS", "BFCLR   #1,s[!Areg,Apdi,Aipi,Immd,PC8r,PC16]", 2, 0), // 153
    D("1110110111sssSSS", "BFFFO   #1,s[!Areg,Apdi,Aipi,Immd]", 2, 0), // 154
    D("1110111011sssSSS", "BFSET   #1,s[!Areg,Apdi,Aipi,Immd,PC8r,PC16]", 2, 0), // 155
    D("1110111111sssSSS", "BFINS   #1,s[!Areg,Apdi,Aipi,Immd,PC8r,PC16]", 2, 0), // 156
    D("1111001000sssSSS", "FPP     #1,s", 3, 0), // 157
    D("1111001001sssSSS", "FDBcc   #1,s[Areg-Dreg]", 3, 0), // 158
    D("1111001001sssSSS", "FScc    #1,s[!Areg,Immd,PC8r,PC16]", 3, 0), // 159
    D("1111001001111010", "FTRAPcc #1", 3, 0), // 160
    D("1111001001111011", "FTRAPcc #2", 3, 0), // 161
    D("1111001001111100", "FTRAPcc", 3, 0), // 162
    D("1111001010KKKKKK", "FBcc    #K,#1", 3, 0), // 163
    D("1111001011KKKKKK", "FBcc    #K,#2", 3, 0), // 164
    D("1111001100sssSSS", "FSAVE   s[!Dreg,Areg,Aipi,Immd,PC8r,PC16]", 3, 2), // 165
    D("1111001101sssSSS", "FRESTORE s[!Dreg,Areg,Apdi,Immd]", 3, 2), // 166
    D("11110101iiiiiSSS", "MMUOP   #i,s", 4, 0), // 167
    D("11110100pp001rrr", "CINVL   #p,Ar", 4, 2), // 168
    D("11110100pp010rrr", "CINVP   #p,Ar", 4, 2), // 169
    D("11110100pp011rrr", "CINVA   #p", 4, 2), // 170
    D("11110100pp101rrr", "CPUSHL  #p,Ar", 4, 2), // 171
    D("11110100pp110rrr", "CPUSHP  #p,Ar", 4, 2), // 172
    D("11110100pp111rrr", "CPUSHA  #p", 4, 2), // 173
    D("1111011000100rrr", "MOVE16  ArP,AxP", 4, 0), // 174
    D("1111011000sssSSS", "MOVE16  s[Dreg-Aipi],L", 4, 0), // 175
    D("1111011000dddDDD", "MOVE16  L,d[Areg-Aipi]", 4, 0), // 176
    D("1111011000sssSSS", "MOVE16  s[Aind],L", 4, 0), // 177
    D("1111011000dddDDD", "MOVE16  L,d[Aipi-Aind]", 4, 0), // 178

};
// Derived from the array, so a loop bounded by it follows the table when rows are added or
// removed.
const int32_t n_defs68k = static_cast<int32_t>(sizeof(defs68k) / sizeof(defs68k[0]));
// Pins the row count so that a lost or doubled row is noticed at build time. A deliberate change
// needs a new number here and new index comments behind the rows that move, since a row inserted
// in the middle shifts the index of each row after it.
static_assert(sizeof(defs68k) / sizeof(defs68k[0]) == 179, "179 definitions");
