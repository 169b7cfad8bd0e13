#include "pc/memory.h"

namespace pc {

void Memory::read(uint16_t seg, uint16_t off, void* to, size_t n) {
    auto* out = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < n; ++i) out[i] = read8(seg, uint16_t(off + i));
}

void Memory::write(uint16_t seg, uint16_t off, const void* from, size_t n) {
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
