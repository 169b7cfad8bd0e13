// TWO23: the data conversion from release 2 to release 3 (a stand-in). It runs in the data
// directory, after UNARC.BAT has renamed the release-2 data files from .DAT to .OLD.
//
//   1. Writes BAD.BAD saying that the conversion has not finished, so that a run that breaks
//      off half-way is never taken for a good one, and CONVERT.TMP ("converted before"): from
//      here on the directory's data is no longer in release-2 form.
//   2. For every NAME.OLD of the current directory writes NAME.DAT, the release-3 file: the
//      line "ORVAN3 NAME.OLD" (CR LF) followed by the release-2 bytes unchanged. The .OLD files
//      are kept; the re-index batch file deletes them once the indexes are rebuilt.
//   3. Removes BAD.BAD: the conversion succeeded.
//
// It fails, leaving BAD.BAD with the reason (one line) and ending with error level 1, when the
// directory holds no .OLD file, when a file cannot be read or written (a .DAT that could not be
// written whole is removed), or when the directory holds a file FAIL.TWO: the switch by which
// a test or a demonstration makes the conversion fail.
#pragma once

namespace outside {

int two23_main();

}  // namespace outside
