// The directories of a FAT12 image as one operation reads them: the root's fixed sectors or a
// subdirectory's clusters, their 32-byte entries, and where a DOS path leads among them. Disk's
// directory operations (image_dirs.cpp) find, add, rename and delete entries in them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/drives/drive.h"
#include "pc/drives/fat12.h"

namespace pc::image {

using namespace fat12;  // the image's internals speak FAT12 throughout

constexpr size_t NONE = SIZE_MAX;

inline bool in_use(const uint8_t* e) { return e[0] != NEVER_USED && e[0] != DELETED; }
// An entry DOS sees as a file or directory: in use, no long-name slot, no label, no "." or "..".
inline bool listed(const uint8_t* e) { return in_use(e) && !long_name_slot(e) && !(entry_attr(e) & attr::VOLUME) && e[0] != '.'; }
inline bool is_dir(const uint8_t* e) { return entry_attr(e) & attr::DIRECTORY; }
DirEntry entry_of(const uint8_t* e);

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

}  // namespace pc::image
