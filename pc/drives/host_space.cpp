#include "pc/drives/host_space.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace pc {

uint64_t measure_usage(HostFd dir, uint32_t cluster, const std::string& left_out) {
    DIR* d = dir ? fdopendir(dir.get()) : nullptr;
    if (!d) return 0;
    dir.release();  // closedir closes it
    auto allocated = [&](uint64_t size) { return (size + cluster - 1) / cluster * cluster; };
    uint64_t total = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == left_out) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            total += allocated(uint64_t(st.st_size));
        } else if (S_ISDIR(st.st_mode)) {
            total += cluster;
            HostFd below(openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            total += measure_usage(std::move(below), cluster, "");
        }
    }
    closedir(d);
    return total;
}

HostSpace::HostSpace(std::string folder, uint64_t capacity, uint32_t cluster, std::string left_out)
    : folder_(std::move(folder)),
      left_out_(std::move(left_out)),
      capacity_(capacity),
      cluster_(std::max<uint32_t>(512, (cluster + 511) / 512 * 512)) {}

uint64_t HostSpace::free_bytes() {
    if (!used_) used_ = measure_usage(HostFd(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), cluster_, left_out_);
    uint64_t total = capacity_ / cluster_ * cluster_;
    return *used_ >= total ? 0 : total - *used_;
}

void HostSpace::resized(uint64_t old_size, uint64_t new_size) {
    adjust(int64_t(allocated(new_size)) - int64_t(allocated(old_size)));
}

void HostSpace::adjust(int64_t delta) {
    if (!used_) return;
    *used_ = delta < 0 && uint64_t(-delta) > *used_ ? 0 : uint64_t(int64_t(*used_) + delta);
}

// DOS 3.3 counts clusters in 16 bits. A drive of more than 65535 clusters reports larger ones:
// sectors per cluster doubles (up to 128, FAT's largest cluster of 64 KiB) while both counts
// halve, so that the products stay the capacity and the free space; beyond that the counts stop
// at 65535 and the drive reports less than it has, as DOS did for disks beyond its reach.
SpaceInfo HostSpace::figures() {
    uint64_t sectors = cluster_ / 512;
    uint64_t total = capacity_ / cluster_;
    uint64_t free = free_bytes() / cluster_;
    while (total > 65535 && sectors < 128) {
        sectors *= 2;
        total /= 2;
        free /= 2;
    }
    SpaceInfo out;
    out.bytes_per_sector = 512;
    out.sectors_per_cluster = uint16_t(sectors);
    out.total_clusters = uint16_t(std::min<uint64_t>(total, 65535));
    out.free_clusters = uint16_t(std::min<uint64_t>(free, 65535));
    return out;
}

}  // namespace pc
