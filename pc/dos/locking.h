// Host byte-range locks on an open file description (F_OFD_SETLK), which every process whose
// descriptor reaches the same host file sees: DOS's record locks (5Ch) and the NetWare shell's
// logical records are both made of them.
#pragma once
#include <sys/types.h>

namespace pc {

// Takes (F_WRLCK, F_RDLCK) or gives back (F_UNLCK) the region, without waiting. A descriptor open
// only for reading cannot take a write lock and takes a read lock, as much as it can get. False
// when the region is held elsewhere or the host refuses.
bool host_lock(int fd, short type, off_t start, off_t length);

}  // namespace pc
