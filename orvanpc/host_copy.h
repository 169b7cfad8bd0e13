// Faithful copies of host folders and files, as snapshots keep and restore them: regular files
// with their bytes, folders (empty ones too), symbolic links as links (never followed), named
// pipes, and of each its permission bits, its modification and access times and its extended
// attributes (DOS's attributes live in user.DOSATTRIB); hard links within a copy stay hard links.
// The bytes go the cheapest faithful way the host offers: a reflink (the copy shares the
// original's blocks until either is written) where the file system has them, else a copy inside
// the kernel (which refuses one between file systems), else reads and writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orvanpc {

struct CopyCount {
    uint64_t files = 0;      // regular files copied
    uint64_t bytes = 0;      // their bytes
    uint64_t reflinked = 0;  // of the files, those that share their blocks with the original
};

// Copies the folder `from` to `to`, which must not exist (its parent must). Throws Failure
// (status 1) naming the entry that could not be copied: a socket or device file, which no copy
// keeps, or an extended attribute of the user's that the target's file system refuses.
void copy_folder(const std::string& from, const std::string& to, CopyCount& count);

// Copies the regular file `from` to `to`, which must not exist, as copy_folder copies one.
void copy_file(const std::string& from, const std::string& to, CopyCount& count);

// Removes what the paths name, whole folder trees with read-only folders in them too (nothing
// for a path that is not there; a Failure, status 1, when something stays). The names are gone
// when it returns, but the freeing of the files' blocks is left to a process of its own that
// outlives this one and holds none of its descriptors (its locks above all): a host may take far
// longer to free a tree's blocks than to copy it (a file system that discards freed blocks at
// once), and the command that made them garbage need not wait for that. The blocks are free as
// soon as that process has closed the files, which the host does for it however it ends.
void remove_behind(const std::vector<std::string>& paths);

}  // namespace orvanpc
