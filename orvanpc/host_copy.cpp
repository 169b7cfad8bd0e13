#include "orvanpc/host_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "orvanpc/machine_folder.h"
#include "pc/kill_point.h"

namespace orvanpc {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw Failure(EXIT_CANNOT_RUN, what + ": " + std::strerror(error));
}

// A descriptor closed with the object.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// An entry of a folder, and its kind where the folder tells it (DT_REG, DT_DIR, ...; DT_UNKNOWN).
struct Name {
    std::string name;
    unsigned char kind;
};

// The entries of the folder open as fd, but "." and "..".
std::vector<Name> entries_in(int fd, const std::string& path) {
    int again = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = again >= 0 ? fdopendir(again) : nullptr;
    if (!d) {
        int error = errno;
        if (again >= 0) close(again);
        fail("cannot read the folder " + path, error);
    }
    std::vector<Name> names;
    errno = 0;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back({e->d_name, e->d_type});
        errno = 0;
    }
    int error = errno;
    closedir(d);
    if (error) fail("cannot read the folder " + path, error);
    return names;
}

bool user_attribute(const std::string& name) { return name.compare(0, 5, "user.") == 0; }

// The extended attributes of an entry, through the calls that reach it (by descriptor, or by
// path for a pipe, which is not opened).
struct AttributeCalls {
    ssize_t (*list)(int fd, const char* path, char* names, size_t size);
    ssize_t (*get)(int fd, const char* path, const char* name, void* value, size_t size);
    int (*set)(int fd, const char* path, const char* name, const void* value, size_t size);
};

const AttributeCalls BY_FD = {
    [](int fd, const char*, char* n, size_t s) { return flistxattr(fd, n, s); },
    [](int fd, const char*, const char* name, void* v, size_t s) { return fgetxattr(fd, name, v, s); },
    [](int fd, const char*, const char* name, const void* v, size_t s) { return fsetxattr(fd, name, v, s, 0); },
};
const AttributeCalls BY_PATH = {
    [](int, const char* p, char* n, size_t s) { return llistxattr(p, n, s); },
    [](int, const char* p, const char* name, void* v, size_t s) { return lgetxattr(p, name, v, s); },
    [](int, const char* p, const char* name, const void* v, size_t s) { return lsetxattr(p, name, v, s, 0); },
};

// Copies every extended attribute of the source to the target. Those of the user's (DOS's
// attributes among them) must arrive; the system's own (security labels and the like) are
// copied where the host lets this process set them.
void copy_attributes(const AttributeCalls& calls, int from_fd, const std::string& from, int to_fd,
                     const std::string& to) {
    std::vector<char> names(1024);
    ssize_t n;
    while ((n = calls.list(from_fd, from.c_str(), names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 4);
    if (n < 0) {
        if (errno == ENOTSUP) return;  // a file system that keeps none
        fail("cannot read the extended attributes of " + from, errno);
    }
    std::vector<char> value(256);
    for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names.data() + at)) + 1) {
        std::string name = names.data() + at;
        ssize_t v;
        while ((v = calls.get(from_fd, from.c_str(), name.c_str(), value.data(), value.size())) < 0 && errno == ERANGE)
            value.resize(value.size() * 4);
        if (v < 0) {
            if (errno == ENODATA) continue;
            fail("cannot read the extended attribute " + name + " of " + from, errno);
        }
        if (calls.set(to_fd, to.c_str(), name.c_str(), value.data(), size_t(v)) == 0 || !user_attribute(name)) continue;
        int error = errno;
        std::string why = error == ENOTSUP || error == EOPNOTSUPP
                              ? "the file system of " + to + " keeps no extended attributes, and DOS's attributes live in one"
                              : std::strerror(error);
        throw Failure(EXIT_CANNOT_RUN, "cannot keep the extended attribute " + name + " of " + from + ": " + why);
    }
}

// The ways of copying a file's bytes, cheapest first; a copy falls to the next when the host
// refuses one, and keeps to it for the files after.
enum class Way { reflink, kernel_copy, read_write };

// Errors that mean the host has no such way here, rather than that the copy went wrong.
bool refused_way(int error) {
    return error == EOPNOTSUPP || error == ENOTSUP || error == ENOTTY || error == EXDEV || error == EINVAL ||
           error == ENOSYS || error == EPERM || error == EBADF;
}

class TreeCopy {
public:
    explicit TreeCopy(CopyCount& count) : count_(count) {}

    // The folder open as from_fd (at from) into the new, empty folder to_fd (at to), whose path
    // from the copy's root is rel ("" for the root).
    void folder(int from_fd, const std::string& from, int to_fd, const std::string& to, const std::string& rel) {
        for (const Name& n : entries_in(from_fd, from))
            entry(from_fd, from + "/" + n.name, to_fd, to + "/" + n.name, rel.empty() ? n.name : rel + "/" + n.name, n.name);
    }

