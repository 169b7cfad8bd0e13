#include "pc/drives/host_names.h"

#include <cstdlib>

namespace pc {

HostNames::HostNames(std::string root) : root_(std::move(root)) {
    if (root_.empty()) return;
    KeptDir d = KeptDir::open(root_);
    if (d) root_dir_ = std::make_shared<const KeptDir>(std::move(d));
}

bool HostNames::inside(const std::string& host) const {
    char* real = realpath(host.c_str(), nullptr);
    if (!real) return false;
    std::string r = real;
    std::free(real);
    return r == root_ || (r.size() > root_.size() && r.compare(0, root_.size(), root_) == 0 && r[root_.size()] == '/');
}

// Whether a host entry, found by lstat, is one DOS may see: a file or directory, or a link to
// one that stays inside the folder.
bool HostNames::admit(const std::string& host, const struct stat& lst, Found& out) const {
    out.link = S_ISLNK(lst.st_mode);
    if (out.link) {
        if (!inside(host) || ::stat(host.c_str(), &out.st) != 0) return false;
    } else {
        out.st = lst;
    }
    return S_ISREG(out.st.st_mode) || S_ISDIR(out.st.st_mode);
}

// The names of host directory dir, read again when asked or when they no longer stand for the
// directory. dir_st, when given, is the directory's stat of a moment ago. Null when the
// directory is gone.
DirNames* HostNames::names_of(const std::string& dir, Reading how, const struct stat* dir_st) {
    struct stat ds;
    if (dir_st && how == Reading::if_changed) {
        ds = *dir_st;
    } else if (::stat(dir.c_str(), &ds) != 0) {
        forget(dir);
        return nullptr;
    }
    Cached& c = dirs_[dir];
    if (how == Reading::if_changed && c.names.stand_for(ds)) return &c.names;
    if (c.kept && !c.kept->is(ds)) drop_kept(c);
    const KeptDir* at = dir == root_ ? root_dir_.get() : c.kept.get();
    ++reads_;
    if (at && at->is(ds)) c.names.read(at->fd(), ".", ds);
    else c.names.read(AT_FDCWD, dir, ds);
    return &c.names;
}

// The names of host directory dir when they stand for the directory as dir_st shows it.
DirNames* HostNames::current_names(const std::string& dir, const struct stat& dir_st) {
    auto it = dirs_.find(dir);
    return it != dirs_.end() && it->second.names.stand_for(dir_st) ? &it->second.names : nullptr;
}

// Host directory dir held open, whose stat of a moment ago is dir_st, or null: the folder's own,
// or one below it, opened on the first need while few are open.
std::shared_ptr<const KeptDir> HostNames::kept(const std::string& dir, const struct stat& dir_st) {
    if (dir == root_) return root_dir_ && root_dir_->is(dir_st) ? root_dir_ : nullptr;
    auto it = dirs_.find(dir);
    if (it != dirs_.end()) {
        if (it->second.kept && it->second.kept->is(dir_st)) return it->second.kept;
        drop_kept(it->second);
    }
    if (open_dirs_ >= MAX_OPEN_DIRS) return nullptr;
    KeptDir opened = KeptDir::open(dir, &dir_st);  // empty when replaced since its stat was taken
    if (!opened) return nullptr;
    Cached& c = it != dirs_.end() ? it->second : dirs_[dir];
    c.kept = std::make_shared<const KeptDir>(std::move(opened));
    ++open_dirs_;
    return c.kept;
}

// A search that holds the directory still has it; the cache lets go of it.
void HostNames::drop_kept(Cached& c) {
    if (!c.kept) return;
    c.kept.reset();
    --open_dirs_;
}

// Drops what the cache has of host directory dir: its names, and the directory held open.
void HostNames::forget(const std::string& dir) {
    auto it = dirs_.find(dir);
    if (it == dirs_.end()) return;
    drop_kept(it->second);
    dirs_.erase(it);
}

HostNames::Seen HostNames::look(const HostDir& dir, const std::string& host_name, std::optional<int> open_flags,
                                Found& out) const {
    std::string where = dir.reach(host_name);
    if (open_flags) {
        HostFd fd(::openat(dir.at(), where.c_str(), *open_flags | O_CLOEXEC | O_NOFOLLOW));
        if (fd && fstat(fd.get(), &out.st) == 0 && S_ISREG(out.st.st_mode)) {
            out.opened = std::move(fd);
            out.link = false;
            return Seen::admitted;
        }
    }
    struct stat lst;
    if (fstatat(dir.at(), where.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0) return Seen::absent;
    return admit(dir.path + "/" + host_name, lst, out) ? Seen::admitted : Seen::hidden;
}

// The host entry of DOS name `name` in dir.
// Names that stand for the directory are asked first; when they are sure, a name they lack is
// not there. Otherwise the name in upper case is tried first, as it is the name the PC itself
// creates, and any other case goes through the names, read again when they lack the name and are
// not sure, or name what is gone.
// An entry the names list as a regular file, when they are sure, is opened at once with
// open_flags.
bool HostNames::find_entry(const HostDir& dir, const std::string& name, std::optional<int> open_flags,
                           std::string& host_name, Found& out) {
    if (!visible_name(name)) return false;
    auto opening = [&](const DirNames& names, const HostName& entry) {
        return names.sure() && entry.type == DT_REG ? open_flags : std::nullopt;
    };
    // The names as they are, when they stand for the directory: a name they list is looked at first.
    DirNames* asked = dir.st ? current_names(dir.path, *dir.st) : nullptr;
    if (asked) {
        if (const HostName* entry = asked->find(name)) {
            host_name = entry->name;
            Seen seen = look(dir, entry->name, opening(*asked, *entry), out);
            if (seen != Seen::absent) return seen == Seen::admitted;
        } else if (asked->sure()) {
            return false;  // sure names of the directory's present time: the name is not there
        }
    }
    Seen exact = look(dir, name, std::nullopt, out);
    if (exact != Seen::absent) {
        host_name = name;
        return exact == Seen::admitted;
    }
    for (Reading how : {Reading::if_changed, Reading::again}) {
        bool again = asked && how == Reading::if_changed;
        DirNames* names = again ? asked : names_of(dir.path, how, dir.st ? &*dir.st : nullptr);
        if (!names) continue;
        const HostName* entry = names->find(name);
        if (!entry) {
            if (names->sure()) return false;
            continue;
        }
        if (again) continue;  // what they name was looked at just now, and is gone
        Seen seen = look(dir, entry->name, opening(*names, *entry), out);
        if (seen != Seen::absent) {
            host_name = entry->name;
            return seen == Seen::admitted;
        }
        // Renamed or removed by another program since the names were read: read again.
    }
    return false;
}

uint8_t HostNames::locate(const DosPath& path, Place& out, std::optional<int> open_flags) {
    out = {};
    out.parent.path = root_;
    if (path.empty()) {
        struct stat st;
        if (::stat(root_.c_str(), &st) == 0) out.found.emplace().st = st;
        return doserr::NONE;
    }
    // The folder itself stays the one the drive was opened on; a directory below it is used by
    // its descriptor only while its path still leads to it. The root's stat is taken only where
    // it spares a call: where its names are cached, it lets them be asked before the exact name
    // of the last component is tried.
    HostDir dir{root_, std::nullopt, root_dir_};
    for (size_t i = 0; i < path.size(); ++i) {
        bool last = i + 1 == path.size();
        if (last && !dir.st && dirs_.count(dir.path)) {
            struct stat st;
            if ((root_dir_ ? fstat(root_dir_->fd(), &st) : ::stat(dir.path.c_str(), &st)) == 0) dir.st = st;
        }
        std::string host_name;
        Found found;
        bool there = find_entry(dir, path[i], last ? open_flags : std::nullopt, host_name, found);
        if (!last) {
            if (!there || !S_ISDIR(found.st.st_mode)) return doserr::PATH_NOT_FOUND;
            std::string below = dir.path + "/" + host_name;
            // A directory's names are checked against its time.
            dir = HostDir{below, found.st, kept(below, found.st)};
            continue;
        }
        out.parent = std::move(dir);
        out.name = there ? host_name : path[i];
        if (there) out.found = std::move(found);
    }
    return doserr::NONE;
}

DirNames* HostNames::sure_names(const Place& dir, HostDir& at) {
    std::string path = dir.host();
    DirNames* names = names_of(path, Reading::if_changed, &dir.found->st);
    if (!names || !names->sure()) names = names_of(path, Reading::again);
    at = HostDir{path, dir.found->st, kept(path, dir.found->st)};
    return names;
}

DirNames* HostNames::kept_names(const HostDir& at) {
    auto it = dirs_.find(at.path);
    const KeptDir* keeps = at.path == root_ ? root_dir_.get() : it != dirs_.end() ? it->second.kept.get() : nullptr;
    return at.kept && keeps == at.kept.get() && it != dirs_.end() ? &it->second.names : nullptr;
}

DirNames* HostNames::sure_names(HostDir& at) {
    struct stat st;
    if (!kept_names(at) || fstat(at.kept->fd(), &st) != 0) return nullptr;
    at.st = st;
    DirNames* names = names_of(at.path, Reading::if_changed, &st);
    if (names && !names->sure()) names = names_of(at.path, Reading::again, &st);
    return names;
}

DirChange HostNames::begin_change(const HostDir& dir) {
    DirChange change{dir.path, false, dir.st, std::nullopt};
    struct stat ds;
    if (!change.before && (dir.kept ? fstat(dir.kept->fd(), &ds) : ::stat(dir.path.c_str(), &ds)) == 0) change.before = ds;
    auto it = dirs_.find(dir.path);
    change.was_current = it != dirs_.end() && change.before && it->second.names.current(*change.before);
    return change;
}

// Names that take the changes stay as sure as they were, so that a run of creates, renames or
// deletes in a large directory does not read it again each time.
void HostNames::done(DirChange& change, std::initializer_list<NameChange> changes) {
    auto it = dirs_.find(change.dir);
    const KeptDir* at = change.dir == root_ ? root_dir_.get() : it != dirs_.end() ? it->second.kept.get() : nullptr;
    struct stat ds;
    if ((at ? fstat(at->fd(), &ds) : ::stat(change.dir.c_str(), &ds)) == 0) change.after = ds;
    if (it == dirs_.end()) return;
    Cached& c = it->second;
    if (!change.was_current || !change.after || !c.names.apply(changes, *change.after)) c.names = DirNames{};  // read on the next need
}

}  // namespace pc
