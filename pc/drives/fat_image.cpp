// The FAT12 image drive: DOS's directories, files, attributes, times, label and free space in a
// diskette image, looked at afresh by every operation and written through at once.
#include "pc/drives/fat_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>

#include "pc/dos/paths.h"
#include "pc/drives/fat12.h"
#include "pc/dos_time.h"
#include "pc/kill_point.h"

namespace pc {

using namespace fat12;

namespace {

constexpr size_t NONE = SIZE_MAX;
constexpr uint8_t KEPT_ATTRIBUTES = attr::READ_ONLY | attr::HIDDEN | attr::SYSTEM | attr::ARCHIVE;

Status not_ready() { return Status::device_error(deverr::NOT_READY, false); }
Status protected_diskette() { return Status::device_error(deverr::WRITE_PROTECT, true); }
Status beyond_the_end(bool writing) { return Status::device_error(deverr::SECTOR_NOT_FOUND, writing); }
Status unknown_media() { return Status::device_error(deverr::UNKNOWN_MEDIA, false); }
Status bad_chain() { return Status::device_error(deverr::DATA_ERROR, false); }
Status refused(uint8_t e) { return Status::refused(e); }

Status host_failure(int err, bool writing) {
    if (writing && (err == EROFS || err == EACCES || err == EPERM)) return protected_diskette();
    return Status::device_error(writing ? deverr::WRITE_FAULT : deverr::DATA_ERROR, writing);
}

void stamp_now(uint16_t& time, uint16_t& date) { dos_time_of(int64_t(std::time(nullptr)), time, date); }

bool in_use(const uint8_t* e) { return e[0] != NEVER_USED && e[0] != DELETED; }
// An entry DOS sees as a file or directory: in use, no long-name slot, no label, no "." or "..".
bool listed(const uint8_t* e) { return in_use(e) && !long_name_slot(e) && !(entry_attr(e) & attr::VOLUME) && e[0] != '.'; }
bool is_dir(const uint8_t* e) { return entry_attr(e) & attr::DIRECTORY; }

DirEntry entry_of(const uint8_t* e) {
    DirEntry d;
    d.name = shown_name(e);
    d.attr = entry_attr(e);
    d.time = entry_time(e);
    d.date = entry_date(e);
    d.size = is_dir(e) ? 0 : entry_size(e);
    return d;
}

// A directory as read for one operation: the root's fixed sectors, or a subdirectory's clusters.
struct Dir {
    uint16_t first = 0;  // 0 for the root
    std::vector<uint16_t> clusters;
    std::vector<uint8_t> bytes;

    bool root() const { return first == 0; }
    size_t count() const { return bytes.size() / ENTRY; }
    uint8_t* entry(size_t i) { return &bytes[i * ENTRY]; }
    uint64_t offset(const Geometry& g, size_t i) const {
        uint64_t at = uint64_t(i) * ENTRY;
        if (root()) return g.root_offset() + at;
        return g.cluster_offset(clusters[at / g.cluster_bytes()]) + at % g.cluster_bytes();
    }
    // The index of the file or directory with these stored name bytes, or NONE.
    size_t find(const std::string& stored11) {
        for (size_t i = 0; i < count(); ++i) {
            const uint8_t* e = entry(i);
            if (e[0] == NEVER_USED) break;
            if (listed(e) && std::memcmp(e, stored11.data(), 11) == 0) return i;
        }
        return NONE;
    }
    // The first entry free for a new one, or NONE.
    size_t free_entry() {
        for (size_t i = 0; i < count(); ++i)
            if (!in_use(entry(i))) return i;
        return NONE;
    }
};

// Where a path leads: the directory that holds it, read, and its entry there (NONE: not there).
struct Place {
    Dir parent;
    size_t index = NONE;
    bool exists() const { return index != NONE; }
    uint8_t* entry() { return parent.entry(index); }
};

}  // namespace

// The image file, opened once for the drive and its open files. A file the host will not let us
// write is a write-protected diskette: one we may not open for writing, or one with no write
// permission at all (which root could still open).
//
// What an operation read of the image is kept for the next ones while the image stays as it was:
// the same file, size, modification and change time (so that a child program's changes, or a
// host tool's, are seen). A change within one tick of the host's clock may leave the times as they
// were, so what is read within CLOCK_TICK of the last change is not kept; this process's own
// writes drop what is kept.
struct ImageVolume {
    std::string path;
    int fd = -1;
    bool write_protected = false;

    struct Kept {
        uint64_t serial = 0;  // of the load it holds; 0: nothing kept
        struct stat st {};
        uint8_t boot[BOOT_BYTES];
        Geometry g;
        std::vector<uint8_t> fat;
        uint64_t readable = 0;
        std::map<uint16_t, Dir> dirs;  // by first cluster, the root as 0
    } kept;
    uint64_t loads = 0;

    static constexpr int64_t CLOCK_TICK_NS = 50'000'000;  // well above the host's coarsest tick