    // The folder's own attributes, mode and times, once what it holds is in place.
    void finish_folder(int from_fd, const std::string& from, int to_fd, const std::string& to) {
        struct stat st;
        if (fstat(from_fd, &st) != 0) fail("cannot read " + from, errno);
        copy_attributes(BY_FD, from_fd, from, to_fd, to);
        set_mode_and_times(to_fd, to, st);
    }

    void file(int from_fd, const std::string& from, int to_fd, const std::string& to, const struct stat& st) {
        copy_bytes(from_fd, from, to_fd, to, st.st_size);
        copy_attributes(BY_FD, from_fd, from, to_fd, to);
        set_mode_and_times(to_fd, to, st);
        ++count_.files;
        count_.bytes += uint64_t(st.st_size);
    }

    int to_root = -1;

private:
    CopyCount& count_;
    Way way_ = Way::reflink;
    std::map<std::pair<dev_t, ino_t>, std::string> linked_;  // a hard-linked file's first copy, from the root

    void entry(int from_dir, const std::string& from, int to_dir, const std::string& to, const std::string& rel,
               const std::string& name) {
        struct stat st;
        if (fstatat(from_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail("cannot read " + from, errno);
        if (S_ISDIR(st.st_mode)) {
            if (mkdirat(to_dir, name.c_str(), 0700) != 0) fail("cannot make " + to, errno);
            Fd in(openat(from_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (in.fd < 0) fail("cannot open " + from, errno);
            Fd out(openat(to_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (out.fd < 0) fail("cannot open " + to, errno);
            folder(in.fd, from, out.fd, to, rel);
            finish_folder(in.fd, from, out.fd, to);
        } else if (S_ISREG(st.st_mode)) {
            if (st.st_nlink > 1) {
                auto [first, fresh] = linked_.try_emplace({st.st_dev, st.st_ino}, rel);
                if (!fresh) {
                    if (linkat(to_root, first->second.c_str(), to_dir, name.c_str(), 0) != 0) fail("cannot link " + to, errno);
                    return;
                }
            }
            Fd in(openat(from_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
            if (in.fd < 0) fail("cannot open " + from, errno);
            Fd out(openat(to_dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (out.fd < 0) fail("cannot make " + to, errno);
            file(in.fd, from, out.fd, to, st);
            int closed = close(out.fd);
            out.fd = -1;
            if (closed != 0) fail("cannot write " + to, errno);
            pc::kill_point("copied-file");
        } else if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(size_t(st.st_size) + 2);
            ssize_t n;
            while ((n = readlinkat(from_dir, name.c_str(), target.data(), target.size())) >= ssize_t(target.size()))
                target.resize(target.size() * 2);
            if (n < 0) fail("cannot read the link " + from, errno);
            target[size_t(n)] = '\0';
            if (symlinkat(target.data(), to_dir, name.c_str()) != 0) fail("cannot make the link " + to, errno);
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            if (utimensat(to_dir, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) fail("cannot set the times of " + to, errno);
        } else if (S_ISFIFO(st.st_mode)) {
            if (mkfifoat(to_dir, name.c_str(), 0600) != 0) fail("cannot make " + to, errno);
            copy_attributes(BY_PATH, -1, from, -1, to);
            if (fchmodat(to_dir, name.c_str(), st.st_mode & 07777, 0) != 0) fail("cannot set the mode of " + to, errno);
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            if (utimensat(to_dir, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) fail("cannot set the times of " + to, errno);
        } else {
            throw Failure(EXIT_CANNOT_RUN, from + " is a socket or a device file; a copy keeps files, folders, links "
                                                  "and pipes only");
        }
    }

    void set_mode_and_times(int fd, const std::string& to, const struct stat& st) {
        if (fchmod(fd, st.st_mode & 07777) != 0) fail("cannot set the mode of " + to, errno);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(fd, times) != 0) fail("cannot set the times of " + to, errno);
    }

    void copy_bytes(int in, const std::string& from, int out, const std::string& to, off_t size) {
        if (size == 0) return;
        if (way_ == Way::reflink) {
            if (ioctl(out, FICLONE, in) == 0) {
                ++count_.reflinked;
                return;
            }
            if (!refused_way(errno)) fail("cannot write " + to, errno);
            way_ = Way::kernel_copy;
        }
        off_t done = 0;
        while (done < size) {
            ssize_t n = -1;
            off_t in_at = done, out_at = done;
            if (way_ == Way::kernel_copy) {
                n = copy_file_range(in, &in_at, out, &out_at, size_t(size - done), 0);
            } else {
                static thread_local std::vector<char> block(1 << 20);
                n = pread(in, block.data(), std::min(block.size(), size_t(size - done)), done);
                if (n < 0) fail("cannot read " + from, errno);
                for (ssize_t put = 0; put < n;) {
                    ssize_t w = pwrite(out, block.data() + put, size_t(n - put), done + put);
                    if (w < 0) fail("cannot write " + to, errno);
                    put += w;
                }
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && done == 0 && way_ == Way::kernel_copy && refused_way(errno)) {
                way_ = Way::read_write;
                continue;
            }
            if (n < 0) fail("cannot copy " + from + " to " + to, errno);
            if (n == 0) break;  // the file is shorter than it was
            done += n;
        }
    }
};

// Where a removal keeps the files it has unlinked open, so that the host frees their blocks only
// when they are closed, and how many it may keep (those beyond are freed at once).
struct Held {
    std::vector<int> fds;
    size_t room = 0;
};

// Removes the entries of the folder open as fd, at path. Entries that vanish meanwhile are gone
// all the same: another removal of the same tree may be at work.
void remove_contents(int fd, const std::string& path, Held& held) {
    for (int round = 0;; ++round) {
        std::vector<Name> names = entries_in(fd, path);
        if (names.empty()) return;
        for (const auto& [name, kind] : names) {
            std::string at = path + "/" + name;
            bool folder = kind == DT_DIR;
            if (kind == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno == ENOENT) continue;
                    fail("cannot remove " + at, errno);
                }
                folder = S_ISDIR(st.st_mode);
            }
            if (!folder) {
                int kept = -1;
                if ((kind == DT_REG || kind == DT_UNKNOWN) && held.fds.size() < held.room)
                    kept = openat(fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
                if (unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
                    int error = errno;
                    if (kept >= 0) close(kept);
                    fail("cannot remove " + at, error);
                }
                if (kept >= 0) held.fds.push_back(kept);
                continue;
            }
            // a folder: made open and writable, so that what it holds can go
            fchmodat(fd, name.c_str(), 0700, 0);
            Fd sub(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.fd < 0 && errno == ENOENT) continue;
            if (sub.fd < 0) fail("cannot remove " + at, errno);
            remove_contents(sub.fd, at, held);
            if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && (errno != ENOTEMPTY || round > 8))
                fail("cannot remove " + at, errno);
        }
    }
}

void remove_path(const std::string& path, Held& held) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        fail("cannot remove " + path, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(path.c_str()) != 0 && errno != ENOENT) fail("cannot remove " + path, errno);
        return;
    }
    chmod(path.c_str(), 0700);
    {
        Fd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.fd < 0 && errno == ENOENT) return;
        if (fd.fd < 0) fail("cannot remove " + path, errno);
        remove_contents(fd.fd, path, held);
    }
    if (rmdir(path.c_str()) != 0 && errno != ENOENT) fail("cannot remove " + path, errno);
}

}  // namespace

void copy_folder(const std::string& from, const std::string& to, CopyCount& count) {
    Fd in(open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (in.fd < 0) fail("cannot open " + from, errno);
    if (mkdir(to.c_str(), 0700) != 0) fail("cannot make " + to, errno);
    Fd out(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (out.fd < 0) fail("cannot open " + to, errno);
    TreeCopy copy(count);
    copy.to_root = out.fd;
    copy.folder(in.fd, from, out.fd, to, "");
    copy.finish_folder(in.fd, from, out.fd, to);
}

void copy_file(const std::string& from, const std::string& to, CopyCount& count) {
    Fd in(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (in.fd < 0) fail("cannot open " + from, errno);
    struct stat st;
    if (fstat(in.fd, &st) != 0) fail("cannot read " + from, errno);
    if (!S_ISREG(st.st_mode)) throw Failure(EXIT_CANNOT_RUN, from + " is no regular file");
    Fd out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) fail("cannot make " + to, errno);
    TreeCopy(count).file(in.fd, from, out.fd, to, st);
    int closed = close(out.fd);
    out.fd = -1;
    if (closed != 0) fail("cannot write " + to, errno);
}

void remove_behind(const std::vector<std::string>& paths) {
    Held held;
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = std::max(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 1 << 20));
        setrlimit(RLIMIT_NOFILE, &files);
        held.room = files.rlim_cur > 256 ? size_t(files.rlim_cur - 256) : 0;
    }
    try {
        for (const std::string& p : paths) {
            remove_path(p, held);
            pc::kill_point("restore-removed");
        }
    } catch (...) {
        for (int fd : held.fds) close(fd);
        throw;
    }
    if (held.fds.empty()) return;
    // The last holder of the files frees their blocks: a process that holds nothing else, not
    // even this one's locks, and that no signal to this one's terminal reaches.
    pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            std::vector<int> keep = held.fds;
            std::sort(keep.begin(), keep.end());
            unsigned from = 0;
            for (int fd : keep) {
                if (unsigned(fd) > from) close_range(from, unsigned(fd) - 1, 0);
                from = unsigned(fd) + 1;
            }
            close_range(from, ~0u, 0);
            for (int fd : keep) close(fd);
        }
        _exit(0);
    }
    for (int fd : held.fds) close(fd);
    if (child > 0)
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
}

}  // namespace orvanpc
