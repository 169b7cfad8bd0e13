// The PC's first megabyte as a program sees it.
//
// Most of it is the machine's shared memory (vector table, BIOS data area, video memory), mapped
// by every process of the machine. One window is the running program's own: its PSP and its data
// segment, where a program keeps the buffers it hands to DOS. A child cannot see its parent's
// window, as a child on a real PC never touches its parent's data.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace pc {

constexpr uint32_t MEGABYTE = 0x100000;

// Segments of the address map.
constexpr uint16_t PSP_SEGMENT = 0x1000;      // the program's PSP (256 bytes)
constexpr uint16_t DATA_SEGMENT = 0x1010;     // the program's data segment (64K)
constexpr uint16_t ENV_SEGMENT = 0x2010;      // the program's copy of its environment (4K)
constexpr uint32_t PRIVATE_BASE = 0x10000;    // linear start of the program's own window
constexpr uint32_t PRIVATE_SIZE = 0x20000;
constexpr uint16_t HOST_CODE_SEGMENT = 0x3000;  // far addresses of the program's own handlers
constexpr uint16_t BIOS_SEGMENT = 0xF000;       // far addresses of DOS's and the BIOS's handlers
constexpr uint16_t COLOUR_VIDEO = 0xB800;
constexpr uint16_t MONO_VIDEO = 0xB000;

// BIOS data area, linear addresses.
namespace bda {
constexpr uint32_t EQUIPMENT = 0x410;       // word
constexpr uint32_t MEMORY_KB = 0x413;       // word
constexpr uint32_t KBD_FLAGS = 0x417;
constexpr uint32_t KBD_HEAD = 0x41A;        // word, offset from 0040h
constexpr uint32_t KBD_TAIL = 0x41C;        // word
constexpr uint32_t KBD_BUFFER = 0x41E;      // 16 words, offsets 001Eh to 003Dh
constexpr uint16_t KBD_BUFFER_START = 0x1E;
constexpr uint16_t KBD_BUFFER_END = 0x3E;
constexpr uint32_t VIDEO_MODE = 0x449;
constexpr uint32_t VIDEO_COLUMNS = 0x44A;   // word
constexpr uint32_t VIDEO_PAGE_SIZE = 0x44C; // word
constexpr uint32_t CURSOR_POS = 0x450;      // 8 words: column, row per page
constexpr uint32_t CURSOR_END = 0x460;      // end scan line
constexpr uint32_t CURSOR_START = 0x461;    // start scan line (bit 5: hidden)
constexpr uint32_t ACTIVE_PAGE = 0x462;
constexpr uint32_t CRT_PORT = 0x463;        // word
constexpr uint32_t TIMER_TICKS = 0x46C;     // dword
constexpr uint32_t TIMER_MIDNIGHT = 0x470;
constexpr uint32_t ROWS_MINUS_1 = 0x484;
}  // namespace bda

struct FarPtr {
    uint16_t seg = 0, off = 0;
    bool operator==(const FarPtr&) const = default;
};

inline uint32_t linear(uint16_t seg, uint16_t off) { return ((uint32_t(seg) << 4) + off) & (MEGABYTE - 1); }

class Memory {
public:
    Memory() = default;
    Memory(uint8_t* shared, uint8_t* own) : shared_(shared), own_(own) {}

    uint8_t* ptr(uint32_t lin) {
        lin &= MEGABYTE - 1;
        if (lin >= PRIVATE_BASE && lin < PRIVATE_BASE + PRIVATE_SIZE) return own_ + (lin - PRIVATE_BASE);
        return shared_ + lin;
    }
    uint8_t* ptr(uint16_t seg, uint16_t off) { return ptr(linear(seg, off)); }

    uint8_t read8(uint32_t lin) { return *ptr(lin); }
    uint16_t read16(uint32_t lin) { return uint16_t(read8(lin) | (read8(lin + 1) << 8)); }
    uint32_t read32(uint32_t lin) { return read16(lin) | (uint32_t(read16(lin + 2)) << 16); }
    void write8(uint32_t lin, uint8_t v) { *ptr(lin) = v; }
    void write16(uint32_t lin, uint16_t v) { write8(lin, uint8_t(v)); write8(lin + 1, uint8_t(v >> 8)); }
    void write32(uint32_t lin, uint32_t v) { write16(lin, uint16_t(v)); write16(lin + 2, uint16_t(v >> 16)); }

    uint8_t read8(uint16_t seg, uint16_t off) { return read8(linear(seg, off)); }
    uint16_t read16(uint16_t seg, uint16_t off) { return read16(linear(seg, off)); }
    void write8(uint16_t seg, uint16_t off, uint8_t v) { write8(linear(seg, off), v); }
    void write16(uint16_t seg, uint16_t off, uint16_t v) { write16(linear(seg, off), v); }

    // Block transfers wrap at the end of the segment, as 16-bit offsets do.
    void read(uint16_t seg, uint16_t off, void* to, size_t n);
    void write(uint16_t seg, uint16_t off, const void* from, size_t n);
    // A zero-terminated string of at most max bytes (without the terminator).
    std::string read_asciiz(uint16_t seg, uint16_t off, size_t max = 128);
    void write_asciiz(uint16_t seg, uint16_t off, const std::string& s);

    FarPtr vector(uint8_t n) { return {read16(uint32_t(n) * 4 + 2), read16(uint32_t(n) * 4)}; }
    void set_vector(uint8_t n, FarPtr p) { write16(uint32_t(n) * 4, p.off); write16(uint32_t(n) * 4 + 2, p.seg); }

    uint8_t* shared() { return shared_; }
    uint8_t* own() { return own_; }

private:
    uint8_t* shared_ = nullptr;
    uint8_t* own_ = nullptr;
};

}  // namespace pc
