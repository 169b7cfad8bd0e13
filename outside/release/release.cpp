// RELEASE: takes back what was made resident after the last MARK (a stand-in).
//
//   RELEASE
//
// It finds the last mark through the vector MARK_VECTOR (outside/dosio.h), puts back the
// interrupt vectors MARK saved (all but 22h-24h, which belong to the running program and which
// DOS gives back itself when it ends), and frees MARK's block with every resident block above
// it (DOS 49h): RB4, for one, is then gone, and its memory is free again.
//
// Error level 1, with nothing changed, when no mark is found.
#include <cstring>

#include "outside/dosio.h"

namespace {

using namespace outside;

// A mark is a block that begins with MARK's signature and that resident memory still holds.
bool is_mark(uint16_t block) {
    if (block == 0) return false;
    char signature[sizeof MARK_SIGNATURE];
    mem().read(block, 0, signature, sizeof signature);
    if (std::memcmp(signature, MARK_SIGNATURE, sizeof signature) != 0) return false;
    uint16_t above = allocate(1);  // the first free block lies above the resident ones
    return above > block;
}

int release() {
    uint16_t block = get_vector(MARK_VECTOR).seg;
    if (!is_mark(block)) {
        println("RELEASE: no mark found; nothing released");
        return 1;
    }
    for (int n = 0; n < 256; ++n) {
        if (n >= 0x22 && n <= 0x24) continue;
        uint16_t at = uint16_t(MARK_TABLE_AT + n * 4);
        set_vector(uint8_t(n), {mem().read16(block, uint16_t(at + 2)), mem().read16(block, at)});
    }
    pc::Regs r;
    r.ax = 0x4900;
    r.es = block;
    dos(r);
    println("RELEASE: memory released");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::run_program(argc, argv, release); }
