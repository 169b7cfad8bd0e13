// The host folder drive: DOS's 8.3 names, attributes, time stamps and free space over a host
// directory tree.
#include "pc/drives/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "pc/dos/paths.h"

namespace pc {

namespace {

constexpr const char* ATTRIBUTE_NAME = "user.DOSATTRIB";

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Host names DOS can see: valid 8.3 names in printable ASCII (host names are UTF-8, DOS names
// CP437: only ASCII means the same in both), not ending with a dot. The host's hidden files,
// "." and ".." start with a dot and so are never valid.
bool visible_name(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return false;
    return !name.empty() && name.back() != '.' && valid_83(name);
}

bool read_only(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

Status host_failure(int err, bool writing) {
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
Status not_ready() { return Status::device_error(deverr::NOT_READY, false); }

// The attribute byte kept for a host entry, or nothing when it has none or its file system keeps
// none. Samba's binary form starts with the same hex text, so its files read as well.
std::optional<uint8_t> stored_attributes(const std::string& host) {
    char buf[512];
    ssize_t n = getxattr(host.c_str(), ATTRIBUTE_NAME, buf, sizeof buf - 1);
    if (n < 3) return std::nullopt;
    buf[n] = '\0';
    if (buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return std::nullopt;
    char* end = nullptr;
    unsigned long v = std::strtoul(buf + 2, &end, 16);
    if (end == buf + 2) return std::nullopt;
    return uint8_t(v);
}

// The attributes DOS sees: the stored ones, with read-only from the host's write permission and
// the directory bit from what the entry is. A file never given attributes counts as changed
// since the last backup, as every file DOS writes does.
uint8_t entry_attributes(const std::string& host, const struct stat& st) {
    bool dir = S_ISDIR(st.st_mode);
    std::optional<uint8_t> stored = stored_attributes(host);
    uint8_t a = stored ? uint8_t(*stored & ~(attr::READ_ONLY | attr::VOLUME | attr::DIRECTORY))
                       : (dir ? 0 : attr::ARCHIVE);
    if (dir) a |= attr::DIRECTORY;
    if (read_only(st)) a |= attr::READ_ONLY;
    return a;
}

// Stores attributes on a host entry: all of them in the extended attribute (where the file
// system has them), read-only also as the host's write permission.
Status apply_attributes(const std::string& host, const struct stat& st, uint8_t attributes) {
    bool dir = S_ISDIR(st.st_mode);
    uint8_t kept = uint8_t((attributes & ~(attr::VOLUME | attr::DIRECTORY)) | (dir ? attr::DIRECTORY : 0));
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", unsigned(kept));
    if (setxattr(host.c_str(), ATTRIBUTE_NAME, text, std::strlen(text), 0) != 0 && errno == EROFS)
        return write_protected();
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & attr::READ_ONLY) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    if (wanted != mode && chmod(host.c_str(), wanted) != 0) return host_failure(errno, true);
    return {};
}

DirEntry entry_of(const std::string& name, const std::string& host, const struct stat& st) {
    DirEntry e;
    e.name = name;
    e.attr = entry_attributes(host, st);
    dos_time_of(int64_t(st.st_mtim.tv_sec), e.time, e.date);
    e.size = S_ISDIR(st.st_mode) ? 0 : uint32_t(std::min<uint64_t>(uint64_t(st.st_size), UINT32_MAX));
    return e;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

constexpr int64_t CLOCK_TICK_NS = 50'000'000;  // well above the host's coarsest tick

// Whether the host clock has moved on by a tick since t.
bool long_after(const timespec& t) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t(now.tv_sec) - int64_t(t.tv_sec)) * 1'000'000'000 + (now.tv_nsec - t.tv_nsec) >= CLOCK_TICK_NS;
}

}  // namespace

// One directory's visible names: DOS name -> host name, as the directory was at its
// modification time. Where several host names differ only in case, the upper-case one wins, else
// the first in byte order; such DOS names are "shadowing" ones.
//
// A host stamps directories from a clock that advances in ticks of a few milliseconds, so a
// change within the tick of the last one leaves the time as it was. A cache read within
// CLOCK_TICK of a change by someone else is therefore not sure: a name it lacks is read again,
// and so is the whole cache once the clock has moved on, after which it is sure.
//
// The drive's own changes are applied to a cache that was current, which leaves it exact and as
// sure as it was: only a change by someone else (another machine on a network volume, a host
// tool; one program runs on a machine at a time) makes it unsure. An own change that moves the
// directory's time also shows that the host clock has left the tick of the last change by
// someone else, so the next read is sure: a run of renames in a folder a host tool has just
// filled reads it once or twice, not once per new name.
struct HostName {
    std::string name;
    unsigned char type = DT_UNKNOWN;  // as the directory listed it: DT_REG, DT_DIR, DT_LNK...
};

// A host directory kept open, so that its entries are looked at, removed and its time taken
// without walking its whole host path each time. It stands for the directory at a path only
// while the path's stat shows the same device and inode (a directory held open keeps its inode).
struct DirFd {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    DirFd() = default;
    DirFd(DirFd&& o) noexcept : fd(o.fd), dev(o.dev), ino(o.ino) { o.fd = -1; }
    DirFd& operator=(DirFd&& o) noexcept {
        if (this != &o) {
            if (fd >= 0) ::close(fd);
            fd = o.fd, dev = o.dev, ino = o.ino;
            o.fd = -1;
        }
        return *this;
    }
    ~DirFd() {
        if (fd >= 0) ::close(fd);
    }
    bool is(const struct stat& st) const { return fd >= 0 && st.st_dev == dev && st.st_ino == ino; }
};

struct NameCache {
    bool valid = false;
    bool sure = false;
    timespec mtime{};         // the directory's time the names stand for
    timespec others_mtime{};  // its time after the last change this drive did not make
    std::unordered_map<std::string, HostName> names;
    std::unordered_set<std::string> shadowing;
    DirFd dir;  // the directory, once opened
};

// Where a canonical path is on the host.
struct Place {
    std::string parent;   // host path of the directory that holds it
    std::string host;     // host path of the entry, or of a new one (its upper-case name)
    bool exists = false;
    bool link = false;    // the entry is a symbolic link (to a place inside the folder)
    struct stat st{};     // of what it is, or leads to
    int fd = -1;          // the entry opened, when the search was asked to open it and could
    bool parent_known = false;
    struct stat parent_st{};  // of the parent, taken by the search, when parent_known
    std::string name;     // the entry's host name in its parent
    int parent_fd = -1;   // the parent kept open by its cache (not owned), when at hand
};

// A change of this drive's own to one name of a directory: host is the entry's host name, ""
// when it is gone.
struct NameChange {
    std::string name;
    std::string host;
    unsigned char type = DT_UNKNOWN;
};

// What looking at one host entry showed.
enum class Seen { absent, hidden, admitted };

struct HostVolume {
    std::string root;  // the folder with every link resolved; "" when it is not there
    uint64_t capacity = 0;
    uint32_t cluster = 512;
    std::string label;
    DisketteRules rules;
    std::optional<uint64_t> used;  // cluster-rounded bytes the folder holds, once needed
    std::unordered_map<std::string, NameCache> caches;  // by host path of the directory
    uint64_t directory_reads = 0;                        // how often a cache was read from the host
    DirFd root_dir;                                      // the folder itself, open while the drive is
    size_t open_dirs = 0;                                // directories the caches keep open

    // Few enough that DOS's own handles never run short of host descriptors.
    static constexpr size_t MAX_OPEN_DIRS = 32;

    uint64_t allocated(uint64_t size) const { return (size + cluster - 1) / cluster * cluster; }

    // Computed once, on the first need, then kept up to date by this drive's own changes (the
    // machine opens its drives afresh after a child program ran).
    uint64_t used_bytes() {
        if (!used) used = walk(root, true);
        return *used;
    }
    uint64_t free_bytes() {
        uint64_t total = capacity / cluster * cluster;
        uint64_t u = used_bytes();
        return u >= total ? 0 : total - u;
    }
    void adjust(int64_t delta) {
        if (!used) return;
        *used = delta < 0 && uint64_t(-delta) > *used ? 0 : uint64_t(int64_t(*used) + delta);
    }
    void resized(uint64_t old_size, uint64_t new_size) {
        adjust(int64_t(allocated(new_size)) - int64_t(allocated(old_size)));
    }

    // Every regular file rounded up to whole clusters, a cluster for every directory below the
    // root; links take no room of their own.
    uint64_t walk(const std::string& dir, bool top) {
        DIR* d = opendir(dir.c_str());
        if (!d) return 0;
        uint64_t total = 0;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || (top && name == rules.settings_file)) continue;
            struct stat st;
            if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(st.st_mode)) total += allocated(uint64_t(st.st_size));
            else if (S_ISDIR(st.st_mode)) total += cluster + walk(dir + "/" + name, false);
        }
        closedir(d);
        return total;
    }

