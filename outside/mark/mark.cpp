/*
 * Saves the interrupt vector table in a block of its own and stays resident with it.
 */
#include "outside/mark/mark.h"

#include "outside/dos.h"
#include "outside/resident.h"
#include "pc/program.h"

namespace outside {

int mark_main() {
    uint16_t block = dos::allocate(MARK_PARAGRAPHS);
    // The record lives in conventional memory, below the video adapters at A000h.
    if (block == 0 || block + MARK_PARAGRAPHS > 0xA000) {
        dos::println("MARK: not enough memory; nothing marked");
        return 1;
    }
    // All 256 vectors of 4 bytes, read before MARK_VECTOR is changed below; otherwise the copy
    // would lose the earlier mark.
    uint8_t table[1024];
    pc::memory().read(0, 0, table, sizeof table);
    pc::memory().write(block, 0, MARK_SIGNATURE, sizeof MARK_SIGNATURE);
    pc::memory().write(block, MARK_TABLE_AT, table, sizeof table);
    dos::set_vector(MARK_VECTOR, {block, 0});
    dos::println("MARK: memory marked");
    dos::stay_resident(MARK_PARAGRAPHS, 0);
}

}  // namespace outside
