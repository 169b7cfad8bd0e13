// DOS's entry: int 21h hands each function to the file that serves its group.
#include "pc/dos/services.h"

namespace pc {

void int21(Regs& r) {
    switch (r.ah()) {
    case 0x01: case 0x02: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
        return dos_console(r);
    case 0x0D: case 0x0E: case 0x19: case 0x1A: case 0x2F: case 0x36: case 0x2E: case 0x54:
        return dos_disks(r);
    case 0x3C: case 0x3D: case 0x3E: case 0x3F: case 0x40: case 0x42: case 0x44: case 0x45: case 0x46:
    case 0x57: case 0x5B: case 0x67:
        return dos_files(r);
    case 0x39: case 0x3A: case 0x3B: case 0x41: case 0x43: case 0x47: case 0x4E: case 0x4F: case 0x56:
        return dos_directories(r);
    case 0x4B: case 0x4C: case 0x4D: case 0x31: case 0x62:
        return dos_execution(r);
    case 0x48: case 0x49: case 0x4A:
        return dos_memory(r);
    case 0x25: case 0x35: case 0x30: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x33:
        return dos_system(r);
    case 0x5C:
        return dos_locking(r);
    case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5:
        return netware_records(r);
    default:
        // the NetWare shell's range; without a shell it answers AL = 0 itself
        if (r.ah() >= 0xB4 && r.ah() <= 0xF3) return netware_shell(r);
        // DOS answers a function it does not know with AL = 0
        r.set_al(0);
        return;
    }
}

}  // namespace pc
