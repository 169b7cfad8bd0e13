// The host folder drive: DOS's files and directories over a host directory tree. Every call on
// an entry goes relative to its directory where the drive keeps that open.
#include "pc/drives/host_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "pc/dos_time.h"
#include "pc/drives/host_attributes.h"
#include "pc/drives/host_file.h"

namespace pc {

namespace {

// How long what a walk saw holds: a tick of the host clock, well above its coarsest.
constexpr int64_t BUFFER_NS = 50'000'000;

int64_t monotonic_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

Status not_ready() { return Status::device_error(deverr::NOT_READY, false); }

// The folder with every link resolved, or "" when it is no directory.
std::string resolved_folder(const std::string& folder) {
    std::string root;
    if (char* real = realpath(folder.c_str(), nullptr)) {
        struct stat st;
        if (::stat(real, &st) == 0 && S_ISDIR(st.st_mode)) root = real;
        std::free(real);
    }
    return root;
}

// The entry at p (or the new one it names) opened with flags: never through a link, unless the
// entry is one the search admitted.
HostFd open_entry(const Place& p, int flags) {
    bool link = p.found && p.found->link;
    return HostFd(::openat(p.parent.at(), p.parent.reach(p.name).c_str(), flags | O_CLOEXEC | (link ? 0 : O_NOFOLLOW),
                           0666));
}

// The entry host_name of dir ("" for dir itself) as DOS sees it, named name.
DirEntry entry_of(const std::string& name, const HostDir& dir, const std::string& host_name, const Found& found) {
    const struct stat& st = found.st;
    PathEnd end = found.link ? PathEnd::link_target : PathEnd::entry;
    DirEntry e;
    e.name = name;
    e.attr = host_name.empty() ? dos_attributes(dir.path, end, st)
                               : dos_attributes_at(dir.kept ? dir.kept->fd() : -1, host_name, dir.path + "/" + host_name,
                                                   end, st);
    dos_time_of(int64_t(st.st_mtim.tv_sec), e.time, e.date);
    e.size = S_ISDIR(st.st_mode) ? 0 : uint32_t(std::min<uint64_t>(uint64_t(st.st_size), UINT32_MAX));
    return e;
}

}  // namespace

HostFolder::HostFolder(const std::string& folder, uint64_t capacity, uint32_t cluster, std::string label,
                       DisketteRules rules, const UsageTables* usage)
    : names_(resolved_folder(folder)),
      space_(std::make_shared<HostSpace>(names_.root(), capacity, cluster, rules.settings_file, usage)),
      label_(std::move(label)),
      rules_(std::move(rules)) {}

// Whether a new entry at path would find the root directory full: a diskette's root has as many
// entries as its type, its label one of them.
bool HostFolder::root_full(const DosPath& path) {
    if (rules_.root_entries == 0 || path.size() != 1) return false;
    Place root;
    if (names_.locate({}, root) || !root.found) return false;
    HostDir at;
    DirNames* names = names_.sure_names(root, at);
    size_t used = (names ? names->listing().size() : 0) + (label_.empty() ? 0 : 1);
    return used >= rules_.root_entries;
}

// An own change of names in a directory: its name cache and the folder's usage follow it.
void HostFolder::own_change(DirChange& change, std::initializer_list<NameChange> changes) {
    ++host_own_changes;
    names_.done(change, changes);
    space_->names_changed(change.dir, change.before, change.after);
}

bool HostFolder::damaged(const DosPath& path) const {
    return std::find(rules_.damaged.begin(), rules_.damaged.end(), path) != rules_.damaged.end();
}

Status HostFolder::list(const DosPath& dir, std::vector<DirEntry>& out) {
    out.clear();
    if (!there()) return not_ready();
    Place p;
    if (uint8_t e = names_.locate(dir, p)) return Status::refused(e);
    if (!p.found || !S_ISDIR(p.found->st.st_mode)) return Status::refused(doserr::PATH_NOT_FOUND);
    HostDir at;
    DirNames* names = names_.sure_names(p, at);
    if (!names) return {};
    for (const DirNames::Entry& e : names->listing()) {
        const std::string& host_name = e.second.name;
        Found found;
        if (names_.look(at, host_name, std::nullopt, found) != HostNames::Seen::admitted) continue;
        out.push_back(entry_of(e.first, at, host_name, found));
    }
    return {};
}

// The names of a directory a walk steps through, with the directory as its entries are reached.
// A walk that goes on takes the directory it began in; one that begins finds it by its path.
DirNames* HostFolder::walk_names(const DosPath& dir, bool going_on, HostDir& at, Status& failure) {
    int64_t now = monotonic_ns();
    if (going_on)
        for (Walk& w : walks_)
            if (w.at.kept && w.dir == dir) {
                at = w.at;
                bool fresh = now - w.checked_ns < BUFFER_NS;
                if (DirNames* names = fresh ? names_.kept_names(at) : names_.sure_names(at)) {
                    if (!fresh) w.checked_ns = now;
                    return names;
                }
                w = {};
            }
    Place p;
    if (uint8_t e = names_.locate(dir, p)) {
        failure = Status::refused(e);
        return nullptr;
    }
    if (!p.found || !S_ISDIR(p.found->st.st_mode)) {
        failure = Status::refused(doserr::PATH_NOT_FOUND);
        return nullptr;
    }
    DirNames* names = names_.sure_names(p, at);
    if (!names) {
        failure = Status::refused(doserr::NO_MORE_FILES);
        return nullptr;
    }
    Walk* slot = &walks_[next_walk_ % walks_.size()];
    for (Walk& w : walks_)
        if (w.dir == dir) slot = &w;
    if (slot == &walks_[next_walk_ % walks_.size()]) ++next_walk_;
    *slot = {dir, at, now};
    return names;
}

// An entry of a directory being walked, looked up in the walk's directory as its next step would
// look at it, or, being the entry the walk gave last, as the walk saw it: false when the walk
// cannot tell (out is then untouched), an empty name when the entry is not there.
bool HostFolder::walked_entry(const DosPath& path, DirEntry& out) {
    if (path.empty()) return false;
    auto in_dir = [&](const Walk& w) {
        return w.at.kept && w.dir.size() + 1 == path.size() && std::equal(w.dir.begin(), w.dir.end(), path.begin());
    };
    for (Walk& w : walks_) {
        if (!in_dir(w)) continue;
        HostDir at;
        Status failure;
        DirNames* names = walk_names(w.dir, true, at, failure);
        if (!names) return false;
        if (w.given.name == path.back() && w.given_changes == host_own_changes && monotonic_ns() - w.given_ns < BUFFER_NS) {
            out = w.given;
            return true;
        }
        const HostName* entry = names->find(path.back());
        Found found;
        HostNames::Seen seen = entry ? names_.look(at, entry->name, std::nullopt, found) : HostNames::Seen::hidden;
        if (seen == HostNames::Seen::absent) return false;  // gone since the names were read: look again
        out = seen == HostNames::Seen::admitted ? entry_of(path.back(), at, entry->name, found) : DirEntry{};
        return true;
    }
    return false;
}

Status HostFolder::next_entry(const DosPath& dir, EntryPlace& place,
                              const std::function<bool(const std::string&)>& wanted, DirEntry& out) {
    if (!there()) return not_ready();
    HostDir at;
    Status failure;
    DirNames* names = walk_names(dir, !place.name.empty(), at, failure);
    if (!names) return failure;
    for (auto e = names->after(place.name); e != names->listing().end(); ++e) {
        if (!wanted(e->first)) continue;
        const std::string& host_name = e->second.name;
        Found found;
        if (names_.look(at, host_name, std::nullopt, found) != HostNames::Seen::admitted) continue;
        out = entry_of(e->first, at, host_name, found);
        place = {e->first, 0};
        for (Walk& w : walks_)
            if (w.at.kept && w.dir == dir) {
                w.given = out;
                w.given_ns = monotonic_ns();
                w.given_changes = host_own_changes;
            }
        return {};
    }
    return Status::refused(doserr::NO_MORE_FILES);
}

Status HostFolder::stat(const DosPath& path, DirEntry& out) {
    if (!there()) return not_ready();
    if (walked_entry(path, out)) return out.name.empty() ? Status::refused(doserr::FILE_NOT_FOUND) : Status{};
    Place p;
    if (uint8_t e = names_.locate(path, p)) return Status::refused(e);
    if (!p.found) return Status::refused(doserr::FILE_NOT_FOUND);
    out = entry_of(path.empty() ? "" : path.back(), p.parent, p.name, *p.found);
    return {};
}

Status HostFolder::open(const DosPath& path, OpenFor how, std::unique_ptr<File>& out) {
    if (!there()) return not_ready();
    // A protected diskette opens for writing, as in DOS; its writes then fail.
    int flags = rules_.write_protected || how == OpenFor::read ? O_RDONLY : how == OpenFor::write ? O_WRONLY : O_RDWR;
    Place p;
    if (uint8_t e = names_.locate(path, p, flags)) return Status::refused(e);
    if (!p.found) return Status::refused(doserr::FILE_NOT_FOUND);
    const struct stat& st = p.found->st;
    if (S_ISDIR(st.st_mode) || (how != OpenFor::read && host_read_only(st))) return Status::refused(doserr::ACCESS_DENIED);
    // The search opened it already unless it had to look at it first.
    bool opened = bool(p.found->opened);
    HostFd fd = opened ? std::move(p.found->opened) : open_entry(p, flags);
    if (!fd) return host_failure(errno, Doing::reading);
    // What the search opened it has looked at by its descriptor already.
    struct stat fd_st = st;
    if (!opened && fstat(fd.get(), &fd_st) != 0) return host_failure(errno, Doing::reading);
    Medium medium{.write_protected = rules_.write_protected, .damaged = damaged(path)};
    out = host_file(std::move(fd), fd_st, space_, how, medium);
    return {};
}

Status HostFolder::create(const DosPath& path, uint8_t attributes, std::unique_ptr<File>& out) {
    if (!there()) return not_ready();
    Place p;
    if (uint8_t e = names_.locate(path, p)) return Status::refused(e);
    if (path.empty() || (p.found && (S_ISDIR(p.found->st.st_mode) || host_read_only(p.found->st))))
        return Status::refused(doserr::ACCESS_DENIED);
    if (!p.found && !visible_name(path.back())) return Status::refused(doserr::ACCESS_DENIED);
    if (rules_.write_protected) return write_protected();
    HostFd fd;
    if (p.found) {
        // The file keeps its host name, in whatever case it has.
        ++host_own_changes;
        fd = open_entry(p, O_RDWR | O_TRUNC);
        if (!fd) return host_failure(errno, Doing::writing);
        space_->resized(uint64_t(p.found->st.st_size), 0);
    } else {
        if (root_full(path)) return Status::refused(doserr::ACCESS_DENIED);
        DirChange change = names_.begin_change(p.parent);
        fd = open_entry(p, O_RDWR | O_CREAT | O_EXCL);
        if (!fd) return host_failure(errno, Doing::writing);
        own_change(change, {{path.back(), HostName{path.back(), DT_REG}}});
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return host_failure(errno, Doing::writing);
    // The handle stays writable even when the new file is read-only, as DOS gives it.
    if (int err = store_dos_attributes(fd.get(), st, attributes)) return host_failure(err, Doing::writing);
    Medium medium{.write_protected = rules_.write_protected, .damaged = damaged(path)};
    out = host_file(std::move(fd), st, space_, OpenFor::read_write, medium);
    return {};
}

Status HostFolder::remove(const DosPath& path) {
    if (!there()) return not_ready();
    Place p;
    if (uint8_t e = names_.locate(path, p)) return Status::refused(e);
    if (path.empty() || !p.found) return Status::refused(doserr::FILE_NOT_FOUND);
    if (S_ISDIR(p.found->st.st_mode) || host_read_only(p.found->st)) return Status::refused(doserr::ACCESS_DENIED);
    if (rules_.write_protected) return write_protected();
    DirChange change = names_.begin_change(p.parent);
    if (unlinkat(p.parent.at(), p.parent.reach(p.name).c_str(), 0) != 0) return host_failure(errno, Doing::writing);
    if (!p.found->link) space_->resized(uint64_t(p.found->st.st_size), 0);
    own_change(change, {{path.back(), std::nullopt}});
    return {};
}

Status HostFolder::rename(const DosPath& from, const DosPath& to) {
    if (!there()) return not_ready();
    Place a, b;
    if (uint8_t e = names_.locate(from, a)) return Status::refused(e);
    if (from.empty() || !a.found) return Status::refused(doserr::FILE_NOT_FOUND);
    if (uint8_t e = names_.locate(to, b)) return Status::refused(e);
    if (to.empty() || b.found || !visible_name(to.back())) return Status::refused(doserr::ACCESS_DENIED);
    bool one_dir = a.parent.path == b.parent.path;
    if (S_ISDIR(a.found->st.st_mode) && !one_dir) return Status::refused(doserr::ACCESS_DENIED);
    if (rules_.write_protected) return write_protected();
    if (!one_dir && root_full(to)) return Status::refused(doserr::ACCESS_DENIED);
    DirChange from_change = names_.begin_change(a.parent);
    DirChange to_change = one_dir ? from_change : names_.begin_change(b.parent);
    // Never over an entry DOS cannot see, such as a link that leads out of the folder.
    if (renameat2(a.parent.at(), a.parent.reach(a.name).c_str(), b.parent.at(), b.parent.reach(b.name).c_str(),
                  RENAME_NOREPLACE) != 0)
        return host_failure(errno, Doing::writing);
    if (S_ISDIR(a.found->st.st_mode)) {
        walks_ = {};  // a walk never goes on in a directory by a name it lost
        space_->directory_renamed(a.host(), b.host());
    }
    unsigned char type = a.found->link ? DT_LNK : S_ISDIR(a.found->st.st_mode) ? DT_DIR : DT_REG;
    NameChange gone{from.back(), std::nullopt}, added{to.back(), HostName{to.back(), type}};
    if (one_dir) {
        own_change(from_change, {gone, added});
    } else {
        own_change(from_change, {gone});
        own_change(to_change, {added});
    }
    return {};
}

Status HostFolder::make_dir(const DosPath& path) {
    if (!there()) return not_ready();
    Place p;
    if (uint8_t e = names_.locate(path, p)) return Status::refused(e);
    if (path.empty() || p.found || !visible_name(path.back())) return Status::refused(doserr::ACCESS_DENIED);
    if (rules_.write_protected) return write_protected();
    if (space_->free_bytes() < space_->cluster() || root_full(path)) return Status::refused(doserr::ACCESS_DENIED);
    DirChange change = names_.begin_change(p.parent);
    if (mkdirat(p.parent.at(), p.parent.reach(p.name).c_str(), 0777) != 0) return host_failure(errno, Doing::writing);
    struct stat made;
    bool timed = fstatat(p.parent.at(), p.parent.reach(p.name).c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0;
    space_->directory_made(p.host(), timed ? std::optional<struct stat>(made) : std::nullopt);
    own_change(change, {{path.back(), HostName{path.back(), DT_DIR}}});
    return {};
}

Status HostFolder::remove_dir(const DosPath& path) {
    if (!there()) return not_ready();
    if (path.empty()) return Status::refused(doserr::ACCESS_DENIED);
    Place p;
    if (uint8_t e = names_.locate(path, p)) return Status::refused(e);
    if (!p.found || !S_ISDIR(p.found->st.st_mode)) return Status::refused(doserr::PATH_NOT_FOUND);
    if (p.found->link) return Status::refused(doserr::ACCESS_DENIED);
    if (rules_.write_protected) return write_protected();
    DirChange change = names_.begin_change(p.parent);
    // A directory that holds host files DOS cannot see is not empty either.
    if (unlinkat(p.parent.at(), p.parent.reach(p.name).c_str(), AT_REMOVEDIR) != 0)
        return host_failure(errno, Doing::writing);
    space_->directory_removed(p.host());
    walks_ = {};
    own_change(change, {{path.back(), std::nullopt}});
    return {};
}

Status HostFolder::set_attributes(const DosPath& path, uint8_t attributes) {
    if (!there()) return not_ready();
    ++host_own_changes;
    Place p;
    if (uint8_t e = names_.locate(path, p)) return Status::refused(e);
    if (path.empty()) return Status::refused(doserr::ACCESS_DENIED);
    if (!p.found) return Status::refused(doserr::FILE_NOT_FOUND);
    if (rules_.write_protected) return write_protected();
    // Opened as a path only, which neither reads nor changes the entry; held to be what the search
    // found, so that nothing put in its place a moment ago is changed instead.
    HostFd fd = open_entry(p, O_PATH);
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0) return host_failure(errno, Doing::writing);
    if (st.st_dev != p.found->st.st_dev || st.st_ino != p.found->st.st_ino) return Status::refused(doserr::FILE_NOT_FOUND);
    if (int err = store_dos_attributes(fd.get(), st, attributes)) return host_failure(err, Doing::writing);
    return {};
}

Status HostFolder::space(SpaceInfo& out) {
    if (!there()) return not_ready();
    out = space_->figures();
    return {};
}

Status HostFolder::label(std::string& out) {
    if (!there()) return not_ready();
    out = label_;
    return {};
}

std::unique_ptr<File> HostFolder::adopt(int host_fd) {
    struct stat st;
    int flags = fcntl(host_fd, F_GETFL);
    if (host_fd < 0 || flags < 0 || fstat(host_fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // Inherited across the exec; this program's own children get it again only as a DOS handle.
    fcntl(host_fd, F_SETFD, FD_CLOEXEC);
    int mode = flags & O_ACCMODE;
    OpenFor how = rules_.write_protected ? OpenFor::read_write
                : mode == O_RDONLY       ? OpenFor::read
                : mode == O_WRONLY       ? OpenFor::write
                                         : OpenFor::read_write;
    bool damaged = false;
    for (const DosPath& path : rules_.damaged) {
        Place p;
        if (there() && names_.locate(path, p) == doserr::NONE && p.found && p.found->st.st_dev == st.st_dev &&
            p.found->st.st_ino == st.st_ino)
            damaged = true;
    }
    Medium medium{.write_protected = rules_.write_protected, .damaged = damaged};
    return host_file(HostFd(host_fd), st, space_, how, medium);
}

}  // namespace pc
