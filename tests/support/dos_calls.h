// Int 21h as a DOS program calls it, for the tests and benchmarks that run the PC in their own
// process: names, blocks and buffers in the program's data segment, results in the registers.
#pragma once
#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace dos_calls {

// Where the calls put what they hand DOS, in the data segment.
constexpr uint16_t NAME_AT = 0x0000;    // a name, ASCIIZ, at DS:DX
constexpr uint16_t NAME2_AT = 0x0100;   // a second name (rename's new name at ES:DI)
constexpr uint16_t DTA_AT = 0x0200;     // the disk transfer area of a search
constexpr uint16_t PARAMS_AT = 0x0300;  // exec's parameter block
constexpr uint16_t TAIL_AT = 0x0400;    // exec's command tail
constexpr uint16_t BUFFER_AT = 0x1000;  // bytes read and written

inline pc::Memory& mem() { return pc::machine().mem; }

// The call with these registers; the registers after it.
inline pc::Regs dos(pc::Regs r) {
    pc::intr(0x21, r);
    return r;
}

// The DOS error of a call, 0 when it succeeded.
inline uint16_t error_of(const pc::Regs& r) { return r.carry() ? r.ax : 0; }

// AX = ax with the name at DS:DX, CX = cx.
inline pc::Regs named(uint16_t ax, const std::string& name, uint16_t cx = 0) {
    mem().write_asciiz(pc::DATA_SEGMENT, NAME_AT, name);
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.ds = pc::DATA_SEGMENT;
    r.dx = NAME_AT;
    return dos(r);
}

// 1Ah: the disk transfer area at DS:DTA_AT.
inline void set_dta() {
    pc::Regs r;
    r.ax = 0x1A00;
    r.ds = pc::DATA_SEGMENT;
    r.dx = DTA_AT;
    dos(r);
}

// 3Eh.
inline pc::Regs close_handle(uint16_t handle) {
    pc::Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    return dos(r);
}

// 4B00h of the program with the command tail as given (a DOS tail starts with its blank) and an
// exec parameter block of this program's environment and no FCBs.
inline pc::Regs exec(const std::string& program, const std::string& tail) {
    mem().write8(pc::DATA_SEGMENT, TAIL_AT, uint8_t(tail.size()));
    mem().write(pc::DATA_SEGMENT, TAIL_AT + 1, tail.data(), tail.size());
    mem().write8(pc::DATA_SEGMENT, uint16_t(TAIL_AT + 1 + tail.size()), 0x0D);
    mem().write16(pc::DATA_SEGMENT, PARAMS_AT, 0);
    mem().write16(pc::DATA_SEGMENT, PARAMS_AT + 2, TAIL_AT);
    mem().write16(pc::DATA_SEGMENT, PARAMS_AT + 4, pc::DATA_SEGMENT);
    mem().write_asciiz(pc::DATA_SEGMENT, NAME_AT, program);
    pc::Regs r;
    r.ax = 0x4B00;
    r.ds = pc::DATA_SEGMENT;
    r.dx = NAME_AT;
    r.es = pc::DATA_SEGMENT;
    r.bx = PARAMS_AT;
    return dos(r);
}

// 4Dh: AH how the last child ended (3: it stayed resident), AL its return code. DOS tells it once.
inline pc::Regs child_end() {
    pc::Regs r;
    r.ax = 0x4D00;
    return dos(r);
}

}  // namespace dos_calls
