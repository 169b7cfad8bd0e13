#include "common/errortrap.h"

#include <new>
#include <stdexcept>

#include "common/rtext.h"
#include "common/screen.h"
#include "common/startup.h"
#include "pc/memory.h"

namespace orvan {

namespace {

// The first-start handling of the trap, run twice at the most; true when it completed the first
// start.
bool first_start_handling(int16_t number) {
    for (int pass = 0; pass < 2; ++pass) {
        if (lib.BLOCK_BUILT) return false;
        if (number == err::FIRST_START && lib.FIRST_START_PENDING) {
            BUILD_DEFAULT_BLOCK();
            lib.BLOCK_BUILT = true;
            lib.FIRST_START_PENDING = false;
            return true;
        }
        if (number == err::FIRST_START) lib.FIRST_START_PENDING = true;
        if (!lib.FIRST_START_PENDING) return false;
    }
    return false;
}

// Runs part of a program; a failure of the host's library (memory, a broken invariant) becomes a
// run-time error, so that it is reported like any other and never ends the program unannounced.
void with_run_errors(void (*part)()) {
    try {
        part();
    } catch (const std::bad_alloc&) {
        throw RunError{err::OUT_OF_MEMORY};
    } catch (const std::length_error&) {
        throw RunError{err::OUT_OF_MEMORY};
    } catch (const std::exception&) {
        throw RunError{err::ILLEGAL_FUNCTION};
    }
}

}  // namespace

void ERROR_TRAP(const RunError& error) {
    lib.ERR = error.number;
    if (first_start_handling(error.number)) return;
    int16_t segment = int16_t(pc::DATA_SEGMENT);
    int16_t offset = int16_t(save_area_offset());
    ERR_REPORT(lib.RC, lib.IORC, lib.OP_ID, lib.FILE_OP, lib.FILE_NAME, segment, offset);
    throw LeaveForErrorExit{};
}

void SECOND_LEVEL_TRAP() {
    clear_status_rows();
    std::string key;
    KEY_GET(key);
    if (key == lib.ESC) END(1);
}

void end_after_error() { END(1); }

int run_trapped(void (*program)(), void (*error_exit)()) {
    try {
        try {
            try {
                with_run_errors(program);
            } catch (const RunError& e) {
                ERROR_TRAP(e);
            }
            return 0;
        } catch (const LeaveForErrorExit&) {
        }
        for (;;) {
            try {
                with_run_errors(error_exit);
                return 0;
            } catch (const RunError&) {
                SECOND_LEVEL_TRAP();
            }
        }
    } catch (const ProgramEnd& end) {
        return end.code;
    }
}

}  // namespace orvan
