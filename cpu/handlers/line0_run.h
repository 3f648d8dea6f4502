// Binds an Op<> specialisation to a semantic function: Op<...> : Run<fn<...>> {} gives it
// `static uint32_t run(uint32_t opcode)` calling fn, which the compiler inlines.
#pragma once
#include <cstdint>

namespace hx {
template <uint32_t (*F)(uint32_t)> struct Run {
    static uint32_t run(uint32_t opcode) { return F(opcode); }
};
} // namespace hx
