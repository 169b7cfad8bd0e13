// Record locking (5Ch), as DOS 3.3 gives it with SHARE loaded: AL = 0 locks, AL = 1 unlocks the
// region of CX:DX offset and SI:DI length in the file of handle BX.
//
// A lock is a host byte-range lock on the open file description (F_OFD_SETLK), so that a program
// of another machine whose drive shares the same host folder (two workstations on one server
// volume) sees it. As in DOS, a region another workstation holds is refused at once with error
// 33: the program decides whether to try again, and a region held for long (a workstation waiting
// for its operator) cannot hang it.
//
// Within one program the host would not keep two handles of the same file apart (or would let one
// wait for the other forever), so the program's own regions are kept here and DOS's rules are
// applied to them (Machine::record_locks): a region that overlaps one this program holds is
// refused with error 33, and an unlock must name exactly a region locked through the same handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "pc/dos/handles.h"
#include "pc/dos/locking.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

constexpr uint8_t LOCK_VIOLATION = 33;

// This program's regions, those of closed files gone.
std::vector<LockedRegion>& regions() {
    std::vector<LockedRegion>& held = machine().record_locks;
    std::erase_if(held, [](const LockedRegion& r) { return r.handle.expired(); });
    return held;
}

void lock(Regs& r, const std::shared_ptr<OpenHandle>& f, uint32_t start, uint32_t length) {
    LockedRegion region{f, 0, 0, start, length};
    int fd = f->file->host_fd();
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0) {
        region.device = st.st_dev;
        region.inode = st.st_ino;
    }
    for (const LockedRegion& held : regions()) {
        bool same_file = fd >= 0 ? held.device == region.device && held.inode == region.inode
                                 : held.handle.lock() == f;
        if (same_file && held.overlaps(start, length)) return r.fail(LOCK_VIOLATION);
    }
    if (fd >= 0 && length > 0 && !host_lock(fd, F_WRLCK, start, length)) return r.fail(LOCK_VIOLATION);
    regions().push_back(region);
    r.ok();
}

void unlock(Regs& r, const std::shared_ptr<OpenHandle>& f, uint32_t start, uint32_t length) {
    std::vector<LockedRegion>& held = regions();
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->handle.lock() != f || it->start != start || it->length != length) continue;
        held.erase(it);
        int fd = f->file->host_fd();
        if (fd >= 0 && length > 0) host_lock(fd, F_UNLCK, start, length);
        return r.ok();
    }
    r.fail(LOCK_VIOLATION);
}

}  // namespace

bool host_lock(int fd, short type, int64_t start, int64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EBADF && fl.l_type == F_WRLCK) {
            fl.l_type = F_RDLCK;
            continue;
        }
        return false;
    }
}

void dos_locking(Regs& r) {
    if (r.al() > 1) return r.fail(doserr::INVALID_FUNCTION);
    std::shared_ptr<OpenHandle> f = handle_shared(r.bx);
    if (!f) return r.fail(doserr::INVALID_HANDLE);
    if (!f->file) return r.fail(doserr::INVALID_FUNCTION);  // a device has no records to lock
    uint32_t start = uint32_t(r.cx) << 16 | r.dx;
    uint32_t length = uint32_t(r.si) << 16 | r.di;
    if (r.al() == 0) return lock(r, f, start, length);
    unlock(r, f, start, length);
}

}  // namespace pc