    bool inside(const std::string& host) const {
        char* real = realpath(host.c_str(), nullptr);
        if (!real) return false;
        std::string r = real;
        std::free(real);
        return r == root || (r.size() > root.size() && r.compare(0, root.size(), root) == 0 && r[root.size()] == '/');
    }

    // Whether a host entry, found by lstat, is one DOS may see: a file or directory, or a link
    // to one that stays inside the folder.
    bool admit(const std::string& host, const struct stat& lst, struct stat& st, bool& link) const {
        link = S_ISLNK(lst.st_mode);
        if (link) {
            if (!inside(host) || ::stat(host.c_str(), &st) != 0) return false;
        } else {
            st = lst;
        }
        return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    }

    // Whether a cache may stand for the directory whose stat is ds.
    static bool matches(const NameCache& c, const struct stat& ds) {
        return c.valid && same_time(c.mtime, ds.st_mtim) && (c.sure || !long_after(c.others_mtime));
    }

    // The name cache of host directory dir, read again when asked or when it no longer matches
    // the directory. dir_st, when given, is the directory's stat of a moment ago.
    NameCache& cache(const std::string& dir, bool reread, const struct stat* dir_st = nullptr) {
        static NameCache none;
        struct stat ds;
        if (dir_st && !reread) {
            ds = *dir_st;
        } else if (::stat(dir.c_str(), &ds) != 0) {
            forget(dir);
            none = {};
            return none;
        }
        NameCache& c = caches[dir];
        if (!reread && matches(c, ds)) return c;
        // A time that moved only by this drive's own changes keeps the last one by someone else;
        // a time that moved from it at all tells that the host clock has left its tick.
        timespec others = c.valid && same_time(c.mtime, ds.st_mtim) ? c.others_mtime : ds.st_mtim;
        DirFd kept = std::move(c.dir);
        if (kept.fd >= 0 && !kept.is(ds)) {
            kept = {};
            --open_dirs;
        }
        c = {};
        c.dir = std::move(kept);
        c.valid = true;
        c.mtime = ds.st_mtim;  // taken before reading: a change while reading shows next time
        c.others_mtime = others;
        c.sure = !same_time(c.mtime, others) || long_after(others);
        ++directory_reads;
        DIR* d = opendir(dir.c_str());
        if (!d) return c;
        while (dirent* e = readdir(d)) {
            std::string host = e->d_name;
            if (!visible_name(host)) continue;
            std::string name = upper(host);
            auto [it, fresh] = c.names.emplace(name, HostName{host, e->d_type});
            if (fresh) continue;
            c.shadowing.insert(name);
            if (it->second.name != name && (host == name || host < it->second.name)) it->second = {host, e->d_type};
        }
        closedir(d);
        return c;
    }

