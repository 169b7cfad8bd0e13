#include "pc/drives/host_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "pc/dos_time.h"

namespace pc {

Status host_failure(int err, Doing doing) {
    bool writing = doing == Doing::writing;
    switch (err) {
    case ENOENT: return Status::refused(doserr::FILE_NOT_FOUND);
    case ENOTDIR: return Status::refused(doserr::PATH_NOT_FOUND);
    case EMFILE:
    case ENFILE: return Status::refused(doserr::TOO_MANY_FILES);
    case EROFS: return Status::device_error(deverr::WRITE_PROTECT, true);
    case EIO: return Status::device_error(writing ? deverr::WRITE_FAULT : deverr::DATA_ERROR, writing);
    default: return Status::refused(doserr::ACCESS_DENIED);  // permissions, a full host, a busy name
    }
}

Status write_protected() { return Status::device_error(deverr::WRITE_PROTECT, true); }

namespace {

// The size of a host file the PC has open, shared by all its handles on the file (by device and
// inode, whatever drive or name opened it): each write or truncation through one of them keeps it
// for the others, so that a write needs no look at the host to know how far the file reaches.
// It is the host's figure at each open and each size(). Once a handle's descriptor is handed out
// (to a child that inherits it, or for the host's record locks, which other machines share),
// others write through it too: every write then asks the host again.
struct KnownSize {
    std::pair<dev_t, ino_t> file;
    uint64_t bytes = 0;
    bool handed_out = false;
};

// The sizes by file. Never destroyed: handles may still end while the program exits.
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<KnownSize>>& known_sizes() {
    static auto* sizes = new std::map<std::pair<dev_t, ino_t>, std::weak_ptr<KnownSize>>;
    return *sizes;
}

// The shared size of the file whose stat of a moment ago is st, set to the host's figure.
std::shared_ptr<KnownSize> known_size(const struct stat& st) {
    std::pair<dev_t, ino_t> file{st.st_dev, st.st_ino};
    std::weak_ptr<KnownSize>& slot = known_sizes()[file];
    std::shared_ptr<KnownSize> known = slot.lock();
    if (!known) {
        known = std::make_shared<KnownSize>();
        known->file = file;
        slot = known;
    }
    known->bytes = uint64_t(st.st_size);
    return known;
}

class HostFile : public File {
public:
    // st: the descriptor's stat of a moment ago.
    HostFile(HostFd fd, const struct stat& st, std::shared_ptr<HostSpace> space, OpenFor how, Medium medium)
        : fd_(std::move(fd)), size_(known_size(st)), space_(std::move(space)), how_(how), medium_(medium) {}

    ~HostFile() override {
        if (size_.use_count() == 1) known_sizes().erase(size_->file);
    }

    Status read(uint32_t pos, void* to, uint32_t n, uint32_t& done) override {
        done = 0;
        if (how_ == OpenFor::write) return Status::refused(doserr::ACCESS_DENIED);
        if (n == 0) return {};
        if (medium_.damaged && pos < size()) return Status::device_error(deverr::DATA_ERROR, false);
        while (done < n) {
            ssize_t got = pread(fd_.get(), static_cast<char*>(to) + done, n - done, off_t(pos) + done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return host_failure(errno, Doing::reading);
            if (got == 0) break;
            done += uint32_t(got);
            // A short read that reached the end the PC knows of: another would find nothing.
            if (done < n && uint64_t(pos) + done >= size_->bytes) break;
        }
        return {};
    }

    // A write that would need more clusters than are free stores what the free ones hold.
    Status write(uint32_t pos, const void* from, uint32_t n, uint32_t& done) override {
        done = 0;
        if (how_ == OpenFor::read) return Status::refused(doserr::ACCESS_DENIED);
        if (medium_.write_protected) return write_protected();
        if (n == 0) return {};
        ++host_own_changes;
        uint64_t size = current_size();
        uint64_t room = space_->room_for(size);
        uint64_t end = uint64_t(pos) + n;
        uint32_t fits = end <= room ? n : pos >= room ? 0 : uint32_t(room - pos);
        Status s;
        while (done < fits) {
            ssize_t put = pwrite(fd_.get(), static_cast<const char*>(from) + done, fits - done, off_t(pos) + done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                if (errno != ENOSPC) s = host_failure(errno, Doing::writing);  // a full host disk stores what fits too
                break;
            }
            done += uint32_t(put);
        }
        if (done > 0) {
            uint64_t grown = std::max<uint64_t>(size, uint64_t(pos) + done);
            space_->resized(size, grown);
            size_->bytes = grown;
        }
        return s;
    }

    // Growing the file takes free clusters; a growth that does not fit leaves the file as it was.
    Status truncate(uint32_t new_size) override {
        if (how_ == OpenFor::read) return Status::refused(doserr::ACCESS_DENIED);
        if (medium_.write_protected) return write_protected();
        uint64_t size = current_size();
        if (new_size > size && new_size > space_->room_for(size)) return Status::refused(doserr::ACCESS_DENIED);
        ++host_own_changes;
        if (ftruncate(fd_.get(), off_t(new_size)) != 0) return host_failure(errno, Doing::writing);
        space_->resized(size, new_size);
        size_->bytes = new_size;
        return {};
    }

    // The host's figure, which also brings the shared one up to date.
    uint32_t size() override {
        struct stat st;
        if (fstat(fd_.get(), &st) == 0) size_->bytes = uint64_t(st.st_size);
        return uint32_t(std::min<uint64_t>(size_->bytes, UINT32_MAX));
    }

    Status get_time(uint16_t& time, uint16_t& date) override {
        struct stat st;
        if (fstat(fd_.get(), &st) != 0) return host_failure(errno, Doing::reading);
        dos_time_of(int64_t(st.st_mtim.tv_sec), time, date);
        return {};
    }

    Status set_time(uint16_t time, uint16_t date) override {
        if (medium_.write_protected) return write_protected();
        timespec times[2] = {{0, UTIME_OMIT}, {time_t(host_time_of(time, date)), 0}};
        ++host_own_changes;
        if (futimens(fd_.get(), times) != 0) return host_failure(errno, Doing::writing);
        return {};
    }

    int host_fd() const override {
        size_->handed_out = true;
        return fd_.get();
    }

private:
    HostFd fd_;
    std::shared_ptr<KnownSize> size_;
    std::shared_ptr<HostSpace> space_;
    OpenFor how_;
    Medium medium_;

    // The size before a change: the shared one, or the host's where others may write too.
    uint64_t current_size() {
        if (size_->handed_out) size();
        return size_->bytes;
    }
};

}  // namespace

std::unique_ptr<File> host_file(HostFd fd, const struct stat& st, std::shared_ptr<HostSpace> space, OpenFor how,
                                Medium medium) {
    return std::make_unique<HostFile>(std::move(fd), st, std::move(space), how, medium);
}

}  // namespace pc
