// `orvanpc run` on a terminal: the PC's 80x25 screen drawn with ncurses from video memory, the
// operator's keys in the BIOS keyboard buffer, diskettes swapped with hotkeys and a menu, and a
// status line below the screen telling what each drive holds.
//
// Hotkeys (keys a DOS program of the time does not use):
//   F11 / Shift-F11         the next / previous diskette of A:'s stack
//   F12                     eject the diskette in A:
//   Shift-F12 or Ctrl-F12   the menu of the machine's diskettes, to put one into A: or B:
//   Ctrl-F10                quit: the machine's programs are ended
// Every other key goes to the PC with the character and scan code its keyboard gives (Alt with
// a letter or digit too, which terminals send as Esc and the key). The screen is redrawn at
// most 60 times a second, sending only the cells that changed; a terminal smaller than 80x25
// shows what it needs instead. The machine's programs write their standard output and error
// to state/programs.log, shown when the run is over.
#pragma once
#include "orvanpc/run.h"

namespace orvanpc {

// Runs interactively on the terminal of standard input and output; returns the exit status of
// `orvanpc run` (0 when the command line ran to its end or the operator quit).
int run_on_terminal(const RunOptions& options);

}  // namespace orvanpc
