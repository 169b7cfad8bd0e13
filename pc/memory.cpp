#include "pc/memory.h"

namespace pc {

namespace {

// Whether n bytes from seg:off lie in one piece of host memory: no wrap at the segment's end or
// the megabyte's, and not across the edge of the program's own window.
bool contiguous(uint16_t seg, uint16_t off, size_t n) {
    if (size_t(off) + n > 0x10000) return false;
    uint32_t start = linear(seg, off);
    uint32_t end = start + uint32_t(n);
    if (end > MEGABYTE) return false;
    bool first_own = start >= PRIVATE_BASE && start < PRIVATE_BASE + PRIVATE_SIZE;
    bool last_own = end - 1 >= PRIVATE_BASE && end - 1 < PRIVATE_BASE + PRIVATE_SIZE;
    return first_own == last_own && !(start < PRIVATE_BASE && end > PRIVATE_BASE + PRIVATE_SIZE);
}

}  // namespace

void Memory::read(uint16_t seg, uint16_t off, void* to, size_t n) {
    if (n && contiguous(seg, off, n)) {
        std::memcpy(to, ptr(seg, off), n);
        return;
    }
    auto* out = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < n; ++i) out[i] = read8(seg, uint16_t(off + i));
}

void Memory::write(uint16_t seg, uint16_t off, const void* from, size_t n) {
    if (n && contiguous(seg, off, n)) {
        std::memcpy(ptr(seg, off), from, n);
        return;
    }
    auto* in = static_cast<const uint8_t*>(from);
    for (size_t i = 0; i < n; ++i) write8(seg, uint16_t(off + i), in[i]);
}

std::string Memory::read_asciiz(uint16_t seg, uint16_t off, size_t max) {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
        uint8_t c = read8(seg, uint16_t(off + i));
        if (c == 0) break;
        s.push_back(char(c));
    }
    return s;
}

void Memory::write_asciiz(uint16_t seg, uint16_t off, const std::string& s) {
    write(seg, off, s.data(), s.size());
    write8(seg, uint16_t(off + s.size()), 0);
}

}  // namespace pc
