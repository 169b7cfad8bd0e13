#include "outside/release/release.h"

#include <cstring>

#include "outside/dos.h"
#include "outside/resident.h"
#include "pc/program.h"

namespace outside {

namespace {

// A mark is a block that begins with MARK's signature and that resident memory still holds.
bool is_mark(uint16_t block) {
    if (block == 0) return false;
    char signature[sizeof MARK_SIGNATURE];
    pc::memory().read(block, 0, signature, sizeof signature);
    if (std::memcmp(signature, MARK_SIGNATURE, sizeof signature) != 0) return false;
    uint16_t above = dos::allocate(1);  // the first free block lies above the resident ones
    return above > block;
}

}  // namespace

int release_main() {
    uint16_t block = dos::get_vector(MARK_VECTOR).seg;
    if (!is_mark(block)) {
        dos::println("RELEASE: no mark found; nothing released");
        return 1;
    }
    for (int n = 0; n < 256; ++n) {
        if (n >= 0x22 && n <= 0x24) continue;
        uint16_t at = uint16_t(MARK_TABLE_AT + n * 4);
        dos::set_vector(uint8_t(n), {pc::memory().read16(block, uint16_t(at + 2)), pc::memory().read16(block, at)});
    }
    dos::free_memory(block);
    dos::println("RELEASE: memory released");
    return 0;
}

}  // namespace outside
