// Diskette identification: before the diskette-set load copies anything from a diskette, it makes
// sure the diskette in the floppy drive is the one it expects, by its volume label (the set
// maker's markers, the module code, the diskette number; disklib/set_identity.h) and by the
// identity file QPPLUS.ID in its root (the set's stamp, the last-diskette mark, the file that
// continues on the next diskette), and that the destination has room for it. Every refusal is
// explained on row 25 and the operator is asked again until the right diskette is in the drive or
// Esc gives up.
//
// The routines work on the load's variables in disk (DISK.NO, SET.LABEL$, SET.ID$, PART.FROM$,
// PART.TO$, SET.END, SPACE.SHORT, DIRENT.SHORT and the set-copy request) and leave their codes in
// RC and IORC (lib).
#pragma once

namespace orvan {

// NEXT.DISK: obtains the next diskette of the set. RC = 0 when it is accepted (DISK.NO advanced),
// 1 when the operator quit with Esc, -9999 when the destination lacks room (SPACE.SHORT or
// DIRENT.SHORT tells which). With DISK.IN set it only clears it and gives 0 (DISK.NO unchanged).
// PART.TO$ of the last accepted diskette survives the diskettes refused on the way.
void NEXT_DISK();

// DISK.PROMPT: asks for diskette DISK.NO + 1 of SET.NAME$ on row 25 ("(press <Esc> to quit)" on
// row 21) and waits for Enter or Escape: RC = 1 after Escape, else 0.
void DISK_PROMPT();

// READ.ID: reads the first 128 bytes of SRC$\QPPLUS.ID (nothing when SRC$ is empty or SET.HICAP
// is set). IORC = 0, a device code (1 to 255), or 91 when the not-in-set message was shown (no
// identity file, or a stamp other than SET.ID$'s). PART.TO$ becomes the file the diskette
// continues, PART.FROM$ the PART.TO$ before; SET.ID$ is taken on the first diskette (DISK.NO 0);
// the last-diskette mark sets SET.END.
void READ_ID();

// CHECK.DISK: the label (CHECK.LABEL) and, for a right label, the room: 1.25 times the
// diskette's capacity free in PGM.DIR$'s drive, or, where DOS tells no free space (a network
// volume) in multi-user mode, 100 free directory entries. IORC is left 0 for an accepted
// diskette, -9999 for a lack of room (SPACE.SHORT or DIRENT.SHORT set), minus the number a
// wrong diskette's label carries, or -32768 for one refused without a number.
void CHECK_DISK();

// CHECK.LABEL: LABEL$ against the set: 0 right; 1 no diskette of the set maker; 2 of another set
// (other first six characters than SET.LABEL$, or another module code than SET.MOD's); 3 another
// diskette number (IORC = minus the number the label carries). SET.LABEL$ is taken on the first
// diskette. Shows no message.
int CHECK_LABEL();

}  // namespace orvan
