// Int 21h as a DOS program calls it, for the tests and benchmarks that run the PC in their own
// process: names, blocks and buffers in the program's data segment, results in the registers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// The outcome of a call: the registers, and the DOS error code when the carry flag is set.
struct Result {
    pc::Regs r;
    bool ok() const { return !r.carry(); }
    uint16_t error() const { return error_of(r); }
};

// A file or directory as a search found it, from the record in the disk transfer area.
struct Found {
    std::string name;
    uint8_t attr = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
};

// A program's int 24h handler: records each device error code and gives the answer.
struct CriticalRecorder {
    std::vector<int> codes;
    uint8_t answer = 3;  // fail
    void install() {
        mem().set_vector(0x24, pc::host_address([this](pc::Regs& r) {
            codes.push_back(r.di & 0xFF);
            r.set_al(answer);
        }));
    }
};

// The file calls of a test fixture, each giving its Result.
class Calls {
public:
    Result call(pc::Regs r) { return {dos(r)}; }
    Result named(uint16_t ax, const std::string& name, uint16_t cx = 0) { return {dos_calls::named(ax, name, cx)}; }
    Result create(const std::string& name, uint16_t attributes = 0) { return named(0x3C00, name, attributes); }
    Result open(const std::string& name, uint8_t mode) { return named(uint16_t(0x3D00 | mode), name); }
    Result close(uint16_t h) { return {close_handle(h)}; }

    // 56h: DS:DX the old name, ES:DI the new.
    Result rename(const std::string& from, const std::string& to) {
        mem().write_asciiz(pc::DATA_SEGMENT, NAME2_AT, to);
        mem().write_asciiz(pc::DATA_SEGMENT, NAME_AT, from);
        pc::Regs r;
        r.ax = 0x5600;
        r.ds = pc::DATA_SEGMENT;
        r.dx = NAME_AT;
        r.es = pc::DATA_SEGMENT;
        r.di = NAME2_AT;
        return call(r);
    }

    // 40h of the bytes, put at DS:BUFFER_AT.
    Result write(uint16_t h, const std::string& bytes) {
        mem().write(pc::DATA_SEGMENT, BUFFER_AT, bytes.data(), bytes.size());
        pc::Regs r;
        r.ax = 0x4000;
        r.bx = h;
        r.cx = uint16_t(bytes.size());
        r.ds = pc::DATA_SEGMENT;
        r.dx = BUFFER_AT;
        return call(r);
    }

    // 3Fh of n bytes to DS:BUFFER_AT; into, when given, gets what was read.
    Result read(uint16_t h, uint16_t n, std::string* into = nullptr) {
        pc::Regs r;
        r.ax = 0x3F00;
        r.bx = h;
        r.cx = n;
        r.ds = pc::DATA_SEGMENT;
        r.dx = BUFFER_AT;
        Result res = call(r);
        if (into && res.ok()) {
            into->assign(res.r.ax, '\0');
            mem().read(pc::DATA_SEGMENT, BUFFER_AT, into->data(), res.r.ax);
        }
        return res;
    }

    // 42h: the file pointer moved from origin (0 start, 1 here, 2 end).
    Result seek(uint16_t h, uint8_t origin, int32_t offset) {
        pc::Regs r;
        r.ax = uint16_t(0x4200 | origin);
        r.bx = h;
        r.cx = uint16_t(uint32_t(offset) >> 16);
        r.dx = uint16_t(offset);
        return call(r);
    }

    // 57h 01h: the file's date and time.
    Result set_time(uint16_t h, uint16_t time, uint16_t date) {
        pc::Regs r;
        r.ax = 0x5701;
        r.bx = h;
        r.cx = time;
        r.dx = date;
        return call(r);
    }

    // Find first and next, with the record at DS:DTA_AT.
    Result find_first(const std::string& pattern, uint16_t mask) {
        set_dta();
        return named(0x4E00, pattern, mask);
    }
    Result find_next() {
        pc::Regs r;
        r.ax = 0x4F00;
        return call(r);
    }
    Found found() {
        Found f;
        uint8_t rec[43];
        mem().read(pc::DATA_SEGMENT, DTA_AT, rec, sizeof rec);
        f.attr = rec[21];
        f.time = uint16_t(rec[22] | rec[23] << 8);
        f.date = uint16_t(rec[24] | rec[25] << 8);
        f.size = uint32_t(rec[26] | rec[27] << 8 | rec[28] << 16 | uint32_t(rec[29]) << 24);
        for (int i = 30; i < 43 && rec[i]; ++i) f.name.push_back(char(rec[i]));
        return f;
    }
};

}  // namespace dos_calls
