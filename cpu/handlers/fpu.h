// The floating-point coprocessor (68881, coprocessor 1 of line F) on host doubles: the operand
// formats, the general operations, the control registers, FMOVEM, the conditions, the branches,
// sets, traps and the state frames. Reached only from the handler lists of levels 3 and 4.
#pragma once
#include <array>
#include <cstdint>

// Operand format codes of the command word.
enum : int { fp_long = 0, fp_single = 1, fp_extended = 2, fp_packed = 3, fp_word = 4, fp_double = 5, fp_byte = 6 };

// Three longs as they lie in memory (extended and packed use all three, double the first two).
using fp_words = std::array<uint32_t, 3>;

// Conversions between the memory formats and host doubles. Readers keep the sign of zero and
// decode denormals, infinities and NaNs; writers store infinities and NaNs in the format's own
// encoding. Integer stores truncate toward zero and saturate; NaN gives the most negative long,
// and its low bits (0) as a word or byte.
double fp_from_single(uint32_t v);
uint32_t fp_to_single(double d);
double fp_from_double(uint32_t hi, uint32_t lo);
void fp_to_double(double d, uint32_t& hi, uint32_t& lo);
double fp_from_extended(const fp_words& w);
fp_words fp_to_extended(double d);
double fp_from_packed(const fp_words& w);
fp_words fp_to_packed(double d);
uint32_t fp_to_integer(double d, int format);

// The condition byte (N, Z, I, NAN in bits 27-24 of fpsr) for a result.
uint32_t fp_condition_bits(double r);

// General coprocessor instruction: insn_ptr is past the opcode and the command word.
void fpp_opp(uint32_t opcode, uint32_t extra);
// Address of the opcode's memory operand (extension words read at insn_ptr); 0 when none.
int get_fp_ad(uint32_t opcode, uint32_t* ad);
// Condition 0-31 on fpsr: 1 true, 0 false; -1 for 32 and above.
int fpp_cond(uint32_t condition);
void fbcc_opp(uint32_t opcode, uint32_t pc, uint32_t disp);
void fscc_opp(uint32_t opcode, uint32_t extra);
void fdbcc_opp(uint32_t opcode, uint32_t extra);
void ftrapcc_opp(uint32_t opcode, uint32_t cw_addr);
void fsave_opp(uint32_t opcode);
void frestore_opp(uint32_t opcode);
