// The directories of a FAT12 image: read (and kept with the image's load), walked along a path,
// and their entries written one at a time in an order that a kill between two writes leaves sound.
#include "pc/drives/image_dirs.h"

#include "pc/dos/paths.h"
#include "pc/drives/image_disk.h"

namespace pc::image {

DirEntry entry_of(const uint8_t* e) {
    DirEntry d;
    d.name = shown_name(e);
    d.attr = entry_attr(e);
    d.time = entry_time(e);
    d.date = entry_date(e);
    d.size = is_dir(e) ? 0 : entry_size(e);
    return d;
}

Status Disk::read_dir(uint16_t first, Dir& d) {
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

Status Disk::put_entry(Dir& d, size_t i) { return write(d.offset(g, i), d.entry(i), ENTRY); }

// The directory a path names; PATH_NOT_FOUND when it is none.
Status Disk::open_dir(const DosPath& path, Dir& out) {
    if (path.empty()) return read_dir(0, out);
    Place p;
    if (Status s = locate(path, p); !s.ok()) return s;
    if (!p.exists() || !is_dir(p.entry())) return refused(doserr::PATH_NOT_FOUND);
    if (entry_cluster(p.entry()) == 0) return bad_chain();
    return read_dir(entry_cluster(p.entry()), out);
}

// A path that is not the root: its directory, and its entry when there is one.
Status Disk::load_and_locate(const DosPath& path, Place& p, uint8_t root_refusal) {
    if (Status s = load(); !s.ok()) return s;
    if (path.empty()) return refused(root_refusal);
    return locate(path, p);
}

Status Disk::locate(const DosPath& path, Place& p) {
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
Status Disk::room_for_entry(Dir& d, size_t& index) {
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
Status Disk::drop_long_name(Dir& d, size_t i) {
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
Status Disk::delete_entry(Dir& d, size_t i) {
    std::vector<uint16_t> clusters;
    Status chained = chain(entry_cluster(d.entry(i)), clusters);  // a broken chain frees its sound part
    (void)chained;
    if (Status s = drop_long_name(d, i); !s.ok()) return s;
    d.entry(i)[0] = DELETED;
    if (Status s = put_entry(d, i); !s.ok()) return s;
    release(clusters, 0);
    return write_fat();
}

}  // namespace pc::image
