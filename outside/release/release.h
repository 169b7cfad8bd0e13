// RELEASE: takes back what was made resident after the last MARK (a stand-in).
//
//   RELEASE
//
// It finds the last mark through the vector MARK_VECTOR (outside/resident.h), puts back the
// interrupt vectors MARK saved (all but 22h-24h, which belong to the running program and which
// DOS gives back itself when it ends), and frees MARK's block with every resident block above
// it (DOS 49h): RB4, for one, is then gone, and its memory is free again.
//
// Error level 1, with nothing changed, when no mark is found.
#pragma once

namespace outside {

int release_main();

}  // namespace outside
