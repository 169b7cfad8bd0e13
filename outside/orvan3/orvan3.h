// ORVAN3: stands in for every program of the package's release 3. The release-3 diskette sets
// carry its stub under each program's own name (ORVMENU$.EXE, GLPOST.EXE, ...), padded to the
// program's size.
//
//   NAME [anything]
//
// It shows the full DOS name it was started by, which DOS puts behind the environment block,
// and "Orvan 3" ("C:\ORVAN\GLPOST.EXE  Orvan 3"), and ends with error level 0.
#pragma once

namespace outside {

int orvan3_main();

}  // namespace outside
