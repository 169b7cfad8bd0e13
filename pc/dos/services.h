// The DOS kernel's services (int 21h), one group a file; int21() dispatches on AH.
#pragma once
#include "pc/kernel.h"
#include "pc/regs.h"

namespace pc {

void int21(Regs& r);

// console.cpp: 01h 02h 06h 07h 08h 09h 0Ah 0Bh 0Ch
void dos_console(Regs& r);
// disks.cpp: 0Eh 19h 1Ah 2Fh 36h 2Eh 54h
void dos_disks(Regs& r);
// files.cpp: 3Ch 3Dh 3Eh 3Fh 40h 42h 44h 45h 46h 57h 5Bh 67h
void dos_files(Regs& r);
// directories.cpp: 39h 3Ah 3Bh 41h 43h 47h 4Eh 4Fh 56h
void dos_directories(Regs& r);
// execution.cpp: 4Bh 4Ch 4Dh 31h 62h
void dos_execution(Regs& r);
// memory.cpp: 48h 49h 4Ah
void dos_memory(Regs& r);
// memory.cpp: a block of the program's memory that DOS takes for itself (a handle table larger
// than the PSP's): its segment, 0 when no free block is that large; and giving it back.
uint16_t memory_take(uint16_t paragraphs);
void memory_release(uint16_t segment);
// system.cpp: 25h 35h 30h 2Ah 2Bh 2Ch 2Dh 33h
void dos_system(Regs& r);
// handles.cpp: a child inherits its parent's handle table through its slot
void handles_to_slot(ProcessSlot& slot);
void handles_from_slot(const ProcessSlot& slot);
// netware/shell.cpp: the NetWare shell's functions (B4h-F3h); plain DOS answers AL = 0
void netware_shell(Regs& r);
// netware/volumes.cpp: DAh volume statistics
void netware_volume_statistics(Regs& r);
// netware/directories.cpp: E9h a drive's directory handle, E2h directory services (rights,
// drive mappings, volume information)
void netware_directory_handle(Regs& r);
void netware_directory_services(Regs& r);
// locking.cpp: 5Ch record locking
void dos_locking(Regs& r);
// netware/records.cpp: the logical records, D0h-D5h (log, lock, release, clear)
void netware_records(Regs& r);

}  // namespace pc
