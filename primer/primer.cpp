/*
 * Runs STARTUP with the primer interrupt rule and then END, both under the error trap.
 */
#include "primer/primer.h"

#include "common/errortrap.h"
#include "common/runerror.h"
#include "common/startup.h"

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
