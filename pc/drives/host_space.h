// The room on a host folder drive: its capacity less the cluster-rounded size of what its folder
// holds.
//
// Measuring a folder means looking at every file in it, so the figure is measured once and then
// kept up to date with the drive's own changes. A hard disk keeps it in the machine's state
// (UsageTables), where every program of the machine finds it and the next boot takes it over;
// with it go the times of the folder's directories as of the figure. A drive that takes the
// figure over looks at those times first: a directory whose time moved without the PC changing
// it had entries added or removed by someone else, a user copying files into the folder between
// two runs for example, and the folder is measured again. Files grown or cut in place by someone
// else, which leave their directory's time as it was, count from the next measuring on.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "pc/drives/drive.h"
#include "pc/drives/host_fd.h"
#include "pc/kernel.h"

namespace pc {

// The kernel's tables of what the hard disks' folders hold, shared by the programs of a machine.
struct UsageTables {
    FolderUsage* folders;
    size_t folder_count;
    UsageDir* dirs;
    size_t dir_count;
};

class HostSpace {
public:
    // capacity and cluster in bytes; the cluster is made a multiple of 512, at least 512. The
    // folder is measured on the first need, without its entry left_out (a diskette's settings).
    // With shared, the figure is the machine's; without, this drive's own.
    HostSpace(std::string folder, uint64_t capacity, uint32_t cluster, std::string left_out,
              const UsageTables* shared = nullptr);

    uint32_t cluster() const { return cluster_; }
    // What a file of size bytes takes.
    uint64_t allocated(uint64_t size) const { return (size + cluster_ - 1) / cluster_ * cluster_; }
    uint64_t free_bytes();
    // The size a file of size bytes may grow to: its own clusters and every free one.
    uint64_t room_for(uint64_t size) { return allocated(size) + free_bytes(); }

    // The drive's own changes, which keep the figure up to date once measured.
    void resized(uint64_t old_size, uint64_t new_size);
    // Names made, removed or renamed in host directory dir, whose time was `before` (when taken)
    // and is `after` now: the directory's time as of the figure moves along, unless `before`
    // shows a change by someone else, which has the folder measured again.
    void names_changed(const std::string& dir, const std::optional<struct stat>& before,
                       const std::optional<struct stat>& after);
    // Host directory dir made (its stat st, when taken), removed, or renamed to `to`.
    void directory_made(const std::string& dir, const std::optional<struct stat>& st);
    void directory_removed(const std::string& dir);
    void directory_renamed(const std::string& dir, const std::string& to);

    // The figures DOS reports (int 21h 36h).
    SpaceInfo figures();

    // How many times this drive measured its folder.
    uint64_t measures() const { return measures_; }

private:
    std::string folder_;
    std::string left_out_;
    uint64_t capacity_;
    uint32_t cluster_;
    FolderUsage own_{};          // the figure of a drive that shares none
    FolderUsage* usage_ = &own_;  // own_, or the machine's entry for the folder
    uint8_t number_ = 0;         // the entry's index + 1, which its directories' records carry
    UsageDir* dirs_ = nullptr;   // the machine's records of directories
    size_t dir_count_ = 0;
    bool checked_ = false;       // this drive has looked at the folder's directories
    uint64_t measures_ = 0;
    std::unordered_map<std::string, size_t> index_;  // this folder's records by path
    // Directories this drive changed the names of, with their times after its last change: a
    // measure finds them sure, as a time of the PC's own making hides nobody else's change.
    std::unordered_map<std::string, timespec> own_times_;

    uint64_t used();
    void measure();
    uint64_t walk(HostFd dir, const std::string& below, bool top);
    bool unchanged();
    void adjust(int64_t delta);
    std::optional<std::string> below_folder(const std::string& host) const;
    UsageDir* record(const std::string& below);
    void add_record(const std::string& below, const struct stat& st, bool sure);
    void stale();
};

}  // namespace pc