    // Drops the cache of host directory dir, and the directory it kept open.
    void forget(const std::string& dir) {
        auto it = caches.find(dir);
        if (it == caches.end()) return;
        if (it->second.dir.fd >= 0) --open_dirs;
        caches.erase(it);
    }

    // A descriptor of host directory dir, whose stat of a moment ago is ds, or -1: the folder's
    // own, or the one its cache keeps, opened on the first need while few are open.
    int dir_fd(const std::string& dir, const struct stat& ds) {
        if (dir == root) return root_dir.is(ds) ? root_dir.fd : -1;
        auto it = caches.find(dir);
        if (it == caches.end()) return -1;
        DirFd& d = it->second.dir;
        if (d.is(ds)) return d.fd;
        if (d.fd >= 0) {
            d = {};
            --open_dirs;
        }
        if (open_dirs >= MAX_OPEN_DIRS) return -1;
        DirFd opened;
        opened.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (opened.fd < 0 || fstat(opened.fd, &st) != 0) return -1;
        opened.dev = st.st_dev, opened.ino = st.st_ino;
        if (!opened.is(ds)) return -1;  // replaced since its stat was taken
        d = std::move(opened);
        ++open_dirs;
        return d.fd;
    }

    // The cache of host directory dir when it matches the directory as dir_st shows it.
    NameCache* current_cache(const std::string& dir, const struct stat& dir_st) {
        auto it = caches.find(dir);
        return it != caches.end() && matches(it->second, dir_st) ? &it->second : nullptr;
    }

