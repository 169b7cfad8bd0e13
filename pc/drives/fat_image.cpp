// The FAT12 image drive: DOS's directories, files, attributes, times, label and free space in a
// diskette image, looked at afresh by every operation and written through at once. The image and
// one operation's view of it are in image_disk, its chains in image_chains, its directories in
// image_dirs, its open files in image_file and what a child inherits of them in image_ticket.
#include "pc/drives/fat_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/dos/paths.h"
#include "pc/dos_time.h"
#include "pc/drives/image_dirs.h"
#include "pc/drives/image_disk.h"
#include "pc/drives/image_file.h"

namespace pc {

using namespace fat12;
using namespace image;

namespace {

constexpr uint8_t KEPT_ATTRIBUTES = attr::READ_ONLY | attr::HIDDEN | attr::SYSTEM | attr::ARCHIVE;

void stamp_now(uint16_t& time, uint16_t& date) { dos_time_of(int64_t(std::time(nullptr)), time, date); }

// A file of the image opened through its entry at index i of directory dir.
Status open_file(const std::shared_ptr<ImageVolume>& v, Disk& d, Dir& dir, size_t i, OpenFor how,
                 std::unique_ptr<File>& out) {
    Ticket t{v->path, dir.offset(d.g, i), std::string(reinterpret_cast<const char*>(dir.entry(i)), 11), how};
    out = image_file(v, std::move(t), -1);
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
    Place p;
    if (Status s = d.load_and_locate(path, p, doserr::ACCESS_DENIED); !s.ok()) return s;
    if (!p.exists()) return refused(doserr::FILE_NOT_FOUND);
    uint8_t a = entry_attr(p.entry());
    if ((a & attr::DIRECTORY) || (how != OpenFor::read && (a & attr::READ_ONLY))) return refused(doserr::ACCESS_DENIED);
    return open_file(volume_, d, p.parent, p.index, how, out);
}

// An existing file is emptied: its entry first, then its clusters freed.
Status FatImage::create(const DosPath& path, uint8_t attributes, std::unique_ptr<File>& out) {
    Disk d(*volume_);
    Place p;
    if (Status s = d.load_and_locate(path, p, doserr::ACCESS_DENIED); !s.ok()) return s;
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
    Place p;
    if (Status s = d.load_and_locate(path, p, doserr::FILE_NOT_FOUND); !s.ok()) return s;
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
    Place p;
    if (Status s = d.load_and_locate(path, p, doserr::ACCESS_DENIED); !s.ok()) return s;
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
    Place p;
    if (Status s = d.load_and_locate(path, p, doserr::ACCESS_DENIED); !s.ok()) return s;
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
    Place p;
    if (Status s = d.load_and_locate(path, p, doserr::ACCESS_DENIED); !s.ok()) return s;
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
    Place p;
    if (Status s = d.load_and_locate(path, p, doserr::ACCESS_DENIED); !s.ok()) return s;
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
    return image_file(v, std::move(t), host_fd);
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
