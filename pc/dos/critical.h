// Device errors: DOS hands them to the program's int 24h handler and acts on its answer.
#pragma once
#include <cstdint>

#include "pc/drives/drive.h"
#include "pc/regs.h"

namespace pc {

enum class CriticalAnswer : uint8_t { ignore = 0, retry = 1, abort = 2, fail = 3 };

// Calls the int 24h handler for a device error on drive (0 = A:) and returns its answer. With no
// handler of the program's own, DOS's handler shows "Abort, Retry, Fail?" and reads a key. An
// abort ends the program (it does not return).
CriticalAnswer critical_error(int drive, const Status& s);

// DOS's own int 24h handler, for programs that install none: "Abort, Retry, Fail?".
void int24_default(Regs& r);

// Runs op until it succeeds or fails for good, going through int 24h for each device error: a
// retry runs it again, a fail gives FAIL_ON_INT24, an ignore counts as success.
template <class Op>
Status with_critical(int drive, Op op) {
    for (;;) {
        Status s = op();
        if (s.device == deverr::NONE) return s;
        switch (critical_error(drive, s)) {
        case CriticalAnswer::retry: continue;
        case CriticalAnswer::ignore: return {};
        default: return Status::refused(doserr::FAIL_ON_INT24);
        }
    }
}

}  // namespace pc
