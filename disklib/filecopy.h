// File copy with progress: COPY.FILE copies one file that the set load found on a diskette into
// the set's destination directory, in blocks, with a progress bar on row 23 and a "Copying" line
// on row 24; Esc between two blocks stops it. The second part of a split file is appended to its
// first; the copy gets the source's date and time and is listed in the progress list.
#pragma once
#include <cstdint>

namespace orvan {

// COPY.FILE: FILE.NAME$ as found (ATTR its attribute) from SRC$ + SRC.DIR$ to DEST$ + DEST.DIR$,
// appended when it is PART.FROM$. RC:
//    0   copied, or passed over (".", "..", a directory, a volume label, QPPLUS.ID)
//   -3   opening the source failed       -6   a read from the source failed
//   -4   creating the destination failed -7   a write to the destination failed, or stored
//   -8   closing the two files failed            less than the block (a full destination)
//   other  moving to the end of the file to append to failed (that call's code)
// IORC holds the failing service's code. Esc sets LOAD.QUIT; the part copied stays and is listed.
void COPY_FILE();

// PGM.ATTR.CLEAR: unless KEEP.ATTR, gives PGM.DIR$ + FILE.NAME$ normal attributes (the outcome
// is not looked at); RC = 0 and FILE.NAME$ as it was.
void PGM_ATTR_CLEAR();

// FILE.SIZE: COPY.SIZE = the size of the file FILE.NAME$ names, 0 when it cannot be opened.
void FILE_SIZE();

// FILE.STAMP: reads the DOS date and time of the file FILE.NAME$ names into SAVED.DATE and
// SAVED.TIME, or gives the file those.
enum class Stamp : int16_t { read = 0, set = 1 };
void FILE_STAMP(Stamp mode);

}  // namespace orvan
