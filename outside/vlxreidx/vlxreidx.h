// VLXREIDX: the re-index program of the package (a stand-in). START chains to it:
//
//   START VLXREIDX /MOD=C1/SEL=AUTO/INT=124
//
// and hands over the record whose REIDX.FILE$ names the module's control file, "C1REIDX.CTL".
// Run by hand, "VLXREIDX /MOD=C1" names the module instead.
//
//   1. RB4 must be loaded: at some interrupt 90-254 a vector with a non-zero segment and a
//      non-zero word after it (outside/resident.h). Otherwise error level 1 and nothing is written.
//   2. It rebuilds the indexes of the data files the module's control file names (one per line;
//      blank lines and lines starting with ";" are skipped; a missing control file names none),
//      and always the operator file's index ORVANOPR.IDX, which every module's programs use:
//      its presence tells that re-indexing ran. The index of NAME.DAT is NAME.IDX, the line
//      "ORVAN3 INDEX OF NAME.DAT, n BYTES" (CR LF), n being the data file's size (0 for a missing
//      operator file). A listed data file that is missing, or a name that is no NAME.DAT of this
//      directory, is named on the screen and skipped.
//
// Error level 1, with ORVANOPR.IDX left as it was, when RB4 is not loaded, when no module is
// named (or the record is damaged), when a file cannot be read or written, or when the current
// directory holds a file FAIL.VLX: the switch by which a test or a demonstration makes the
// re-indexing fail.
#pragma once

namespace outside {

int vlxreidx_main();

}  // namespace outside
