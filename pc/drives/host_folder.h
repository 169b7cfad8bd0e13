// A drive on a host folder: the PC's hard disks and network volumes, and (with the rules of a
// diskette) its diskette folders.
//
// DOS sees the host names that are valid 8.3 names, in upper case; it finds them in any case and
// creates new ones in upper case (host_names.h). Nothing outside the folder is reachable: a
// symbolic link that leads out of it counts as absent. DOS attributes live in the extended
// attribute user.DOSATTRIB and in the host's write permission (host_attributes.h); time stamps
// are the host's modification times in local time (pc/dos_time.h); free space is the capacity
// less what the folder holds (host_space.h).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/drives/drive.h"
#include "pc/drives/host_names.h"
#include "pc/drives/host_space.h"

namespace pc {

// What a diskette adds to a folder: a write-protect tab and files on bad sectors.
struct DisketteRules {
    bool write_protected = false;
    std::vector<DosPath> damaged;     // canonical paths whose reads fail with a data error
    std::string settings_file;        // a host file in the root that belongs to the PC, not the diskette
    uint16_t root_entries = 0;        // what the root directory holds, the label one of them; 0: no limit
};

class HostFolder : public Drive {
public:
    // capacity and cluster in bytes; the cluster is made a multiple of 512, at least 512. With
    // usage, what the folder holds is the machine's figure (host_space.h), else the drive's own.
    HostFolder(const std::string& folder, uint64_t capacity, uint32_t cluster, std::string label,
               DisketteRules rules = {}, const UsageTables* usage = nullptr);

    Status list(const DosPath& dir, std::vector<DirEntry>& out) override;
    // From the directory's names, which stay in order through the drive's own changes: the walk
    // goes on after the name of its place, there or not, and looks at no entry before the one it gives.
    Status next_entry(const DosPath& dir, EntryPlace& place, const std::function<bool(const std::string&)>& wanted,
                      DirEntry& out) override;
    Status stat(const DosPath& path, DirEntry& out) override;
    Status open(const DosPath& path, OpenFor how, std::unique_ptr<File>& out) override;
    Status create(const DosPath& path, uint8_t attributes, std::unique_ptr<File>& out) override;
    Status remove(const DosPath& path) override;
    Status rename(const DosPath& from, const DosPath& to) override;
    Status make_dir(const DosPath& path) override;
    Status remove_dir(const DosPath& path) override;
    Status set_attributes(const DosPath& path, uint8_t attributes) override;
    Status space(SpaceInfo& out) override;
    Status label(std::string& out) override;
    // Takes over the descriptor.
    std::unique_ptr<File> adopt(int host_fd) override;

    // How many times the drive has read a directory's names from the host (its name caches), and
    // measured what its folder holds.
    uint64_t directory_reads() const { return names_.reads(); }
    uint64_t usage_measures() const { return space_->measures(); }

private:
    HostNames names_;                    // the folder, "" when it is not there, and its names
    std::shared_ptr<HostSpace> space_;   // shared with the open files
    std::string label_;
    DisketteRules rules_;

    // The directories walked lately (next_entry). A walk goes on in the directory it began in, by
    // its descriptor, as DOS's search goes on in the directory's clusters: a step takes the
    // directory's time through it instead of finding the directory again. As DOS's buffers hold
    // the directory sector a search read, what a walk saw of its directory, and the entry it gave
    // last, hold for a host clock tick while the PC changes nothing.
    struct Walk {
        DosPath dir;
        HostDir at;
        int64_t checked_ns = 0;    // when the directory's time was looked at
        DirEntry given;            // the entry the walk gave last
        int64_t given_ns = 0;      // when it was looked at
        uint64_t given_changes = 0;  // the count of the PC's own changes then
    };
    std::array<Walk, 4> walks_;
    size_t next_walk_ = 0;
    DirNames* walk_names(const DosPath& dir, bool going_on, HostDir& at, Status& failure);
    bool walked_entry(const DosPath& path, DirEntry& out);
    void own_change(DirChange& change, std::initializer_list<NameChange> changes);

    bool there() const { return !names_.root().empty(); }
    bool root_full(const DosPath& path);
    bool damaged(const DosPath& path) const;
};

}  // namespace pc
