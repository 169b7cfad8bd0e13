// MAKEBAT: writes the package's start batch file ORVAN.BAT into the current directory, the
// program directory (a stand-in).
//
//   MAKEBAT PROGRAMS DATA MODE
//
// MODE is P on a single PC, where PROGRAMS and DATA are drives ("C:"), or N on a NetWare file
// server, where they are volumes ("SYS:"). ORVAN.BAT (an earlier one is replaced) then reads,
// each line ended by CR LF, with the current drive and directory of MAKEBAT's run:
//
//   ECHO OFF
//   REM Orvan 3 start batch file written by MAKEBAT
//   REM Programs on C:, data on D:, single PC          ("NetWare file server" for N)
//   C:
//   CD \ORVAN
//   ORVMENU$
//
// Error levels: 0 written; 1 bad command line (nothing written, so no text of it ever becomes a
// command of the batch file); 2 ORVAN.BAT cannot be written.
#pragma once

namespace outside {

int makebat_main();

}  // namespace outside
