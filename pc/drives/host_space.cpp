#include "pc/drives/host_space.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc/drives/dir_names.h"

namespace pc {

namespace {

bool same_time(const struct stat& st, const UsageDir& d) {
    return int64_t(st.st_mtim.tv_sec) == d.mtime_sec && int64_t(st.st_mtim.tv_nsec) == d.mtime_nsec;
}

template <size_t N>
void put_text(char (&slot)[N], const std::string& text) {
    std::memset(slot, 0, N);
    std::memcpy(slot, text.data(), std::min(N - 1, text.size()));
}

template <size_t N>
std::string text_of(const char (&slot)[N]) {
    return std::string(slot, strnlen(slot, N));
}

}  // namespace

HostSpace::HostSpace(std::string folder, uint64_t capacity, uint32_t cluster, std::string left_out,
                     const UsageTables* shared)
    : folder_(std::move(folder)),
      left_out_(std::move(left_out)),
      capacity_(capacity),
      cluster_(std::max<uint32_t>(512, (cluster + 511) / 512 * 512)) {
    if (!shared || folder_.empty() || folder_.size() >= sizeof(FolderUsage::folder)) return;
    // The machine's entry for the folder, or a free one taken for it; with none free, the drive
    // keeps a figure of its own.
    size_t taken = shared->folder_count;
    for (size_t i = 0; i < shared->folder_count; ++i) {
        std::string of = text_of(shared->folders[i].folder);
        if (of == folder_) {
            taken = i;
            break;
        }
        if (of.empty() && taken == shared->folder_count) taken = i;
    }
    if (taken == shared->folder_count) return;
    usage_ = &shared->folders[taken];
    number_ = uint8_t(taken + 1);
    dirs_ = shared->dirs;
    dir_count_ = shared->dir_count;
    if (text_of(usage_->folder) != folder_ || usage_->cluster != cluster_) {
        for (size_t i = 0; i < dir_count_; ++i)
            if (dirs_[i].folder == number_) dirs_[i] = {};
        *usage_ = {};
        put_text(usage_->folder, folder_);
        usage_->cluster = cluster_;
    }
}

uint64_t HostSpace::free_bytes() {
    uint64_t total = capacity_ / cluster_ * cluster_;
    uint64_t u = used();
    return u >= total ? 0 : total - u;
}

// The figure: measured when nobody has, or when the folder's directories show a change by
// someone else since; looked at once by each drive, that is once a program.
uint64_t HostSpace::used() {
    if (!usage_->known || (!checked_ && !unchanged())) measure();
    checked_ = true;
    return usage_->used;
}

bool HostSpace::unchanged() {
    if (!dirs_) return true;          // a figure of this drive's own: it made every change since
    if (!usage_->checkable) return true;  // kept up to date since the boot, which measured it
    index_.clear();
    for (size_t i = 0; i < dir_count_; ++i) {
        UsageDir& d = dirs_[i];
        if (d.folder != number_) continue;
        std::string below = text_of(d.path);
        struct stat st;
        std::string host = below.empty() ? folder_ : folder_ + "/" + below;
        if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !same_time(st, d)) return false;
        // A time taken within the tick of a change may hide another: once the tick is over, the
        // folder is measured again, after which it is sure.
        if (!d.sure && long_after(st.st_mtim)) return false;
        index_[below] = i;
    }
    return true;
}

void HostSpace::measure() {
    ++measures_;
    index_.clear();
    if (dirs_) {
        for (size_t i = 0; i < dir_count_; ++i)
            if (dirs_[i].folder == number_) dirs_[i] = {};
        usage_->checkable = 1;
    }
    HostFd root(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    usage_->used = root ? walk(std::move(root), "", true) : 0;
    usage_->known = 1;
    checked_ = true;
}

// What the host directory open as dir holds, rounded up to clusters: every regular file to whole
// clusters, and a cluster for every directory below it; links take no room of their own. The
// folder's entry left_out is not counted. The directory's time is taken before it is read, so
// that a change while it is read shows at the next look.
uint64_t HostSpace::walk(HostFd dir, const std::string& below, bool top) {
    struct stat ds;
    if (!dir || fstat(dir.get(), &ds) != 0) return 0;
    if (dirs_) {
        auto own = own_times_.find(below);
        bool own_time = own != own_times_.end() && own->second.tv_sec == ds.st_mtim.tv_sec &&
                        own->second.tv_nsec == ds.st_mtim.tv_nsec;
        add_record(below, ds, own_time || long_after(ds.st_mtim));
    }
    DIR* d = fdopendir(dir.get());
    if (!d) return 0;
    dir.release();  // closedir closes it
    uint64_t total = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || (top && name == left_out_)) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            total += allocated(uint64_t(st.st_size));
        } else if (S_ISDIR(st.st_mode)) {
            total += cluster_;
            HostFd next(openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            total += walk(std::move(next), below.empty() ? name : below + "/" + name, false);
        }
    }
    closedir(d);
    return total;
}

