// The room on a host folder drive: its capacity less the cluster-rounded size of what its folder
// holds.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "pc/drives/drive.h"
#include "pc/drives/host_fd.h"

namespace pc {

// What the host directory open as dir holds, rounded up to clusters: every regular file to whole
// clusters, and a cluster for every directory below it; links take no room of their own. An
// entry of the directory itself named left_out is not counted.
uint64_t measure_usage(HostFd dir, uint32_t cluster, const std::string& left_out);

class HostSpace {
public:
    // capacity and cluster in bytes; the cluster is made a multiple of 512, at least 512. The
    // folder is measured on the first need, without its entry left_out (a diskette's settings).
    HostSpace(std::string folder, uint64_t capacity, uint32_t cluster, std::string left_out);

    uint32_t cluster() const { return cluster_; }
    // What a file of size bytes takes.
    uint64_t allocated(uint64_t size) const { return (size + cluster_ - 1) / cluster_ * cluster_; }
    uint64_t free_bytes();
    // The size a file of size bytes may grow to: its own clusters and every free one.
    uint64_t room_for(uint64_t size) { return allocated(size) + free_bytes(); }

    // The drive's own changes, which keep the figure up to date once measured (the machine opens
    // its drives afresh after a child program ran).
    void resized(uint64_t old_size, uint64_t new_size);
    void directory_made() { adjust(int64_t(cluster_)); }
    void directory_removed() { adjust(-int64_t(cluster_)); }

    // The figures DOS reports (int 21h 36h).
    SpaceInfo figures();

private:
    std::string folder_;
    std::string left_out_;
    uint64_t capacity_;
    uint32_t cluster_;
    std::optional<uint64_t> used_;  // cluster-rounded bytes the folder holds, once needed

    void adjust(int64_t delta);
};

}  // namespace pc
