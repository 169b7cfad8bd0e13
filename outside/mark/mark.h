// MARK: marks the machine's state so that RELEASE can later take back what was made resident
// after it (a stand-in).
//
//   MARK
//
// It allocates its resident block (MARK_PARAGRAPHS, outside/resident.h), copies the interrupt vector
// table into it behind MARK_SIGNATURE, points the vector MARK_VECTOR at the block (the table it
// saved still holds the vector's earlier value, the mark before this one) and stays resident
// (DOS 31h) holding the block. Marks nest: each RELEASE goes back to the last one.
//
// Error level 1, with nothing marked, when there is not enough free memory for the block.
#pragma once

namespace outside {

int mark_main();

}  // namespace outside
