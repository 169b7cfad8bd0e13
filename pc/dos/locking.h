// Host byte-range locks on an open file description (F_OFD_SETLK), which every process whose
// descriptor reaches the same host file sees: DOS's record locks (5Ch) and the NetWare shell's
// logical records are both made of them.
#pragma once
#include <cstdint>
#include <memory>

namespace pc {

struct OpenHandle;

// A region this program locked with 5Ch (Machine::record_locks): the host would not keep the
// program's own handles of one file apart, so DOS's rules among them are applied to these.
struct LockedRegion {
    std::weak_ptr<OpenHandle> handle;  // expires when the file is closed, and its locks with it
    uint64_t device = 0, inode = 0;    // the host file
    uint32_t start = 0, length = 0;
    bool overlaps(uint32_t s, uint32_t n) const {
        return uint64_t(s) < uint64_t(start) + length && uint64_t(start) < uint64_t(s) + n;
    }
};

// Takes (F_WRLCK, F_RDLCK) or gives back (F_UNLCK) the region, without waiting. A descriptor open
// only for reading cannot take a write lock and takes a read lock, as much as it can get. False
// when the region is held elsewhere or the host refuses.
bool host_lock(int fd, short type, int64_t start, int64_t length);

}  // namespace pc
