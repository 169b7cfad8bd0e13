// MARK: marks the machine's state so that RELEASE can later take back what was made resident
// after it (a stand-in).
//
//   MARK
//
// It allocates its resident block (MARK_PARAGRAPHS, outside/dosio.h), copies the interrupt vector
// table into it behind MARK_SIGNATURE, points the vector MARK_VECTOR at the block (the table it
// saved still holds the vector's earlier value, the mark before this one) and stays resident
// (DOS 31h) holding the block. Marks nest: each RELEASE goes back to the last one.
//
// Error level 1, with nothing marked, when there is not enough free memory for the block.
#include "outside/dosio.h"

namespace {

using namespace outside;

int mark() {
    uint16_t block = allocate(MARK_PARAGRAPHS);
    // The record lives in conventional memory, below the video adapters at A000h.
    if (block == 0 || block + MARK_PARAGRAPHS > 0xA000) {
        println("MARK: not enough memory; nothing marked");
        return 1;
    }
    uint8_t table[1024];
    mem().read(0, 0, table, sizeof table);
    mem().write(block, 0, MARK_SIGNATURE, sizeof MARK_SIGNATURE);
    mem().write(block, MARK_TABLE_AT, table, sizeof table);
    set_vector(MARK_VECTOR, {block, 0});
    println("MARK: memory marked");
    stay_resident(MARK_PARAGRAPHS, 0);
}

}  // namespace

int main(int argc, char** argv) { return pc::run_program(argc, argv, mark); }
