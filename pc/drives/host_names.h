// Where DOS's canonical paths are in a host folder. Each component is found through its
// directory's names (dir_names.h), in whatever case the host has it; nothing outside the folder
// is reachable: a symbolic link that leads out of it counts as absent. The directories a search
// passes through are kept open (while few are), so that their entries are looked at and changed
// relative to them rather than by a whole host path.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "pc/drives/dir_names.h"
#include "pc/drives/drive.h"
#include "pc/drives/host_fd.h"

namespace pc {

// A host directory as a search reached it.
struct HostDir {
    std::string path;                     // its whole host path
    std::optional<struct stat> st;        // its stat, when the search took one
    std::shared_ptr<const KeptDir> kept;  // the directory held open, when at hand

    // How the *at calls reach an entry of it: by the descriptor and the name, else by the whole
    // host path (AT_FDCWD).
    int at() const { return kept ? kept->fd() : AT_FDCWD; }
    std::string reach(const std::string& name) const { return kept ? name : path + "/" + name; }
};

// An entry DOS may see, as a search found it.
struct Found {
    struct stat st{};   // of what it is, or leads to
    bool link = false;  // it is a symbolic link (to a place inside the folder)
    HostFd opened;      // the entry opened, when the search was asked to and could
};

// Where a canonical path is on the host.
struct Place {
    HostDir parent;              // the directory that holds it; for the root, the root itself
    std::string name;            // the entry's host name, or the DOS name a new one gets; "" for the root
    std::optional<Found> found;  // what is there, when DOS may see it

    std::string host() const { return name.empty() ? parent.path : parent.path + "/" + name; }
};

// A change of the drive's own to a directory, begun before the host call that makes it.
struct DirChange {
    std::string dir;           // the directory's host path
    bool was_current = false;  // its names were of its time then, so that they may take the change
    std::optional<struct stat> before, after;  // the directory's stat before and after the change
};

class HostNames {
public:
    // root: the folder with every link resolved; "" when it is not there.
    explicit HostNames(std::string root);

    const std::string& root() const { return root_; }

    // Finds a canonical path. A missing or non-directory component before the last one is
    // PATH_NOT_FOUND; a missing last one is a Place where nothing is found. With open_flags, the
    // last one may come back opened with them (found->opened), when it is a regular file.
    uint8_t locate(const DosPath& path, Place& out, std::optional<int> open_flags = std::nullopt);

    // The names of the directory a search found at dir, read again unless they are sure, and the
    // directory as the calls on its entries reach it (at); null when the directory is gone.
    DirNames* sure_names(const Place& dir, HostDir& at);
    // The same for a directory reached before (at, from sure_names), by its descriptor: its time
    // taken through it rather than by finding it again. Null, and the directory must be found
    // again, when the drive keeps another directory for its path by now.
    DirNames* sure_names(HostDir& at);
    // Those names as they are, without looking at the directory: null unless the drive still
    // keeps the directory for its path.
    DirNames* kept_names(const HostDir& at);

    // What looking at one host entry showed.
    enum class Seen { absent, hidden, admitted };
    // Looks at entry host_name of dir. With open_flags, the entry is opened straight away (never
    // through a link) and its descriptor looked at, which spares the lstat; anything but a regular
    // file is then looked at by lstat.
    Seen look(const HostDir& dir, const std::string& host_name, std::optional<int> open_flags, Found& out) const;

    // An own change to directory dir: begun before the host call, done after it succeeded. The
    // names of a directory that were current take the changes and its new time.
    DirChange begin_change(const HostDir& dir);
    void done(DirChange& change, std::initializer_list<NameChange> changes);

    // How many times a directory's names were read from the host.
    uint64_t reads() const { return reads_; }

private:
    struct Cached {
        DirNames names;                       // not read yet where the directory was only passed through
        std::shared_ptr<const KeptDir> kept;  // the directory, once opened
    };

    // Few enough that DOS's own handles never run short of host descriptors.
    static constexpr size_t MAX_OPEN_DIRS = 32;

    enum class Reading { if_changed, again };

    std::string root_;
    std::shared_ptr<const KeptDir> root_dir_;  // the folder itself, open while the drive is
    std::unordered_map<std::string, Cached> dirs_;  // by host path of the directory
    size_t open_dirs_ = 0;                          // directories it keeps open
    uint64_t reads_ = 0;

    bool inside(const std::string& host) const;
    bool admit(const std::string& host, const struct stat& lst, Found& out) const;
    DirNames* names_of(const std::string& dir, Reading how, const struct stat* dir_st = nullptr);
    DirNames* current_names(const std::string& dir, const struct stat& dir_st);
    std::shared_ptr<const KeptDir> kept(const std::string& dir, const struct stat& dir_st);
    void drop_kept(Cached& c);
    void forget(const std::string& dir);
    bool find_entry(const HostDir& dir, const std::string& name, std::optional<int> open_flags,
                    std::string& host_name, Found& out);
};

}  // namespace pc
