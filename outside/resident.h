// What the stand-ins that stay resident leave in low memory, as every program of the package and
// RELEASE read it: RB4's interrupt vector with its word after it, and MARK's record.
#pragma once
#include <cstdint>

#include "pc/program.h"

namespace outside {

// RB4, the resident B-tree manager: the interrupts it may sit at, and its mark in low memory: the
// vector of its interrupt n and the word after the vector, at 4n+4. RB4 counts as loaded when the
// vector's segment and that word are not 0.
constexpr int RB4_FIRST_INTERRUPT = 90;
constexpr int RB4_LAST_INTERRUPT = 254;
constexpr int RB4_DEFAULT_INTERRUPT = 124;

inline bool rb4_loaded_at(int n) {
    return pc::memory().vector(uint8_t(n)).seg != 0 && pc::memory().read16(uint32_t(n) * 4 + 4) != 0;
}

// MARK's record of the machine's state, in its resident block; the interrupt vector MARK_VECTOR
// points at the last one (a vector RB4 never uses). RELEASE goes back to it.
constexpr uint8_t MARK_VECTOR = 0x58;
constexpr char MARK_SIGNATURE[8] = {'M', 'A', 'R', 'K', '-', 'R', 'E', 'C'};
constexpr uint16_t MARK_TABLE_AT = 0x0010;  // the 1024 bytes of the vector table, as MARK found it
constexpr uint16_t MARK_PARAGRAPHS = (MARK_TABLE_AT + 1024) / 16;

}  // namespace outside
