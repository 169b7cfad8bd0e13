// Host descriptors a drive owns: closed with their owner, never left open or closed twice.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace pc {

// One open host descriptor, or none.
class HostFd {
public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    HostFd(HostFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    HostFd& operator=(HostFd&& o) noexcept {
        if (this != &o) {
            close();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ~HostFd() { close(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor over to a call that closes it (fdopendir).
    int release() { return std::exchange(fd_, -1); }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// A host directory held open, so that its entries are looked at and changed without walking its
// whole host path each time. It stands for the directory at a path only while the path's stat
// shows the device and inode it had when opened (a directory held open keeps its inode).
class KeptDir {
public:
    // Host directory `path` opened; an empty KeptDir when it cannot be, or when it is no longer
    // the directory `expected` (a stat of a moment ago) shows.
    static KeptDir open(const std::string& path, const struct stat* expected = nullptr) {
        KeptDir d;
        HostFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (!fd || fstat(fd.get(), &st) != 0) return d;
        if (expected && (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino)) return d;
        d.fd_ = std::move(fd);
        d.dev_ = st.st_dev, d.ino_ = st.st_ino;
        return d;
    }

    int fd() const { return fd_.get(); }
    explicit operator bool() const { return bool(fd_); }
    // Whether the directory whose stat is st is this one.
    bool is(const struct stat& st) const { return fd_ && st.st_dev == dev_ && st.st_ino == ino_; }

private:
    HostFd fd_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

}  // namespace pc
