// Diskette-set loading: LOAD.SET copies every file of one set from the floppy drive into a
// destination directory, obtaining each diskette through the diskette identification, copying
// each file with COPY.FILE and listing it in the working box's progress list, carrying a file
// split over two diskettes across the change, and stopping after the diskette its identity file
// marks as the last. The operator may quit with Esc at every diskette request and during every
// copy.
#pragma once

namespace orvan {

// LOAD.SET: the set-copy request in disk (SET.SRC$, SET.DEST$, SET.BUFSIZE, SET.NAME$, SET.MOD,
// DISK.IN, SET.HICAP, PGMS.PASS, FLOPPY$, PGM.DIR$) in, RC out:
//    0       every file of the set was copied
//    1       the operator quit, or the destination lacked room (SPACE.SHORT, DIRENT.SHORT)
//   -7       copying a file failed (IORC = COPY.FILE's code); the partly written file is deleted
//  -12       no usable set-up: a buffer below 128 bytes, no source pattern, no destination drive
//  -14       source and destination are the same directory
//   other    the first search's identity read failed (IORC its device code or 91): RC is the
//            code of the failed open, else IORC
// The callers show the load-failure report when RC is not 0.
void LOAD_SET();

// LIST.LINE: writes FILE.NAME$ as the next line of the progress list, with " not copied!" and RC
// after it when RC is not 0 (and a beep); in multi-user mode gives PGM.DIR$ + the name the
// network attributes (read-only and shareable; shareable only for .DAT and .IDX). FILE.NAME$ is
// left upper-cased. The first line of the System set's second pass counts the diskette in the
// drive as diskette 1.
void LIST_LINE();

}  // namespace orvan
