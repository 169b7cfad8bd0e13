// What the stand-ins for the package's programs share: their way to DOS. Every call goes through
// int 21h with its names and buffers in the program's own data segment, as a DOS program keeps
// them; the stand-ins touch the machine otherwise only through its memory.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/program.h"

namespace outside {

// Areas of the data segment (offsets in pc::DATA_SEGMENT).
constexpr uint16_t NAME_AT = 0x0000;      // first ASCIIZ name (128 bytes)
constexpr uint16_t DTA_AT = 0x0100;       // transfer area of the directory searches (128 bytes)
constexpr uint16_t BUFFER_AT = 0x1000;    // file transfers, BUFFER_SIZE bytes at a time
constexpr uint16_t BUFFER_SIZE = 0x8000;

// DOS error codes the stand-ins name; DISK_FULL is DOS's code for a write that did not fit.
constexpr uint16_t FILE_NOT_FOUND = 2;
constexpr uint16_t DISK_FULL = 39;

constexpr uint16_t STDOUT = 1;

inline pc::Memory& mem() { return pc::memory(); }

inline pc::Regs dos(pc::Regs r) {
    pc::intr(0x21, r);
    return r;
}

// AX = ax with DS:DX at a name in the data segment.
inline pc::Regs named(uint16_t ax, const std::string& name, uint16_t cx = 0) {
    mem().write_asciiz(pc::DATA_SEGMENT, NAME_AT, name.substr(0, 127));
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.ds = pc::DATA_SEGMENT;
    r.dx = NAME_AT;
    return dos(r);
}

inline std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The words of a command tail, split at blanks and tabs.
inline std::vector<std::string> words(const std::string& tail) {
    std::vector<std::string> out;
    std::string word;
    for (char c : tail + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    return out;
}

// A short text for a DOS error code, for the stand-ins' messages.
inline std::string error_text(uint16_t code) {
    switch (code) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 15: return "invalid drive";
    case 19: return "write-protected";
    case 21: return "drive not ready";
    case 30: return "read fault";
    case DISK_FULL: return "disk full";
    default: return "DOS error " + std::to_string(code);
    }
}

inline void close(uint16_t handle) {
    pc::Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    dos(r);
}

// Writes bytes to an open handle; DISK_FULL when not all of them fitted.
inline uint16_t write_handle(uint16_t handle, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size(); done += BUFFER_SIZE) {
        uint16_t n = uint16_t(std::min<size_t>(BUFFER_SIZE, bytes.size() - done));
        mem().write(pc::DATA_SEGMENT, BUFFER_AT, bytes.data() + done, n);
        pc::Regs r;
        r.ax = 0x4000;
        r.bx = handle;
        r.cx = n;
        r.ds = pc::DATA_SEGMENT;
        r.dx = BUFFER_AT;
        r = dos(r);
        if (r.carry()) return r.ax;
        if (r.ax < n) return DISK_FULL;
    }
    return 0;
}

// Writes text to standard output (handle 1), so that a ">NUL" on the command line silences it.
inline void print(const std::string& text) { write_handle(STDOUT, text); }

inline void println(const std::string& text) { print(text + "\r\n"); }

// The whole file into out; the DOS error code, or 0.
inline uint16_t read_file(const std::string& name, std::string& out) {
    pc::Regs o = named(0x3D00, name);
    if (o.carry()) return o.ax;
    uint16_t handle = o.ax;
    out.clear();
    for (;;) {
        pc::Regs r;
        r.ax = 0x3F00;
        r.bx = handle;
        r.cx = BUFFER_SIZE;
        r.ds = pc::DATA_SEGMENT;
        r.dx = BUFFER_AT;
        r = dos(r);
        if (r.carry()) {
            close(handle);
            return r.ax;
        }
        if (r.ax == 0) break;
        size_t at = out.size();
        out.resize(at + r.ax);
        mem().read(pc::DATA_SEGMENT, BUFFER_AT, out.data() + at, r.ax);
    }
    close(handle);
    return 0;
}

inline uint16_t remove_file(const std::string& name) {
    pc::Regs r = named(0x4100, name);
    return r.carry() ? r.ax : 0;
}

