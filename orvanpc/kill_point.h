// Points where the tests of kill safety end orvanpc as SIGKILL would end it anywhere: with
// ORVANPC_TEST_KILL_AT=STEP:N in the environment, orvanpc kills itself with SIGKILL when it
// passes STEP for the Nth time (STEP alone: the first time). Without the variable nothing
// happens.
#pragma once

namespace orvanpc {

// Steps: "copied-file" after each file a snapshot or restore has copied, "snapshot-written" when
// a snapshot is whole under its temporary name, "restore-copied" when a restore has copied
// everything and written its journal, "restore-swap" after each folder or file it has swapped,
// "restore-removed" after each original that a restore (or the process that removes what a
// restore replaced) has removed.
void kill_point(const char* step);

}  // namespace orvanpc
