// A drive on a host folder: the PC's hard disks and network volumes, and (with the rules of a
// diskette) its diskette folders.
//
// DOS sees the host names that are valid 8.3 names, in upper case; it finds them in any case and
// creates new ones in upper case. Nothing outside the folder is reachable: a symbolic link that
// leads out of it counts as absent. DOS attributes live in the extended attribute user.DOSATTRIB
// as hex text ("0x21"), the form Samba and Wine read; read-only is also the host's write
// permission, so that it survives where a file system keeps no extended attributes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/drives/drive.h"

namespace pc {

// What a diskette adds to a folder: a write-protect tab and files on bad sectors.
struct DisketteRules {
    bool write_protected = false;
    std::vector<DosPath> damaged;     // canonical paths whose reads fail with a data error
    std::string settings_file;        // a host file in the root that belongs to the PC, not the diskette
};

struct HostVolume;  // the folder, its space figure and its name caches, shared with open files

class HostFolder : public Drive {
public:
    // capacity and cluster in bytes; the cluster is made a multiple of 512, at least 512.
    HostFolder(const std::string& folder, uint64_t capacity, uint32_t cluster, std::string label,
               DisketteRules rules = {});
    ~HostFolder() override;

    Status list(const DosPath& dir, std::vector<DirEntry>& out) override;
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

    // How many times the drive has read a directory's names from the host (its name caches).
    uint64_t directory_reads() const;

private:
    std::shared_ptr<HostVolume> volume_;
};

// DOS's packed date and time of a host time stamp (local time, 1980 to 2107), and back.
void dos_time_of(int64_t host_seconds, uint16_t& time, uint16_t& date);
int64_t host_time_of(uint16_t time, uint16_t date);

}  // namespace pc
