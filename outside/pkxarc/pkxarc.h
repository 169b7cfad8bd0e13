// PKXARC: the archive extractor of the package's conversion tools (a stand-in).
//
//   PKXARC [-R] ARCHIVE [FOLDER]
//
// Unpacks every file of ARCHIVE (the format of tools/arc_format.h; ".ARC" is added to a name
// without extension) into FOLDER, or into the current directory when no folder is named. With -R
// files already there are replaced; without it they are kept and named on the screen. The archive
// is read and checked whole before anything is written, so a damaged archive writes nothing.
//
// Error levels: 0 unpacked; 1 bad command line; 2 archive missing or unreadable; 3 archive
// damaged (nothing written); 4 a file could not be written (the files before it are in place,
// the one that failed is removed).
#pragma once

namespace outside {

int pkxarc_main();

}  // namespace outside
