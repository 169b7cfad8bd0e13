// The error trap: completes the first start of a program started from the command line, reports
// every other run-time error and leaves the normal flow for the program's error exit; an error
// while the error exit runs goes to the second-level trap.
#pragma once
#include "common/runerror.h"

namespace orvan {

// Thrown by the trap once it has reported: the normal flow is left for the error exit.
struct LeaveForErrorExit {};

// Runs a program: its flow (start-up and main flow) under the error trap, then, after a reported
// error, its error exit under the second-level trap. Gives the program's exit code.
int run_trapped(void (*program)(), void (*error_exit)());

// The trap itself. Returns only when it completed a first start (error 245 before the default
// block exists: the block is built and the start-up resumes after its SEL$ test); otherwise it
// reports the error through ERR.REPORT and throws LeaveForErrorExit.
void ERROR_TRAP(const RunError& error);

// The second-level trap: clears the status rows, waits for a key; Escape ends the program, any
// other key returns so that the error exit starts again.
void SECOND_LEVEL_TRAP();

// The error exit of START, AUDITR and PRIMER: the end of the program (exit code 1, so a batch
// file can tell the failure).
void end_after_error();

}  // namespace orvan