    explicit ImageVolume(const std::string& image) : path(image) {
        fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
            write_protected = true;
        }
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) write_protected = true;
    }
    ~ImageVolume() {
        if (fd >= 0) ::close(fd);
    }
    ImageVolume(const ImageVolume&) = delete;

    bool still(const struct stat& st) const {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        const struct stat& k = kept.st;
        return kept.serial && k.st_dev == st.st_dev && k.st_ino == st.st_ino && k.st_size == st.st_size &&
               same(k.st_mtim, st.st_mtim) && same(k.st_ctim, st.st_ctim);
    }
    static bool quiet(const struct stat& st) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
        return ns(now) - std::max(ns(st.st_mtim), ns(st.st_ctim)) >= CLOCK_TICK_NS;
    }
    void forget() {
        kept.serial = 0;
        kept.dirs.clear();
    }
};

namespace {

// One operation's view of the image: its boot sector, geometry and first FAT as they are now.
struct Disk {
    ImageVolume& v;
    uint8_t boot[BOOT_BYTES] = {};
    Geometry g;
    Fat fat;
    uint64_t readable = 0;  // bytes of the whole sectors the image holds

    uint64_t serial = 0;    // of what the volume keeps, when this stands on it; 0 when not
    bool borrowed = false;  // fat is the kept one's

    explicit Disk(ImageVolume& volume) : v(volume) {}
    // The kept FAT, lent to this operation, goes back unless the operation changed it.
    ~Disk() {
        if (!borrowed) return;
        if (serial && serial == v.kept.serial && !fat.dirty()) v.kept.fat.swap(fat.bytes);
        else if (serial == v.kept.serial) v.forget();
    }
    Disk(const Disk&) = delete;

    Status load() {
        if (v.fd < 0) return not_ready();
        struct stat st;
        if (fstat(v.fd, &st) != 0) return host_failure(errno, false);
        ImageVolume::Kept& k = v.kept;
        if (v.still(st) && !k.fat.empty()) {  // (empty: lent to another operation)
            std::memcpy(boot, k.boot, BOOT_BYTES);
            g = k.g;
            fat.bytes.swap(k.fat);
            borrowed = true;
            readable = k.readable;
            serial = k.serial;
            return {};
        }
        v.forget();
        readable = uint64_t(st.st_size);
        if (readable < BOOT_BYTES) return beyond_the_end(false);
        if (Status s = read(0, boot, BOOT_BYTES); !s.ok()) return s;
        if (!read_boot(boot, g).empty()) return unknown_media();
        readable = readable / g.sector * g.sector;
        fat.bytes.assign(g.fat_bytes(), 0);
        if (Status s = read(g.fat_offset(0), fat.bytes.data(), fat.bytes.size()); !s.ok()) return s;
        if (ImageVolume::quiet(st)) {
            k.serial = serial = ++v.loads;
            k.st = st;
            std::memcpy(k.boot, boot, BOOT_BYTES);
            k.g = g;
            k.fat = fat.bytes;
            k.readable = readable;
        }
        return {};
    }