void HostSpace::resized(uint64_t old_size, uint64_t new_size) {
    adjust(int64_t(allocated(new_size)) - int64_t(allocated(old_size)));
}

void HostSpace::adjust(int64_t delta) {
    if (!usage_->known) return;
    uint64_t& u = usage_->used;
    u = delta < 0 && uint64_t(-delta) > u ? 0 : uint64_t(int64_t(u) + delta);
}

// The path of host entry `host` below the folder ("" for the folder itself), or nothing when it
// lies elsewhere.
std::optional<std::string> HostSpace::below_folder(const std::string& host) const {
    if (host == folder_) return "";
    if (host.size() > folder_.size() && host.compare(0, folder_.size(), folder_) == 0 && host[folder_.size()] == '/')
        return host.substr(folder_.size() + 1);
    return std::nullopt;
}

UsageDir* HostSpace::record(const std::string& below) {
    auto it = index_.find(below);
    if (it != index_.end() && dirs_[it->second].folder == number_ && text_of(dirs_[it->second].path) == below)
        return &dirs_[it->second];
    for (size_t i = 0; i < dir_count_; ++i)
        if (dirs_[i].folder == number_ && text_of(dirs_[i].path) == below) return &dirs_[index_[below] = i];
    return nullptr;
}

void HostSpace::add_record(const std::string& below, const struct stat& st, bool sure) {
    UsageDir* free = nullptr;
    if (below.size() < sizeof(UsageDir::path)) {
        for (size_t i = 0; i < dir_count_ && !free; ++i)
            if (dirs_[i].folder == 0) free = &dirs_[index_[below] = i];
    }
    if (!free) {
        usage_->checkable = 0;  // a check could not see this directory change: none is made
        return;
    }
    free->folder = number_;
    free->sure = sure;
    free->mtime_sec = int64_t(st.st_mtim.tv_sec);
    free->mtime_nsec = int64_t(st.st_mtim.tv_nsec);
    put_text(free->path, below);
}

// A change by someone else shown: the folder is measured on the next need.
void HostSpace::stale() { usage_->known = 0; }

void HostSpace::names_changed(const std::string& dir, const std::optional<struct stat>& before,
                              const std::optional<struct stat>& after) {
    if (!dirs_) return;
    std::optional<std::string> below = below_folder(dir);
    if (below && after) own_times_[*below] = after->st_mtim;
    if (!usage_->known || !usage_->checkable) return;
    UsageDir* d = below ? record(*below) : nullptr;
    if (!d || !before || !after || !same_time(*before, *d)) return stale();
    // A time the change moved shows the host clock past the tick of the last change by someone
    // else: the new one hides none.
    if (!same_time(*after, *d)) d->sure = 1;
    d->mtime_sec = int64_t(after->st_mtim.tv_sec);
    d->mtime_nsec = int64_t(after->st_mtim.tv_nsec);
}

void HostSpace::directory_made(const std::string& dir, const std::optional<struct stat>& st) {
    adjust(int64_t(cluster_));
    if (!dirs_ || !usage_->known || !usage_->checkable) return;
    std::optional<std::string> below = below_folder(dir);
    if (!below || !st) return stale();
    add_record(*below, *st, true);  // a time of the PC's own making hides nobody else's change
}

void HostSpace::directory_removed(const std::string& dir) {
    adjust(-int64_t(cluster_));
    if (!dirs_) return;
    std::optional<std::string> below = below_folder(dir);
    if (!below) return;
    if (UsageDir* d = record(*below)) {
        index_.erase(*below);
        *d = {};
    }
}

void HostSpace::directory_renamed(const std::string& dir, const std::string& to) {
    if (!dirs_ || !usage_->known || !usage_->checkable) return;
    std::optional<std::string> from = below_folder(dir), into = below_folder(to);
    if (!from || !into) return stale();
    index_.clear();
    for (size_t i = 0; i < dir_count_; ++i) {
        UsageDir& d = dirs_[i];
        std::string path = text_of(d.path);
        if (d.folder != number_ || !(path == *from || path.starts_with(*from + "/"))) continue;
        std::string moved = *into + path.substr(from->size());
        if (moved.size() >= sizeof d.path) return stale();
        put_text(d.path, moved);
    }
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