// Creates (or replaces) the file with these bytes. A file that cannot be written whole is
// removed again, so that no half-written file is left behind.
inline uint16_t write_file(const std::string& name, const std::string& bytes) {
    pc::Regs c = named(0x3C00, name, 0);
    if (c.carry()) return c.ax;
    uint16_t error = write_handle(c.ax, bytes);
    close(c.ax);
    if (error) remove_file(name);
    return error;
}

// True when a file (or directory) of that name exists.
inline bool exists(const std::string& name) { return !named(0x4300, name).carry(); }

// The names of the plain files a pattern finds ("*.OLD"), in the directory's order.
inline std::vector<std::string> find_files(const std::string& pattern) {
    pc::Regs dta;
    dta.ax = 0x1A00;
    dta.ds = pc::DATA_SEGMENT;
    dta.dx = DTA_AT;
    dos(dta);
    std::vector<std::string> names;
    pc::Regs r = named(0x4E00, pattern, 0);
    while (!r.carry()) {
        names.push_back(mem().read_asciiz(pc::DATA_SEGMENT, DTA_AT + 0x1E, 12));
        r = pc::Regs{};
        r.ax = 0x4F00;
        r = dos(r);
    }
    return names;
}

// The current directory of the current drive as "C:\ORVAN" ("C:\" at the root).
inline std::string current_directory() {
    pc::Regs d;
    d.ax = 0x1900;
    char drive = char('A' + dos(d).al());
    pc::Regs r;
    r.ax = 0x4700;
    r.dx = 0;  // the current drive
    r.ds = pc::DATA_SEGMENT;
    r.si = NAME_AT;
    r = dos(r);
    std::string dir = r.carry() ? "" : mem().read_asciiz(pc::DATA_SEGMENT, NAME_AT, 64);
    return std::string(1, drive) + ":\\" + dir;
}

// Allocates a block of memory (48h): its segment, or 0 when there is not enough.
inline uint16_t allocate(uint16_t paragraphs) {
    pc::Regs r;
    r.ax = 0x4800;
    r.bx = paragraphs;
    r = dos(r);
    return r.carry() ? 0 : r.ax;
}

inline void set_vector(uint8_t n, pc::FarPtr p) {
    pc::Regs r;
    r.ax = uint16_t(0x2500 | n);
    r.ds = p.seg;
    r.dx = p.off;
    dos(r);
}

inline pc::FarPtr get_vector(uint8_t n) {
    pc::Regs r;
    r.ax = uint16_t(0x3500 | n);
    r = dos(r);
    return {r.es, r.bx};
}

// Ends the program and keeps `paragraphs` of its memory resident (31h); does not return.
[[noreturn]] inline void stay_resident(uint16_t paragraphs, uint8_t code) {
    pc::Regs r;
    r.ax = uint16_t(0x3100 | code);
    r.dx = paragraphs;
    dos(r);
    throw pc::ProgramExit{code};  // the PC ends the program inside the call
}

// RB4, the resident B-tree manager: the interrupts it may sit at, and its mark in low memory as
// every program of the package reads it: the vector of its interrupt n and the word after the
// vector, at 4n+4. RB4 counts as loaded when the vector's segment and that word are not 0.
constexpr int RB4_FIRST_INTERRUPT = 90;
constexpr int RB4_LAST_INTERRUPT = 254;
constexpr int RB4_DEFAULT_INTERRUPT = 124;

inline bool rb4_loaded_at(int n) {
    return mem().vector(uint8_t(n)).seg != 0 && mem().read16(uint32_t(n) * 4 + 4) != 0;
}

// MARK's record of the machine's state, in its resident block; the interrupt vector
// MARK_VECTOR points at the last one (a vector RB4 never uses). RELEASE goes back to it.
constexpr uint8_t MARK_VECTOR = 0x58;
constexpr char MARK_SIGNATURE[8] = {'M', 'A', 'R', 'K', '-', 'R', 'E', 'C'};
constexpr uint16_t MARK_TABLE_AT = 0x0010;  // the 1024 bytes of the vector table, as MARK found it
constexpr uint16_t MARK_PARAGRAPHS = (MARK_TABLE_AT + 1024) / 16;

}  // namespace outside
