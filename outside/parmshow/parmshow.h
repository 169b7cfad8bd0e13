// PARMSHOW, a diagnostic: shows the hand-over record it was started with, as it came: the 384
// positions of the parameter block and every shared variable, the ones this kit does not know
// too. One screen a page; any key shows the next, and the last key ends it.
#pragma once

namespace orvan {

int parmshow_main();

}  // namespace orvan