    // Looks at entry host_name of host directory dir. With open_flags >= 0, an entry its
    // directory's sure cache lists as a regular file is opened straight away (never through a
    // link) and its descriptor looked at, which spares the lstat; anything else, such as a link
    // (ELOOP) or a change since the directory was read, is looked at by lstat.
    // With dir_fd >= 0 (dir kept open) the entry is looked at relative to it.
    Seen look(const std::string& dir, int dir_fd, const HostName& entry, bool sure, int open_flags, Place& out) const {
        std::string host = dir + "/" + entry.name;
        int at = dir_fd >= 0 ? dir_fd : AT_FDCWD;
        const char* where = dir_fd >= 0 ? entry.name.c_str() : host.c_str();
        if (open_flags >= 0 && sure && entry.type == DT_REG) {
            int fd = ::openat(at, where, open_flags | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                if (fstat(fd, &out.st) == 0 && S_ISREG(out.st.st_mode)) {
                    out.fd = fd;
                    out.link = false;
                    return Seen::admitted;
                }
                ::close(fd);
            }
        }
        struct stat lst;
        if (fstatat(at, where, &lst, AT_SYMLINK_NOFOLLOW) != 0) return Seen::absent;
        return admit(host, lst, out.st, out.link) ? Seen::admitted : Seen::hidden;
    }

    // The host name of DOS name `name` in host directory dir (dir_st its stat and dir_fd the
    // directory kept open, when at hand).
    // A cache that matches the directory is asked first. Otherwise the name in upper case is
    // tried first, as it is the name the PC itself creates, and any other case goes through the
    // cache, read again when it lacks the name and is not sure, or names what is gone.
    bool find_entry(const std::string& dir, const struct stat* dir_st, int dir_fd, const std::string& name,
                    std::string& host_name, int open_flags, Place& out) {
        if (!visible_name(name)) return false;
        // The cache as it is, when it matches: a name it lists is looked at first.
        NameCache* asked = dir_st ? current_cache(dir, *dir_st) : nullptr;
        if (asked) {
            auto it = asked->names.find(name);
            if (it != asked->names.end()) {
                host_name = it->second.name;
                Seen seen = look(dir, dir_fd, it->second, asked->sure, open_flags, out);
                if (seen != Seen::absent) return seen == Seen::admitted;
            }
        }
        Seen exact = look(dir, dir_fd, HostName{name}, false, open_flags, out);
        if (exact != Seen::absent) {
            host_name = name;
            return exact == Seen::admitted;
        }
        for (bool reread : {false, true}) {
            bool again = asked && !reread;
            NameCache& c = again ? *asked : cache(dir, reread, dir_st);
            auto it = c.names.find(name);
            if (it == c.names.end()) {
                if (c.sure) return false;
                continue;
            }
            if (again) continue;  // what it names was looked at just now, and is gone
            Seen seen = look(dir, dir_fd, it->second, c.sure, open_flags, out);
            if (seen != Seen::absent) {
                host_name = it->second.name;
                return seen == Seen::admitted;
            }
            // Renamed or removed by another program since the cache was read: read again.
        }
        return false;
    }

    // Finds a canonical path. A missing or non-directory component before the last one is
    // PATH_NOT_FOUND; a missing last one is a Place that does not exist. With open_flags >= 0
    // the last one may come back opened with them (out.fd), when it is a regular file.
    uint8_t locate(const DosPath& path, Place& out, int open_flags = -1) {
        out = {};
        std::string dir = root;
        if (path.empty()) {
            out.parent = out.host = root;
            out.exists = ::stat(root.c_str(), &out.st) == 0;
            return doserr::NONE;
        }
        struct stat dir_st;
        bool dir_known = false;  // the root's stat is taken only when it spares a call
        for (size_t i = 0; i < path.size(); ++i) {
            bool last = i + 1 == path.size();
            // The entry itself is looked at anyway: where the directory's names are cached, its
            // stat lets the cache be asked before the exact name is tried.
            if (last && !dir_known && caches.count(dir))
                dir_known = (root_dir.fd >= 0 ? fstat(root_dir.fd, &dir_st) : ::stat(dir.c_str(), &dir_st)) == 0;
            // The folder itself stays the one the drive was opened on; a directory below it is
            // used by its descriptor only while its path still leads to it.
            int fd = dir == root ? root_dir.fd : dir_known ? dir_fd(dir, dir_st) : -1;
            std::string host_name;
            Place found_at;
            bool found = find_entry(dir, dir_known ? &dir_st : nullptr, fd, path[i], host_name,
                                    last ? open_flags : -1, found_at);
            if (!last) {
                if (!found || !S_ISDIR(found_at.st.st_mode)) return doserr::PATH_NOT_FOUND;
                dir += "/" + host_name;
                dir_st = found_at.st;  // a directory's cache is checked against its time
                dir_known = true;
                continue;
            }
            out.parent = dir;
            out.host = dir + "/" + (found ? host_name : path[i]);
            out.exists = found;
            out.name = found ? host_name : path[i];
            out.parent_fd = fd;
            out.parent_known = dir_known;
            if (dir_known) out.parent_st = dir_st;
            if (found) {
                out.link = found_at.link;
                out.st = found_at.st;
                out.fd = found_at.fd;
            }
        }
        return doserr::NONE;
    }

