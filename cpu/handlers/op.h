// Semantics of one handler family, chosen at compile time.
//   Def  definition number (0-178) that produced the family's representative
//   Sz   operand size: 0 byte, 1 word, 2 long, 3 none
//   Sm   source mode, Dm destination mode (0 Dreg .. 11 Immd, 13 #word, 14 #long, 15 opcode immediate, 16 none)
//   Rep  the family's representative (lowest) opcode
//   V    list form in the handler's name: 0, 3, 4 or 5
// Each opcode-line group header specialises Op for its definitions; the generator instantiates one
// named handler per family as a one-line forwarder into Op<...>::run.
#pragma once
#include <cstdint>
#include "core/cpu.h"

template <int Def, int Sz, int Sm, int Dm, int Rep, int V> struct Op;

// A family whose semantics are not written yet: raises the illegal-instruction exception.
#define VINTARIUM_PLACEHOLDER(DEF)                                                         \
    template <int Sz, int Sm, int Dm, int Rep, int V> struct Op<DEF, Sz, Sm, Dm, Rep, V> { \
        static constexpr bool placeholder = true;                                          \
        static uint32_t run(uint32_t opcode) { return op_illg_1(opcode); }                 \
    };