    Status read(uint64_t at, void* to, uint64_t n) {
        if (at + n > readable) return beyond_the_end(false);
        for (uint64_t done = 0; done < n;) {
            ssize_t got = pread(v.fd, static_cast<uint8_t*>(to) + done, n - done, off_t(at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return host_failure(errno, false);
            if (got == 0) return beyond_the_end(false);  // the image shrank under us
            done += uint64_t(got);
        }
        return {};
    }

    Status write(uint64_t at, const void* from, uint64_t n) {
        if (v.write_protected) return protected_diskette();
        kill_point("image-write");
        v.forget();
        serial = 0;
        if (at + n > readable) return beyond_the_end(true);
        for (uint64_t done = 0; done < n;) {
            ssize_t put = pwrite(v.fd, static_cast<const uint8_t*>(from) + done, n - done, off_t(at + done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return host_failure(put < 0 ? errno : EIO, true);
            done += uint64_t(put);
        }
        return {};
    }

    // Every FAT the diskette has gets the entries changed since the last write.
    Status write_fat() {
        if (!fat.dirty()) return {};
        for (uint32_t copy = 0; copy < g.fats; ++copy) {
            Status s = write(g.fat_offset(copy) + fat.dirty_from, &fat.bytes[fat.dirty_from], fat.dirty_to - fat.dirty_from);
            if (!s.ok()) return s;
        }
        fat.dirty_from = SIZE_MAX, fat.dirty_to = 0;
        return {};
    }

    // The clusters of a chain. A chain that leads outside the data area, to a free or bad
    // cluster, or round in a loop gives its sound beginning and a data error.
    Status chain(uint16_t first, std::vector<uint16_t>& out) const {
        out.clear();
        if (first == 0) return {};
        uint32_t end = g.clusters() + 2;
        for (uint32_t c = first;;) {
            if (c < 2 || c >= end) return bad_chain();
            out.push_back(uint16_t(c));
            // Longer than the diskette has clusters: it runs round; its sound beginning ends
            // before the first cluster it comes back to.
            if (out.size() > end - 2) {
                std::vector<bool> seen(end);
                size_t i = 0;
                while (!seen[out[i]]) seen[out[i++]] = true;
                out.resize(i);
                return bad_chain();
            }
            uint16_t next = fat.get(c);
            if (next >= 0xFF8) return {};
            if (next == FREE || next == BAD) return bad_chain();
            c = next;
        }
    }

    uint32_t free_clusters() const {
        uint32_t n = 0;
        for (uint32_t c = 2, end = g.clusters() + 2; c < end; ++c) n += fat.get(c) == FREE;
        return n;
    }

    // n free clusters, lowest first, marked in the FAT as one chain from the end of `after` (0:
    // a chain of its own). The FAT in memory only: write_fat() puts it on the diskette.
    void allocate(uint32_t n, uint16_t after, std::vector<uint16_t>& out) {
        out.clear();
        for (uint32_t c = 2, end = g.clusters() + 2; c < end && out.size() < n; ++c)
            if (fat.get(c) == FREE) out.push_back(uint16_t(c));
        for (size_t i = 0; i < out.size(); ++i) fat.set(out[i], i + 1 < out.size() ? out[i + 1] : LAST);
        if (after && !out.empty()) fat.set(after, out[0]);
    }

    void release(const std::vector<uint16_t>& clusters, size_t from) {
        for (size_t i = from; i < clusters.size(); ++i) fat.set(clusters[i], FREE);
    }

    // n bytes at byte pos of the data a chain holds, one transfer for each run of adjacent
    // clusters. from == nullptr writes zeros.
    template <class Transfer>
    Status each_run(const std::vector<uint16_t>& clusters, uint64_t pos, uint64_t n, Transfer transfer) {
        uint32_t cb = g.cluster_bytes();
        for (uint64_t done = 0; done < n;) {
            uint64_t at = pos + done;
            size_t i = at / cb, j = i;
            uint64_t within = at % cb;
            while (j + 1 < clusters.size() && clusters[j + 1] == clusters[j] + 1 && (j + 1 - i) * cb - within < n - done) ++j;
            uint64_t run = std::min<uint64_t>(n - done, (j - i + 1) * cb - within);
            if (Status s = transfer(g.cluster_offset(clusters[i]) + within, done, run); !s.ok()) return s;
            done += run;
        }
        return {};
    }
    Status read_data(const std::vector<uint16_t>& clusters, uint64_t pos, uint8_t* to, uint64_t n) {
        return each_run(clusters, pos, n, [&](uint64_t at, uint64_t done, uint64_t run) { return read(at, to + done, run); });
    }
    Status write_data(const std::vector<uint16_t>& clusters, uint64_t pos, const uint8_t* from, uint64_t n) {
        std::vector<uint8_t> zeros;
        return each_run(clusters, pos, n, [&](uint64_t at, uint64_t done, uint64_t run) {
            if (from) return write(at, from + done, run);
            zeros.assign(run, 0);
            return write(at, zeros.data(), run);
        });
    }

    Status read_dir(uint16_t first, Dir& d) {
        if (serial) {
            auto known = v.kept.dirs.find(first);
            if (known != v.kept.dirs.end()) {
                d = known->second;
                return {};
            }
        }
        d = {};
        d.first = first;
        Status s;
        if (first == 0) {
            d.bytes.resize(g.root_bytes());
            s = read(g.root_offset(), d.bytes.data(), d.bytes.size());
        } else {
            s = chain(first, d.clusters);
            d.bytes.resize(d.clusters.size() * g.cluster_bytes());
            if (s.ok()) s = read_data(d.clusters, 0, d.bytes.data(), d.bytes.size());
        }
        if (s.ok() && serial) v.kept.dirs[first] = d;
        return s;
    }

    Status put_entry(Dir& d, size_t i) { return write(d.offset(g, i), d.entry(i), ENTRY); }

    // The directory a path names; PATH_NOT_FOUND when it is none.
    Status open_dir(const DosPath& path, Dir& out) {
        if (path.empty()) return read_dir(0, out);
        Place p;
        if (Status s = locate(path, p); !s.ok()) return s;
        if (!p.exists() || !is_dir(p.entry())) return refused(doserr::PATH_NOT_FOUND);
        if (entry_cluster(p.entry()) == 0) return bad_chain();
        return read_dir(entry_cluster(p.entry()), out);
    }

    // A path that is not the root: its directory, and its entry when there is one.
    Status locate(const DosPath& path, Place& p) {
        if (Status s = read_dir(0, p.parent); !s.ok()) return s;
        for (size_t k = 0;; ++k) {
            p.index = p.parent.find(stored_name(fcb_name(path[k])));
            if (k + 1 == path.size()) return {};
            if (!p.exists() || !is_dir(p.entry())) return refused(doserr::PATH_NOT_FOUND);
            uint16_t c = entry_cluster(p.entry());
            if (c == 0) return bad_chain();
            if (Status s = read_dir(c, p.parent); !s.ok()) return s;
        }
    }

    // Makes room for one more entry in d: a subdirectory without a free entry grows by a zeroed
    // cluster (written before the FAT links it, so that the directory is whole at every step).
    // A full root directory, or a full diskette, is DOS's refusal of a full directory.
    Status room_for_entry(Dir& d, size_t& index) {
        index = d.free_entry();
        if (index != NONE) return {};
        if (d.root() || free_clusters() == 0) return refused(doserr::ACCESS_DENIED);
        std::vector<uint16_t> added;
        allocate(1, d.clusters.back(), added);
        std::vector<uint16_t> one{added[0]};
        if (Status s = write_data(one, 0, nullptr, g.cluster_bytes()); !s.ok()) return s;
        if (Status s = write_fat(); !s.ok()) return s;
        index = d.count();
        d.clusters.push_back(added[0]);
        d.bytes.resize(d.bytes.size() + g.cluster_bytes(), 0);
        return {};
    }

    // Frees the long-name slots that name entry i, before the entry goes or gets another name:
    // left behind they would name nothing.
    Status drop_long_name(Dir& d, size_t i) {
        uint8_t sum = name_checksum(d.entry(i));
        for (size_t k = i; k-- > 0;) {
            uint8_t* e = d.entry(k);
            if (!long_name_slot(e) || !in_use(e) || e[13] != sum) break;
            e[0] = DELETED;
            if (Status s = put_entry(d, k); !s.ok()) return s;
        }
        return {};
    }

    // Takes entry i out of its directory, then frees its clusters: a kill between the two
    // leaves lost clusters, never an entry on free ones.
    Status delete_entry(Dir& d, size_t i) {
        std::vector<uint16_t> clusters;
        Status chained = chain(entry_cluster(d.entry(i)), clusters);  // a broken chain frees its sound part
        (void)chained;
        if (Status s = drop_long_name(d, i); !s.ok()) return s;
        d.entry(i)[0] = DELETED;
        if (Status s = put_entry(d, i); !s.ok()) return s;
        release(clusters, 0);
        return write_fat();
    }
};

// What an open file carries for a child that inherits it: a descriptor of a small memory file
// (its "ticket") that names the image, the place of the file's directory entry and its name, and
// whose file offset is DOS's file pointer, as a host file's descriptor carries it. The child
// opens the image itself and finds the file by its entry, checking that the entry still names it.
constexpr char TICKET_MAGIC[] = "ORVANPC-IMAGE-FILE 1";

struct Ticket {
    std::string image;
    uint64_t entry_at = 0;
    std::string stored11;
    OpenFor how = OpenFor::read;
};

int write_ticket(const Ticket& t) {
    int fd = memfd_create("orvanpc-image-file", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::string text = std::string(TICKET_MAGIC) + "\n" + t.image + "\n" + std::to_string(t.entry_at) + "\n" +
                       std::to_string(int(t.how)) + "\n";
    for (unsigned char c : t.stored11) {
        const char* hex = "0123456789ABCDEF";
        text += hex[c >> 4];
        text += hex[c & 15];
    }
    text += "\n";
    if (pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool read_ticket(int fd, Ticket& t) {
    char buf[8192];  // far more than a host path and three short lines
    ssize_t n = pread(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    std::vector<std::string> lines;
    std::string line;
    for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\n') {
            line += buf[i];
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    if (lines.size() != 5 || lines[0] != TICKET_MAGIC || lines[4].size() != 22) return false;
    t.image = lines[1];
    char* end = nullptr;
    t.entry_at = std::strtoull(lines[2].c_str(), &end, 10);
    if (*end || lines[2].empty() || lines[3].size() != 1 || lines[3][0] < '0' || lines[3][0] > '2') return false;
    t.how = OpenFor(lines[3][0] - '0');
    t.stored11.clear();
    for (size_t i = 0; i < 22; i += 2) {
        auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        t.stored11 += char(nibble(lines[4][i]) << 4 | nibble(lines[4][i + 1]));
    }
    return true;
}

class ImageFile : public File {
public:
    // ticket: the descriptor it was inherited by, or -1 to make one when a child needs it.
    ImageFile(std::shared_ptr<ImageVolume> v, Ticket t, int ticket) : v_(std::move(v)), t_(std::move(t)), ticket_(ticket) {}
    ~ImageFile() override {
        if (ticket_ >= 0) ::close(ticket_);
    }

    Status read(uint32_t pos, void* to, uint32_t n, uint32_t& done) override {
        done = 0;
        Disk d(*v_);
        uint8_t e[ENTRY];
        if (Status s = load(d, e); !s.ok()) return s;
        uint32_t size = entry_size(e);
        if (pos >= size || n == 0) return {};
        uint32_t want = std::min(n, size - pos);
        if (!d.serial || !chain_known_) {
            Status chained = d.chain(entry_cluster(e), chain_);
            chain_known_ = d.serial && chained.ok();
            if (uint64_t(chain_.size()) * d.g.cluster_bytes() < uint64_t(pos) + want) return chained.ok() ? bad_chain() : chained;
        }
        if (uint64_t(chain_.size()) * d.g.cluster_bytes() < uint64_t(pos) + want) return bad_chain();
        if (Status s = d.read_data(chain_, pos, static_cast<uint8_t*>(to), want); !s.ok()) return s;
        done = want;
        return {};
    }

    // Data first (the gap between the old end and pos is zeroed), then the FATs that give the
    // file its new clusters, then the entry with its size.
    Status write(uint32_t pos, const void* from, uint32_t n, uint32_t& done) override {
        done = 0;
        if (t_.how == OpenFor::read) return refused(doserr::ACCESS_DENIED);
        if (v_->write_protected) return protected_diskette();
        if (n == 0) return {};
        Disk d(*v_);
        uint8_t e[ENTRY];
        if (Status s = load(d, e); !s.ok()) return s;
        std::vector<uint16_t> clusters;
        if (Status s = d.chain(entry_cluster(e), clusters); !s.ok()) return s;
        uint64_t cb = d.g.cluster_bytes(), size = entry_size(e);
        uint64_t room = (clusters.size() + d.free_clusters()) * cb;  // the size this file may reach
        uint64_t end = std::min<uint64_t>(uint64_t(pos) + n, room);
        if (end <= pos) return {};  // a full diskette takes nothing more
        uint32_t fits = uint32_t(end - pos);
        grow(d, clusters, end);
        Status s;
        if (pos > size) s = d.write_data(clusters, size, nullptr, pos - size);
        if (s.ok()) s = d.write_data(clusters, pos, static_cast<const uint8_t*>(from), fits);
        if (s.ok()) s = d.write_fat();
        if (s.ok() && end > size) s = set_entry(d, e, uint32_t(end), clusters.empty() ? 0 : clusters[0]);
        if (s.ok()) done = fits;
        return s;
    }

    // Growing takes free clusters and zeroes them; a growth that does not fit leaves the file as
    // it was. Shrinking writes the entry first, then frees the clusters beyond the new end.
    Status truncate(uint32_t new_size) override {
        if (t_.how == OpenFor::read) return refused(doserr::ACCESS_DENIED);
        if (v_->write_protected) return protected_diskette();
        Disk d(*v_);
        uint8_t e[ENTRY];
        if (Status s = load(d, e); !s.ok()) return s;
        std::vector<uint16_t> clusters;
        if (Status s = d.chain(entry_cluster(e), clusters); !s.ok()) return s;
        uint64_t cb = d.g.cluster_bytes(), size = entry_size(e);
        if (new_size == size) return {};
        if (new_size > size) {
            if (new_size > (clusters.size() + d.free_clusters()) * cb) return refused(doserr::ACCESS_DENIED);
            grow(d, clusters, new_size);
            Status s = d.write_data(clusters, size, nullptr, new_size - size);
            if (s.ok()) s = d.write_fat();
            if (s.ok()) s = set_entry(d, e, new_size, clusters[0]);
            return s;
        }
        size_t keep = (new_size + cb - 1) / cb;
        if (Status s = set_entry(d, e, new_size, keep ? clusters[0] : 0); !s.ok()) return s;
        if (keep < clusters.size()) {
            if (keep) d.fat.set(clusters[keep - 1], LAST);
            d.release(clusters, keep);
        }
        return d.write_fat();
    }

    uint32_t size() override {
        Disk d(*v_);
        uint8_t e[ENTRY];
        return load(d, e).ok() ? entry_size(e) : 0;
    }

    Status get_time(uint16_t& time, uint16_t& date) override {
        Disk d(*v_);
        uint8_t e[ENTRY];
        if (Status s = load(d, e); !s.ok()) return s;
        time = entry_time(e);
        date = entry_date(e);
        return {};
    }

    Status set_time(uint16_t time, uint16_t date) override {
        if (v_->write_protected) return protected_diskette();
        Disk d(*v_);
        uint8_t e[ENTRY];
        if (Status s = load(d, e); !s.ok()) return s;
        put16(e + 22, time);
        put16(e + 24, date);
        return d.write(t_.entry_at, e, ENTRY);
    }

    // Made on the first need: most files are never handed to a child.
    int host_fd() const override {
        if (ticket_ < 0) ticket_ = write_ticket(t_);
        return ticket_;
    }

private:
    std::shared_ptr<ImageVolume> v_;
    Ticket t_;            // the image, the place of the file's entry and its name, the access
    mutable int ticket_;
    // The entry and the clusters as the image held them for the volume's kept load `known_`.
    uint64_t known_ = 0;
    uint8_t entry_[ENTRY] = {};
    std::vector<uint16_t> chain_;
    bool chain_known_ = false;

    // The image as it is now and the file's entry: an entry whose place names another file (it
    // was deleted or renamed meanwhile) leaves the handle with nothing to stand for.
    Status load(Disk& d, uint8_t* e) {
        if (Status s = d.load(); !s.ok()) return s;
        if (d.serial && d.serial == known_) {
            std::memcpy(e, entry_, ENTRY);
            return {};
        }
        chain_known_ = false;
        known_ = 0;
        if (Status s = d.read(t_.entry_at, e, ENTRY); !s.ok()) return s;
        if (std::memcmp(e, t_.stored11.data(), 11) != 0 || !listed(e) || is_dir(e)) return refused(doserr::INVALID_HANDLE);
        if (d.serial) {
            known_ = d.serial;
            std::memcpy(entry_, e, ENTRY);
        }
        return {};
    }

    // Gives the file the clusters it needs to hold `end` bytes, in the FAT in memory.
    static void grow(Disk& d, std::vector<uint16_t>& clusters, uint64_t end) {
        uint64_t cb = d.g.cluster_bytes();
        uint64_t need = (end + cb - 1) / cb;
        if (need <= clusters.size()) return;
        std::vector<uint16_t> added;
        d.allocate(uint32_t(need - clusters.size()), clusters.empty() ? 0 : clusters.back(), added);
        clusters.insert(clusters.end(), added.begin(), added.end());
    }

    Status set_entry(Disk& d, uint8_t* e, uint32_t size, uint16_t first) {
        put32(e + 28, size);
        put16(e + 26, first);
        return d.write(t_.entry_at, e, ENTRY);
    }
};

// A file of the image opened through its entry at index i of directory dir.
Status open_file(const std::shared_ptr<ImageVolume>& v, Disk& d, Dir& dir, size_t i, OpenFor how,
                 std::unique_ptr<File>& out) {
    Ticket t{v->path, dir.offset(d.g, i), std::string(reinterpret_cast<const char*>(dir.entry(i)), 11), how};
    out = std::make_unique<ImageFile>(v, std::move(t), -1);
    return {};
}

}  // namespace

FatImage::FatImage(const std::string& image) : volume_(std::make_shared<ImageVolume>(image)) {}

FatImage::~FatImage() = default;

Status FatImage::list(const DosPath& dir, std::vector<DirEntry>& out) {
    out.clear();
    Disk d(*volume_);
    Dir directory;
    if (Status s = d.load(); !s.ok()) return s;
    if (Status s = d.open_dir(dir, directory); !s.ok()) return s;
    for (size_t i = 0; i < directory.count(); ++i) {
        const uint8_t* e = directory.entry(i);
        if (e[0] == NEVER_USED) break;
        if (listed(e)) out.push_back(entry_of(e));
    }
    return {};
}

Status FatImage::stat(const DosPath& path, DirEntry& out) {
    Disk d(*volume_);
    if (Status s = d.load(); !s.ok()) return s;
    if (path.empty()) {
        out = {"", attr::DIRECTORY, 0, 0, 0};
        return {};
    }
    Place p;
    if (Status s = d.locate(path, p); !s.ok()) return s;
    if (!p.exists()) return refused(doserr::FILE_NOT_FOUND);
    out = entry_of(p.entry());
    return {};
}

// A protected diskette opens for writing, as in DOS; its writes then fail.
Status FatImage::open(const DosPath& path, OpenFor how, std::unique_ptr<File>& out) {
    Disk d(*volume_);
    if (Status s = d.load(); !s.ok()) return s;
    if (path.empty()) return refused(doserr::ACCESS_DENIED);
    Place p;
    if (Status s = d.locate(path, p); !s.ok()) return s;
    if (!p.exists()) return refused(doserr::FILE_NOT_FOUND);
    uint8_t a = entry_attr(p.entry());
    if ((a & attr::DIRECTORY) || (how != OpenFor::read && (a & attr::READ_ONLY))) return refused(doserr::ACCESS_DENIED);
    return open_file(volume_, d, p.parent, p.index, how, out);
}

// An existing file is emptied: its entry first, then its clusters freed.
Status FatImage::create(const DosPath& path, uint8_t attributes, std::unique_ptr<File>& out) {
    Disk d(*volume_);
    if (Status s = d.load(); !s.ok()) return s;
    if (path.empty()) return refused(doserr::ACCESS_DENIED);
    Place p;
    if (Status s = d.locate(path, p); !s.ok()) return s;
    if (p.exists() && (entry_attr(p.entry()) & (attr::DIRECTORY | attr::READ_ONLY))) return refused(doserr::ACCESS_DENIED);
    if (volume_->write_protected) return protected_diskette();
    uint16_t time, date;
    stamp_now(time, date);
    uint8_t a = attributes & KEPT_ATTRIBUTES;
    if (p.exists()) {
        std::vector<uint16_t> clusters;
        Status chained = d.chain(entry_cluster(p.entry()), clusters);  // a broken chain frees its sound part
        (void)chained;
        uint8_t* e = p.entry();
        e[11] = a;
        put16(e + 22, time);
        put16(e + 24, date);
        put16(e + 26, 0);
        put32(e + 28, 0);
        if (Status s = d.put_entry(p.parent, p.index); !s.ok()) return s;
        d.release(clusters, 0);
        if (Status s = d.write_fat(); !s.ok()) return s;
    } else {
        if (Status s = d.room_for_entry(p.parent, p.index); !s.ok()) return s;
        make_entry(p.entry(), stored_name(fcb_name(path.back())), a, time, date, 0, 0);
        if (Status s = d.put_entry(p.parent, p.index); !s.ok()) return s;
    }
    return open_file(volume_, d, p.parent, p.index, OpenFor::read_write, out);
}

Status FatImage::remove(const DosPath& path) {
    Disk d(*volume_);
    if (Status s = d.load(); !s.ok()) return s;
    if (path.empty()) return refused(doserr::FILE_NOT_FOUND);
    Place p;
    if (Status s = d.locate(path, p); !s.ok()) return s;
    if (!p.exists()) return refused(doserr::FILE_NOT_FOUND);
    if (entry_attr(p.entry()) & (attr::DIRECTORY | attr::READ_ONLY)) return refused(doserr::ACCESS_DENIED);
    if (volume_->write_protected) return protected_diskette();
    return d.delete_entry(p.parent, p.index);
}

// Within one directory the entry takes the new name. A file that moves to another directory gets
// its new entry only after the old one is gone: a kill between leaves lost clusters, never two
// entries that share them.
Status FatImage::rename(const DosPath& from, const DosPath& to) {
    Disk d(*volume_);
    if (Status s = d.load(); !s.ok()) return s;
    if (from.empty() || to.empty()) return refused(doserr::ACCESS_DENIED);
    Place a, b;
    if (Status s = d.locate(from, a); !s.ok()) return s;
    if (!a.exists()) return refused(doserr::FILE_NOT_FOUND);
    if (Status s = d.locate(to, b); !s.ok()) return s;
    if (b.exists()) return refused(doserr::ACCESS_DENIED);
    bool same_dir = a.parent.first == b.parent.first;
    if (is_dir(a.entry()) && !same_dir) return refused(doserr::ACCESS_DENIED);
    if (volume_->write_protected) return protected_diskette();
    std::string name = stored_name(fcb_name(to.back()));
    if (!same_dir) {
        if (Status s = d.room_for_entry(b.parent, b.index); !s.ok()) return s;
    }
    if (Status s = d.drop_long_name(a.parent, a.index); !s.ok()) return s;
    if (same_dir) {
        std::memcpy(a.entry(), name.data(), 11);
        return d.put_entry(a.parent, a.index);
    }
    std::memcpy(b.entry(), a.entry(), ENTRY);
    std::memcpy(b.entry(), name.data(), 11);
    a.entry()[0] = DELETED;
    if (Status s = d.put_entry(a.parent, a.index); !s.ok()) return s;
    return d.put_entry(b.parent, b.index);
}

// The new directory's cluster ("." and ".." in it) and the FAT come before its entry.
Status FatImage::make_dir(const DosPath& path) {
    Disk d(*volume_);
    if (Status s = d.load(); !s.ok()) return s;
    if (path.empty()) return refused(doserr::ACCESS_DENIED);
    Place p;
    if (Status s = d.locate(path, p); !s.ok()) return s;
    if (p.exists()) return refused(doserr::ACCESS_DENIED);
    if (volume_->write_protected) return protected_diskette();
    bool has_room = p.parent.free_entry() != NONE;
    if ((!has_room && p.parent.root()) || d.free_clusters() < (has_room ? 1u : 2u)) return refused(doserr::ACCESS_DENIED);
    if (Status s = d.room_for_entry(p.parent, p.index); !s.ok()) return s;
    uint16_t time, date;
    stamp_now(time, date);
    std::vector<uint16_t> cluster;
    d.allocate(1, 0, cluster);
    std::vector<uint8_t> content(d.g.cluster_bytes(), 0);
    make_entry(content.data(), ".", attr::DIRECTORY, time, date, cluster[0], 0);
    make_entry(content.data() + ENTRY, "..", attr::DIRECTORY, time, date, p.parent.first, 0);
    if (Status s = d.write_data(cluster, 0, content.data(), content.size()); !s.ok()) return s;
    if (Status s = d.write_fat(); !s.ok()) return s;
    make_entry(p.entry(), stored_name(fcb_name(path.back())), attr::DIRECTORY, time, date, cluster[0], 0);
    return d.put_entry(p.parent, p.index);
}

Status FatImage::remove_dir(const DosPath& path) {
    Disk d(*volume_);
    if (Status s = d.load(); !s.ok()) return s;
    if (path.empty()) return refused(doserr::ACCESS_DENIED);
    Place p;
    if (Status s = d.locate(path, p); !s.ok()) return s;
    if (!p.exists() || !is_dir(p.entry())) return refused(doserr::PATH_NOT_FOUND);
    if (volume_->write_protected) return protected_diskette();
    Dir inside;
    if (Status s = d.read_dir(entry_cluster(p.entry()), inside); !s.ok()) return s;
    for (size_t i = 0; i < inside.count(); ++i) {
        const uint8_t* e = inside.entry(i);
        if (e[0] == NEVER_USED) break;
        if (in_use(e) && !long_name_slot(e) && e[0] != '.') return refused(doserr::ACCESS_DENIED);
    }
    return d.delete_entry(p.parent, p.index);
}

Status FatImage::set_attributes(const DosPath& path, uint8_t attributes) {
    Disk d(*volume_);
    if (Status s = d.load(); !s.ok()) return s;
    if (path.empty()) return refused(doserr::ACCESS_DENIED);
    Place p;
    if (Status s = d.locate(path, p); !s.ok()) return s;
    if (!p.exists()) return refused(doserr::FILE_NOT_FOUND);
    if (volume_->write_protected) return protected_diskette();
    p.entry()[11] = uint8_t((attributes & KEPT_ATTRIBUTES) | (entry_attr(p.entry()) & attr::DIRECTORY));
    return d.put_entry(p.parent, p.index);
}

Status FatImage::space(SpaceInfo& out) {
    Disk d(*volume_);
    if (Status s = d.load(); !s.ok()) return s;
    out.bytes_per_sector = uint16_t(d.g.sector);
    out.sectors_per_cluster = uint16_t(d.g.per_cluster);
    out.total_clusters = uint16_t(d.g.clusters());
    out.free_clusters = uint16_t(d.free_clusters());
    return {};
}

// The label entry of the root directory, else the label field of the boot sector.
Status FatImage::label(std::string& out) {
    out.clear();
    Disk d(*volume_);
    Dir root;
    if (Status s = d.load(); !s.ok()) return s;
    if (Status s = d.read_dir(0, root); !s.ok()) return s;
    for (size_t i = 0; i < root.count(); ++i) {
        const uint8_t* e = root.entry(i);
        if (e[0] == NEVER_USED) break;
        if (in_use(e) && !long_name_slot(e) && (entry_attr(e) & attr::VOLUME)) {
            out = shown_name(e, true);
            return {};
        }
    }
    out = boot_label(d.boot);
    return {};
}

Status FatImage::set_label(const std::string& label) {
    Disk d(*volume_);
    Dir root;
    if (Status s = d.load(); !s.ok()) return s;
    if (volume_->write_protected) return protected_diskette();
    if (Status s = d.read_dir(0, root); !s.ok()) return s;
    size_t at = NONE;
    for (size_t i = 0; i < root.count() && root.entry(i)[0] != NEVER_USED && at == NONE; ++i) {
        const uint8_t* e = root.entry(i);
        if (in_use(e) && !long_name_slot(e) && (entry_attr(e) & attr::VOLUME)) at = i;
    }
    if (label.empty() && at != NONE) {
        root.entry(at)[0] = DELETED;
    } else if (!label.empty()) {
        if (at == NONE) {
            if (Status s = d.room_for_entry(root, at); !s.ok()) return s;
            uint16_t time, date;
            stamp_now(time, date);
            make_entry(root.entry(at), "", attr::VOLUME, time, date, 0, 0);
        }
        std::memcpy(root.entry(at), (label + std::string(11, ' ')).data(), 11);
    }
    if (at != NONE) {
        if (Status s = d.put_entry(root, at); !s.ok()) return s;
    }
    set_boot_label(d.boot, label);
    return d.write(0, d.boot, BOOT_BYTES);
}

Status FatImage::set_entry_time(const DosPath& path, uint16_t time, uint16_t date) {
    Disk d(*volume_);
    if (Status s = d.load(); !s.ok()) return s;
    if (path.empty()) return refused(doserr::ACCESS_DENIED);
    Place p;
    if (Status s = d.locate(path, p); !s.ok()) return s;
    if (!p.exists()) return refused(doserr::FILE_NOT_FOUND);
    if (volume_->write_protected) return protected_diskette();
    put16(p.entry() + 22, time);
    put16(p.entry() + 24, date);
    if (Status s = d.put_entry(p.parent, p.index); !s.ok()) return s;
    if (!is_dir(p.entry())) return {};
    // A directory's "." and ".." carry the time it was made, as its entry does.
    Dir inside;
    if (Status s = d.read_dir(entry_cluster(p.entry()), inside); !s.ok()) return s;
    for (size_t i = 0; i < 2 && i < inside.count(); ++i) {
        if (inside.entry(i)[0] != '.') continue;
        put16(inside.entry(i) + 22, time);
        put16(inside.entry(i) + 24, date);
        if (Status s = d.put_entry(inside, i); !s.ok()) return s;
    }
    return {};
}

// A child's inherited file: its ticket names the image, which may be another than the one in the
// drive now (the diskette was changed while the parent had it open); the file stays on its own.
std::unique_ptr<File> FatImage::adopt(int host_fd) {
    Ticket t;
    struct stat st;
    if (host_fd < 0 || fstat(host_fd, &st) != 0 || !S_ISREG(st.st_mode) || !read_ticket(host_fd, t)) return nullptr;
    fcntl(host_fd, F_SETFD, FD_CLOEXEC);  // this program's own children get it again only as a DOS handle
    std::shared_ptr<ImageVolume> v = t.image == volume_->path ? volume_ : std::make_shared<ImageVolume>(t.image);
    return std::make_unique<ImageFile>(v, std::move(t), host_fd);
}

std::string fat_image_problem(const std::string& image) {
    int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
    uint8_t boot[BOOT_BYTES];
    ssize_t got = pread(fd, boot, sizeof boot, 0);
    ::close(fd);
    if (got < ssize_t(sizeof boot)) return "holds " + std::to_string(got < 0 ? 0 : got) + " bytes, not even a boot sector";
    Geometry g;
    std::string why = read_boot(boot, g);
    return why.empty() ? "" : "is no FAT12 diskette: " + why;
}

}  // namespace pc