    // Before a change of this drive's own to the parent of p: whether its cache still matches
    // the directory, by the stat the search took of it a moment ago where it did.
    bool cache_current(const Place& p) {
        auto it = caches.find(p.parent);
        if (it == caches.end() || !it->second.valid) return false;
        struct stat ds;
        if (p.parent_known) ds = p.parent_st;
        else if (::stat(p.parent.c_str(), &ds) != 0) return false;
        return same_time(it->second.mtime, ds.st_mtim);
    }
    // After it: a cache that was current takes the changes and the directory's new time, and
    // stays as sure as it was, so that a run of creates, renames or deletes in a large directory
    // does not read it again each time.
    void changed(const std::string& dir, bool was_current, std::initializer_list<NameChange> changes) {
        auto it = caches.find(dir);
        if (it == caches.end()) return;
        NameCache& c = it->second;
        bool unmasks = false;  // removing a shadowing name shows one the cache did not keep
        for (const NameChange& change : changes) unmasks |= change.host.empty() && c.shadowing.count(change.name);
        struct stat ds;
        int fd = dir == root ? root_dir.fd : c.dir.fd;
        if (!was_current || unmasks || (fd >= 0 ? fstat(fd, &ds) : ::stat(dir.c_str(), &ds)) != 0) {
            forget(dir);
            return;
        }
        for (const NameChange& change : changes) {
            if (change.host.empty()) c.names.erase(change.name);
            else c.names[change.name] = {change.host, change.type};
        }
        c.mtime = ds.st_mtim;
    }

    bool damaged(const DosPath& path) const {
        return std::find(rules.damaged.begin(), rules.damaged.end(), path) != rules.damaged.end();
    }
};

namespace {

class HostFile : public File {
public:
    HostFile(int fd, std::shared_ptr<HostVolume> volume, OpenFor how, bool damaged)
        : fd_(fd), volume_(std::move(volume)), how_(how), damaged_(damaged) {}
    ~HostFile() override { ::close(fd_); }

