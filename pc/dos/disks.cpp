// Drives as a whole: the current drive (0Eh, 19h), the transfer area (1Ah, 2Fh), free space (36h),
// the verify flag (2Eh, 54h), disk reset (0Dh).
#include <algorithm>

#include "pc/dos/critical.h"
#include "pc/dos/services.h"
#include "pc/machine.h"

namespace pc {

namespace {

// LASTDRIVE: E, or the highest drive the machine has; with a NetWare shell Z, as every letter
// may become a network drive.
uint8_t logical_drives() {
    if (machine().kernel->netware_shell) return DRIVE_COUNT;
    uint8_t last = 5;
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (machine().kernel->drives[i].kind != DriveKind::none) last = std::max<uint8_t>(last, uint8_t(i + 1));
    return last;
}

// 0Eh: DL the drive (0 = A:); a drive that does not exist leaves the current one. AL the number
// of drive letters.
void select_disk(Regs& r) {
    if (machine().drive(r.dl())) machine().kernel->current_drive = r.dl();
    r.set_al(logical_drives());
}

// 36h: DL the drive (0 the current one, 1 = A:); AX sectors per cluster, BX free clusters,
// CX bytes per sector, DX clusters; AX = FFFFh for a drive that does not exist or cannot answer,
// and for a network volume that its server says answers so.
void free_space(Regs& r) {
    int drive = r.dl() == 0 ? machine().kernel->current_drive : r.dl() - 1;
    Drive* d = machine().drive(drive);
    SpaceInfo info;
    if (!d || machine().kernel->drives[drive].free_space_invalid || !with_critical(drive, [&] { return d->space(info); }).ok() || info.sectors_per_cluster == 0) {
        r.ax = 0xFFFF;
        return;
    }
    r.ax = info.sectors_per_cluster;
    r.bx = info.free_clusters;
    r.cx = info.bytes_per_sector;
    r.dx = info.total_clusters;
}

}  // namespace

void dos_disks(Regs& r) {
    Machine& m = machine();
    switch (r.ah()) {
    case 0x0D: break;  // disk reset: every write is on the drive already
    case 0x0E: select_disk(r); break;
    case 0x19: r.set_al(m.kernel->current_drive); break;
    case 0x1A: m.dta = {r.ds, r.dx}; break;
    case 0x2F:
        r.es = m.dta.seg;
        r.bx = m.dta.off;
        break;
    case 0x36: free_space(r); break;
    case 0x2E: m.kernel->verify = r.al() != 0; break;
    case 0x54: r.set_al(m.kernel->verify); break;
    default: r.set_al(0); break;
    }
}

}  // namespace pc
