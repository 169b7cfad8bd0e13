// ORVAN3: stands in for every program of the package, release 3 and the release 2 it replaces.
// The release-3 diskette sets carry its stub under each program's own name (ORVMENU$.EXE,
// GLPOST.EXE, ...), padded to the program's size; the demo installation's release-2 programs
// are its stub too, with a second line that names their release:
//
//   ORVANPC-PROGRAM ORVAN3 (CR LF)
//   RELEASE 2 (CR LF)
//   padding ...
//
//   NAME [anything]
//
// It shows the full DOS name it was started by, which DOS puts behind the environment block,
// and the release: "Orvan 3", or "Orvan n" when the second line of its own file (read through
// DOS from that name) is "RELEASE n" ("C:\ORVAN\GLPOST.EXE  Orvan 2"). It ends with error
// level 0.
#pragma once

namespace outside {

int orvan3_main();

}  // namespace outside
