// The 68020 indexed address: brief words with a scaled index, full words with base and outer
// displacements and memory indirection. The handlers of the 68020/68040 lists use the frame's
// split form of the same computation (cpu/handlers/frame.h), which reads the displacement words
// before any data access.
#include "core/cpu.h"
#include "cpu/handlers/frame.h"

// Called with insn_ptr just past the index word; leaves it past every displacement word read.
uint32_t get_disp_ea_020(uint32_t base, uint32_t ext) {
    fr::Full020 f = fr::full020_words(ext, regs.insn_ptr);
    regs.insn_ptr += f.bytes;
    return fr::resolve020(base, ext, f);
}
