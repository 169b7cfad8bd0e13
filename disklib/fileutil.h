// The file and directory utilities: directory searches, volume labels, free space, the NetWare
// volumes, rights and drive mappings, the directory part of a path, and the two file-attribute
// services. Each works on program-wide variables: the caller sets the inputs, runs the operation
// and reads the results (FILE.NAME$, RC, IORC and the text variable in lib, the rest in disk).
//
// They call DOS and the NetWare shell through int 21h directly, without a critical-error capture
// of their own: they run on drives that are expected to be present. The volume-label read goes
// through FILE.FIND, which captures. On plain DOS the NetWare operations come back quietly with
// empty or negative results.
#pragma once

namespace orvan {

// FIND.FIRST: the first entry (normal, hidden, system, directory) that matches the pattern in
// FILE.NAME$ (".*" appended when it holds no dot), searched at the current transfer address.
// FILE.NAME$ = the name found or empty; ATTR = its attribute; FIND.FAIL = 1 when none; DTA$ = the
// find record.
void FIND_FIRST();
// FIND.NEXT: the next entry of the search in DTA$, which is put back at the transfer address
// first, so that services that moved the transfer address since cannot disturb the search.
void FIND_NEXT();

// LABEL.READ: LABEL$ = the volume label of the drive named by the text variable's first
// character (empty: the current drive); RC and IORC the result of FILE.FIND, RC -1 when the
// entry found is no label. LABEL$ is empty when RC is not 0.
void LABEL_READ();

// DISK.FREE: FREE.BYTES and TOTAL.BYTES of the drive named by the text variable's first
// character (empty: the current drive); FREE.BYTES = -1 for an invalid drive (TOTAL.BYTES kept).
void DISK_FREE();

// NET.VOLUMES: VOL.NAME$(), VOL.BLOCKS() and VOL.COUNT of the server's volumes 0 to 20, up to the
// first volume that is refused or has no name.
void NET_VOLUMES();
// NET.VOLINFO: NET.VOLUME$ and NET.FREEDIR of the network drive the text variable names; empty
// and 0 for any other drive.
void NET_VOLINFO();
// NET.RIGHTS: SCRATCH = the effective rights (0 to 255) in the full path in the text variable
// ("M:\ORVAN\"), -1 for a path that is no full path, -2 for a drive that is no network drive,
// -3 when the server does not tell; NET.HANDLE = the drive's handle.
void NET_RIGHTS();
// NET.MAP: maps MAP.DRIVE$ to MAP.PATH$ ("SYS:\PUBLIC") from the base handle NET.HANDLE; RC = 0,
// the NetWare completion code, -99 for no drive letter, -98 for no path.
void NET_MAP();

// PATH.DIR: the text variable becomes the directory part of the path it holds ("A:\PGMS\*.*"
// gives "\PGMS\", a bare name an empty text).
void PATH_DIR();

// ATTR.GET: ATTR = the attribute byte of the file ATTR.NAME$ names, or minus DOS's error code.
// ATTR.SET: gives the file the attributes |ATTR|; ATTR = 0, or minus DOS's error code. Both end
// ATTR.NAME$ with a zero byte unless it ends with one already.
void ATTR_GET();
void ATTR_SET();

}  // namespace orvan
