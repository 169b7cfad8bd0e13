// PRIMER: the shared start-up and nothing else. VERLIFT runs it as its first child program; it
// writes nothing, and leaves the cursor hidden.
#include "common/errortrap.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "pc/program.h"

namespace orvan {

int primer_main() {
    return run_trapped(
        [] {
            STARTUP(InterruptRule::primer);
            END();
        },
        end_after_error);
}

}  // namespace orvan

int main(int argc, char** argv) { return pc::run_program(argc, argv, orvan::primer_main); }
