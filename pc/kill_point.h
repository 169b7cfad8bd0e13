// Points where the tests of kill safety end a process as SIGKILL would end it anywhere: with
// ORVANPC_TEST_KILL_AT=STEP:N in the environment, a process kills itself with SIGKILL when it
// passes STEP for the Nth time (STEP alone: the first time). Without the variable nothing
// happens. orvanpc hands the variable on to the PC's programs, each of which counts for itself.
#pragma once

namespace pc {

constexpr char KILL_AT_VARIABLE[] = "ORVANPC_TEST_KILL_AT";

// Steps of orvanpc: "copied-file" after each file a snapshot or restore has copied,
// "snapshot-written" when a snapshot is whole under its temporary name, "restore-copied" when a
// restore has copied everything and written its journal, "restore-swap" after each folder or
// file it has swapped, "restore-removed" after each original that a restore (or the process that
// removes what a restore replaced) has removed. Of a PC's program: "image-write" before each of
// its writes to a diskette image.
void kill_point(const char* step);

}  // namespace pc
