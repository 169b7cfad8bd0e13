// The disk error reports: the result codes of the file services and of the diskette-set loading
// put into words at the bottom of the screen, with a beep and a wait for Enter or Escape (other
// keys beep). Both fill the text variable and leave the key in the key variable.
#pragma once

namespace orvan {

// Device-error report: IORC (a device code) as "Error  2 has occurred (drive not ready).  Press
// <Esc>." on row 25 in the message colours; row 25 is blanked in the screen colours after the key.
void DEVICE_ERROR_REPORT();

// Load-failure report: the codes of a failed load, "(RC =... IORC =...)" on row 23, which stays,
// and the explanation of RC on row 25 (row 24 blanked). RC 1 without SPACE.SHORT or DIRENT.SHORT
// (the operator quit) and RC -9 show nothing; RC 1 with one of them becomes -9999 (not enough disk
// space) or -9998 (not enough directory entries).
void LOAD_FAILURE_REPORT();

}  // namespace orvan
