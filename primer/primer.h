// PRIMER: the shared start-up and nothing else. VERLIFT runs it as its first child program; it
// writes nothing, and leaves the cursor hidden.
#pragma once

namespace orvan {

int primer_main();

}  // namespace orvan
