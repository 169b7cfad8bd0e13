#include "common/errortrap.h"
#include "common/startup.h"
#include "pc/program.h"
#include "start/start.h"

namespace orvan {

int start_main() {
    return run_trapped(
        [] {
            STARTUP();
            START_MAIN();
        },
        end_after_error);
}

}  // namespace orvan

int main(int argc, char** argv) { return pc::run_program(argc, argv, orvan::start_main); }