    Status read(uint32_t pos, void* to, uint32_t n, uint32_t& done) override {
        done = 0;
        if (how_ == OpenFor::write) return Status::refused(doserr::ACCESS_DENIED);
        if (n == 0) return {};
        if (damaged_ && pos < host_size()) return Status::device_error(deverr::DATA_ERROR, false);
        while (done < n) {
            ssize_t got = pread(fd_, static_cast<char*>(to) + done, n - done, off_t(pos) + done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return host_failure(errno, false);
            if (got == 0) break;
            done += uint32_t(got);
        }
        return {};
    }

    // A write that would need more clusters than are free stores what the free ones hold.
    Status write(uint32_t pos, const void* from, uint32_t n, uint32_t& done) override {
        done = 0;
        if (how_ == OpenFor::read) return Status::refused(doserr::ACCESS_DENIED);
        if (volume_->rules.write_protected) return write_protected();
        if (n == 0) return {};
        uint64_t size = host_size();
        uint64_t room = volume_->allocated(size) + volume_->free_bytes();  // the size this file may reach
        uint64_t end = uint64_t(pos) + n;
        uint32_t fits = end <= room ? n : pos >= room ? 0 : uint32_t(room - pos);
        Status s;
        while (done < fits) {
            ssize_t put = pwrite(fd_, static_cast<const char*>(from) + done, fits - done, off_t(pos) + done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                if (errno != ENOSPC) s = host_failure(errno, true);  // a full host disk stores what fits too
                break;
            }
            done += uint32_t(put);
        }
        if (done > 0) volume_->resized(size, std::max<uint64_t>(size, uint64_t(pos) + done));
        return s;
    }

    // Growing the file takes free clusters; a growth that does not fit leaves the file as it was.
    Status truncate(uint32_t new_size) override {
        if (how_ == OpenFor::read) return Status::refused(doserr::ACCESS_DENIED);
        if (volume_->rules.write_protected) return write_protected();
        uint64_t size = host_size();
        if (new_size > size && new_size > volume_->allocated(size) + volume_->free_bytes())
            return Status::refused(doserr::ACCESS_DENIED);
        if (ftruncate(fd_, off_t(new_size)) != 0) return host_failure(errno, true);
        volume_->resized(size, new_size);
        return {};
    }

    uint32_t size() override { return uint32_t(std::min<uint64_t>(host_size(), UINT32_MAX)); }

    Status get_time(uint16_t& time, uint16_t& date) override {
        struct stat st;
        if (fstat(fd_, &st) != 0) return host_failure(errno, false);
        dos_time_of(int64_t(st.st_mtim.tv_sec), time, date);
        return {};
    }

    Status set_time(uint16_t time, uint16_t date) override {
        if (volume_->rules.write_protected) return write_protected();
        timespec times[2] = {{0, UTIME_OMIT}, {time_t(host_time_of(time, date)), 0}};
        if (futimens(fd_, times) != 0) return host_failure(errno, true);
        return {};
    }

    int host_fd() const override { return fd_; }

private:
    int fd_;
    std::shared_ptr<HostVolume> volume_;
    OpenFor how_;
    bool damaged_;

    uint64_t host_size() const {
        struct stat st;
        return fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
    }
};

}  // namespace

HostFolder::HostFolder(const std::string& folder, uint64_t capacity, uint32_t cluster, std::string label,
                       DisketteRules rules)
    : volume_(std::make_shared<HostVolume>()) {
    HostVolume& v = *volume_;
    if (char* real = realpath(folder.c_str(), nullptr)) {
        struct stat st;
        if (::stat(real, &st) == 0 && S_ISDIR(st.st_mode)) {
            v.root = real;
            v.root_dir.fd = ::open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (v.root_dir.fd >= 0 && fstat(v.root_dir.fd, &st) == 0) v.root_dir.dev = st.st_dev, v.root_dir.ino = st.st_ino;
        }
        std::free(real);
    }
    v.capacity = capacity;
    v.cluster = std::max<uint32_t>(512, (cluster + 511) / 512 * 512);
    v.label = std::move(label);
    v.rules = std::move(rules);
}

HostFolder::~HostFolder() = default;

Status HostFolder::list(const DosPath& dir, std::vector<DirEntry>& out) {
    out.clear();
    HostVolume& v = *volume_;
    if (v.root.empty()) return not_ready();
    Place p;
    if (uint8_t e = v.locate(dir, p)) return Status::refused(e);
    if (!p.exists || !S_ISDIR(p.st.st_mode)) return Status::refused(doserr::PATH_NOT_FOUND);
    const NameCache* c = &v.cache(p.host, false);
    if (!c->sure) c = &v.cache(p.host, true);
    std::vector<std::pair<std::string, std::string>> names;
    names.reserve(c->names.size());
    for (const auto& [name, host_name] : c->names) names.emplace_back(name, host_name.name);
    std::sort(names.begin(), names.end());
    int fd = v.dir_fd(p.host, p.st);
    for (const auto& [name, host_name] : names) {
        std::string host = p.host + "/" + host_name;
        struct stat lst, st;
        bool link;
        int looked = fd >= 0 ? fstatat(fd, host_name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) : lstat(host.c_str(), &lst);
        if (looked != 0 || !v.admit(host, lst, st, link)) continue;
        out.push_back(entry_of(name, host, st));
    }
    return {};
}

Status HostFolder::stat(const DosPath& path, DirEntry& out) {
    HostVolume& v = *volume_;
    if (v.root.empty()) return not_ready();
    Place p;
    if (uint8_t e = v.locate(path, p)) return Status::refused(e);
    if (!p.exists) return Status::refused(doserr::FILE_NOT_FOUND);
    out = entry_of(path.empty() ? "" : path.back(), p.host, p.st);
    return {};
}

Status HostFolder::open(const DosPath& path, OpenFor how, std::unique_ptr<File>& out) {
    HostVolume& v = *volume_;
    if (v.root.empty()) return not_ready();
    // A protected diskette opens for writing, as in DOS; its writes then fail.
    int flags = v.rules.write_protected || how == OpenFor::read ? O_RDONLY : how == OpenFor::write ? O_WRONLY : O_RDWR;
    Place p;
    uint8_t e = v.locate(path, p, flags);
    Status refusal;
    if (e) refusal = Status::refused(e);
    else if (!p.exists) refusal = Status::refused(doserr::FILE_NOT_FOUND);
    else if (S_ISDIR(p.st.st_mode) || (how != OpenFor::read && read_only(p.st)))
        refusal = Status::refused(doserr::ACCESS_DENIED);
    if (!refusal.ok()) {
        if (p.fd >= 0) ::close(p.fd);
        return refusal;
    }
    // The search opened it already unless it had to look at it first.
    int fd = p.fd >= 0 ? p.fd : ::open(p.host.c_str(), flags | O_CLOEXEC | (p.link ? 0 : O_NOFOLLOW));
    if (fd < 0) return host_failure(errno, false);
    out = std::make_unique<HostFile>(fd, volume_, how, v.damaged(path));
    return {};
}

Status HostFolder::create(const DosPath& path, uint8_t attributes, std::unique_ptr<File>& out) {
    HostVolume& v = *volume_;
    if (v.root.empty()) return not_ready();
    Place p;
    if (uint8_t e = v.locate(path, p)) return Status::refused(e);
    if (path.empty() || (p.exists && (S_ISDIR(p.st.st_mode) || read_only(p.st))))
        return Status::refused(doserr::ACCESS_DENIED);
    if (!p.exists && !visible_name(path.back())) return Status::refused(doserr::ACCESS_DENIED);
    if (v.rules.write_protected) return write_protected();
    int fd;
    if (p.exists) {
        // The file keeps its host name, in whatever case it has.
        fd = ::open(p.host.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | (p.link ? 0 : O_NOFOLLOW));
        if (fd < 0) return host_failure(errno, true);
        v.resized(uint64_t(p.st.st_size), 0);
    } else {
        bool current = v.cache_current(p);
        fd = ::open(p.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return host_failure(errno, true);
        v.changed(p.parent, current, {{path.back(), path.back(), DT_REG}});
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return host_failure(err, true);
    }
    // The handle stays writable even when the new file is read-only, as DOS gives it.
    Status s = apply_attributes(p.host, st, attributes);
    if (!s.ok()) {
        ::close(fd);
        return s;
    }
    out = std::make_unique<HostFile>(fd, volume_, OpenFor::read_write, v.damaged(path));
    return {};
}

Status HostFolder::remove(const DosPath& path) {
    HostVolume& v = *volume_;
    if (v.root.empty()) return not_ready();
    Place p;
    if (uint8_t e = v.locate(path, p)) return Status::refused(e);
    if (path.empty() || !p.exists) return Status::refused(doserr::FILE_NOT_FOUND);
    if (S_ISDIR(p.st.st_mode) || read_only(p.st)) return Status::refused(doserr::ACCESS_DENIED);
    if (v.rules.write_protected) return write_protected();
    bool current = v.cache_current(p);
    int gone = p.parent_fd >= 0 ? unlinkat(p.parent_fd, p.name.c_str(), 0) : unlink(p.host.c_str());
    if (gone != 0) return host_failure(errno, true);
    if (!p.link) v.resized(uint64_t(p.st.st_size), 0);
    v.changed(p.parent, current, {{path.back(), ""}});
    return {};
}

Status HostFolder::rename(const DosPath& from, const DosPath& to) {
    HostVolume& v = *volume_;
    if (v.root.empty()) return not_ready();
    Place a, b;
    if (uint8_t e = v.locate(from, a)) return Status::refused(e);
    if (from.empty() || !a.exists) return Status::refused(doserr::FILE_NOT_FOUND);
    if (uint8_t e = v.locate(to, b)) return Status::refused(e);
    if (to.empty() || b.exists || !visible_name(to.back())) return Status::refused(doserr::ACCESS_DENIED);
    if (S_ISDIR(a.st.st_mode) && a.parent != b.parent) return Status::refused(doserr::ACCESS_DENIED);
    if (v.rules.write_protected) return write_protected();
    bool from_current = v.cache_current(a);
    bool to_current = a.parent == b.parent ? from_current : v.cache_current(b);
    // Never over an entry DOS cannot see, such as a link that leads out of the folder.
    if (renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, b.host.c_str(), RENAME_NOREPLACE) != 0)
        return host_failure(errno, true);
    unsigned char type = a.link ? DT_LNK : S_ISDIR(a.st.st_mode) ? DT_DIR : DT_REG;
    NameChange gone{from.back(), ""}, added{to.back(), to.back(), type};
    if (a.parent == b.parent) {
        v.changed(a.parent, from_current, {gone, added});
    } else {
        v.changed(a.parent, from_current, {gone});
        v.changed(b.parent, to_current, {added});
    }
    return {};
}

Status HostFolder::make_dir(const DosPath& path) {
    HostVolume& v = *volume_;
    if (v.root.empty()) return not_ready();
    Place p;
    if (uint8_t e = v.locate(path, p)) return Status::refused(e);
    if (path.empty() || p.exists || !visible_name(path.back())) return Status::refused(doserr::ACCESS_DENIED);
    if (v.rules.write_protected) return write_protected();
    if (v.free_bytes() < v.cluster) return Status::refused(doserr::ACCESS_DENIED);
    bool current = v.cache_current(p);
    if (mkdir(p.host.c_str(), 0777) != 0) return host_failure(errno, true);
    v.adjust(v.cluster);
    v.changed(p.parent, current, {{path.back(), path.back(), DT_DIR}});
    return {};
}

Status HostFolder::remove_dir(const DosPath& path) {
    HostVolume& v = *volume_;
    if (v.root.empty()) return not_ready();
    if (path.empty()) return Status::refused(doserr::ACCESS_DENIED);
    Place p;
    if (uint8_t e = v.locate(path, p)) return Status::refused(e);
    if (!p.exists || !S_ISDIR(p.st.st_mode)) return Status::refused(doserr::PATH_NOT_FOUND);
    if (p.link) return Status::refused(doserr::ACCESS_DENIED);
    if (v.rules.write_protected) return write_protected();
    bool current = v.cache_current(p);
    // A directory that holds host files DOS cannot see is not empty either.
    if (rmdir(p.host.c_str()) != 0) return host_failure(errno, true);
    v.adjust(-int64_t(v.cluster));
    v.changed(p.parent, current, {{path.back(), ""}});
    return {};
}

Status HostFolder::set_attributes(const DosPath& path, uint8_t attributes) {
    HostVolume& v = *volume_;
    if (v.root.empty()) return not_ready();
    Place p;
    if (uint8_t e = v.locate(path, p)) return Status::refused(e);
    if (path.empty()) return Status::refused(doserr::ACCESS_DENIED);
    if (!p.exists) return Status::refused(doserr::FILE_NOT_FOUND);
    if (v.rules.write_protected) return write_protected();
    return apply_attributes(p.host, p.st, attributes);
}

// DOS 3.3 counts clusters in 16 bits. A drive of more than 65535 clusters reports larger ones:
// sectors per cluster doubles (up to 128, FAT's largest cluster of 64 KiB) while both counts
// halve, so that the products stay the capacity and the free space; beyond that the counts stop
// at 65535 and the drive reports less than it has, as DOS did for disks beyond its reach.
Status HostFolder::space(SpaceInfo& out) {
    HostVolume& v = *volume_;
    if (v.root.empty()) return not_ready();
    uint64_t sectors = v.cluster / 512;
    uint64_t total = v.capacity / v.cluster;
    uint64_t free = v.free_bytes() / v.cluster;
    while (total > 65535 && sectors < 128) {
        sectors *= 2;
        total /= 2;
        free /= 2;
    }
    out.bytes_per_sector = 512;
    out.sectors_per_cluster = uint16_t(sectors);
    out.total_clusters = uint16_t(std::min<uint64_t>(total, 65535));
    out.free_clusters = uint16_t(std::min<uint64_t>(free, 65535));
    return {};
}

Status HostFolder::label(std::string& out) {
    if (volume_->root.empty()) return not_ready();
    out = volume_->label;
    return {};
}

uint64_t HostFolder::directory_reads() const { return volume_->directory_reads; }

std::unique_ptr<File> HostFolder::adopt(int host_fd) {
    HostVolume& v = *volume_;
    struct stat st;
    int flags = fcntl(host_fd, F_GETFL);
    if (host_fd < 0 || flags < 0 || fstat(host_fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // Inherited across the exec; this program's own children get it again only as a DOS handle.
    fcntl(host_fd, F_SETFD, FD_CLOEXEC);
    int mode = flags & O_ACCMODE;
    OpenFor how = v.rules.write_protected ? OpenFor::read_write
                : mode == O_RDONLY        ? OpenFor::read
                : mode == O_WRONLY        ? OpenFor::write
                                          : OpenFor::read_write;
    bool damaged = false;
    for (const DosPath& path : v.rules.damaged) {
        Place p;
        if (!v.root.empty() && v.locate(path, p) == doserr::NONE && p.exists && p.st.st_dev == st.st_dev &&
            p.st.st_ino == st.st_ino)
            damaged = true;
    }
    return std::make_unique<HostFile>(host_fd, volume_, how, damaged);
}

void dos_time_of(int64_t host_seconds, uint16_t& time, uint16_t& date) {
    time_t t = time_t(host_seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) tm = std::tm{0, 0, 0, 1, 0, 80};  // DOS's dates start in 1980
    if (tm.tm_year > 207) tm = std::tm{58, 59, 23, 31, 11, 207};
    time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    date = uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

int64_t host_time_of(uint16_t time, uint16_t date) {
    std::tm tm{};
    tm.tm_sec = (time & 31) * 2;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_hour = time >> 11;
    tm.tm_mday = date & 31;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_year = (date >> 9) + 80;
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

}  // namespace pc
