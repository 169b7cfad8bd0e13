// RB4 (RESBTREE): the package's resident B-tree file manager (a stand-in).
//
//   RB4 [n | /INT=n]        n: the software interrupt to serve, 90-254 (default 124)
//
// It allocates its resident block (RB4_PARAGRAPHS of memory), points interrupt n at the block,
// writes its word RB4_WORD directly after the vector (at 4n+4), where every program of the
// package looks for it, and stays resident (DOS 31h) holding the block. Its requests are never
// served: nothing of the package calls them on this PC.
//
// It does not load, ending with error level 1 and a message, when n is no number in 90-254, when
// RB4 is loaded at n already, when there is not enough free memory, or when the current
// directory holds a file FAIL.RB4: the switch by which a test or a demonstration makes the
// loading fail.
#pragma once

namespace outside {

int rb4_main();

}  // namespace outside
