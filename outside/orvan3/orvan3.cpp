#include "outside/orvan3/orvan3.h"

#include <string>

#include "outside/dos.h"
#include "pc/program.h"

namespace outside {

namespace {

// Behind the environment's closing zero byte: the word 1 and the program's full name.
std::string own_name() {
    pc::Memory& mem = pc::memory();
    const uint16_t seg = pc::environment_segment(), size = pc::environment_size();
    uint16_t off = 0;
    while (off < size && mem.read8(seg, off) != 0) off = uint16_t(off + mem.read_asciiz(seg, off, size - off).size() + 1);
    ++off;
    if (off + 2 >= size || mem.read16(seg, off) != 1) return "";
    return mem.read_asciiz(seg, uint16_t(off + 2), size - off - 2);
}

}  // namespace

int orvan3_main() {
    std::string name = own_name();
    dos::println((name.empty() ? "" : name + "  ") + "Orvan 3");
    return 0;
}

}  // namespace outside
