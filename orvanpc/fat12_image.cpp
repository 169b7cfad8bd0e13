/*
 * Builds the image in passes over one buffer: the files are grouped into root entries, clusters
 * are handed out by a running counter, and only then are entries, FAT chains and contents written
 * over a freshly formatted system area. Since all clusters are known before anything is written,
 * an image that does not fit throws before the caller's vector is touched. The FAT is filled in as
 * a single working copy and stored into each copy on the disk near the end, before any cut for a
 * damaged file.
 */
#include "orvanpc/fat12_image.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include "pc/config.h"
#include "pc/drives/fat12.h"

namespace orvanpc {

namespace {

namespace fat12 = pc::fat12;

constexpr uint8_t ARCHIVE = 0x20, DIRECTORY = 0x10;

// "GLPOST.EXE" as the 11 name bytes of an entry, "GLPOST  EXE".
std::string entry_name(const std::string& name) {
    if (name == "." || name == "..") return name;
    size_t dot = name.find('.');
    // Without a dot the whole name is the base. The resize pads or cuts it to 8, so that the
    // extension starts at the ninth byte.
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    base.resize(8, ' ');
    return fat12::stored_name(base + ext);
}

// An entry of the root: a file, or a directory with its files.
struct RootEntry {
    std::string name;
    const ImageFile* file = nullptr;      // nullptr for a directory
    std::vector<const ImageFile*> below;  // a directory's files ...
    std::vector<std::string> names;       // ... and their names there
    uint16_t cluster = 0;
    uint32_t clusters = 0;
};

}  // namespace

void fat12_image(uint8_t type, const std::string& label, uint16_t time, uint16_t date, const std::vector<ImageFile>& files,
                 std::vector<uint8_t>& image) {
    const fat12::Geometry g = fat12::standard_geometry(type);
    const std::string shown = pc::diskette_type(type).name;
    // Rounds up: with clusters of 1024 bytes, 1025 bytes take 2 and an empty file takes 0.
    auto clusters_of = [&](uint64_t bytes) { return uint32_t((bytes + g.cluster_bytes() - 1) / g.cluster_bytes()); };

    std::vector<RootEntry> root;
    // Holds places in root rather than pointers, as root may move its entries when it grows.
    std::map<std::string, size_t> dirs;
    for (const ImageFile& file : files) {
        size_t slash = file.path.find('\\');
        if (slash == std::string::npos) {
            root.push_back({file.path, &file});
            continue;
        }
        auto [it, fresh] = dirs.emplace(file.path.substr(0, slash), root.size());
        if (fresh) root.push_back({it->first});
        root[it->second].below.push_back(&file);
        root[it->second].names.push_back(file.path.substr(slash + 1));
    }
    // The label takes an entry of the root too.
    if (root.size() + (label.empty() ? 0 : 1) > g.root_entries)
        throw std::length_error("more entries than the root directory of a " + shown + " diskette holds");

    // The clusters: the directories first, then the files in their order, the damaged ones last.
    uint32_t next = 2;
    // Cluster numbers start at 2 in a FAT, so the last one is g.clusters() + 1. A request for none
    // gives 0, which marks an empty file.
    auto allocate = [&](uint32_t n) {
        if (next + n > g.clusters() + 2) throw std::length_error("more than a " + shown + " diskette holds");
        uint16_t first = n ? uint16_t(next) : 0;
        next += n;
        return first;
    };
    // The two extra entries are "." and "..": three files need five entries.
    for (RootEntry& e : root)
        if (!e.file) e.clusters = clusters_of((e.below.size() + 2) * fat12::ENTRY), e.cluster = allocate(e.clusters);
    std::map<const ImageFile*, uint16_t> first_cluster;
    for (bool damaged : {false, true})
        for (const ImageFile& file : files)
            if (file.damaged == damaged) first_cluster[&file] = allocate(clusters_of(file.size));

    // A formatted diskette: its boot sector, FATs and root (with the label) are all that is not 0.
    std::vector<uint8_t> blank = fat12::formatted(type, label, time, date);
    // Assigning only the system area first drops what a reused vector held, so the resize fills
    // every data cluster with 0.
    image.assign(blank.begin(), blank.begin() + long(g.cluster_offset(2)));
    image.resize(g.bytes(), 0);
    fat12::Fat fat;
    fat.bytes.assign(image.begin() + long(g.fat_offset(0)), image.begin() + long(g.fat_offset(0) + g.fat_bytes()));
    // Three clusters from 5 link 5 to 6 and 6 to 7, and mark 7 as the last; none leaves the FAT
    // alone.
    auto chain = [&](uint16_t first, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) fat.set(first + i, i + 1 == n ? fat12::LAST : uint16_t(first + i + 1));
    };
    auto put_file = [&](uint8_t* entry, const std::string& name, const ImageFile& file) {
        uint16_t first = first_cluster[&file];
        fat12::make_entry(entry, entry_name(name), ARCHIVE, time, date, first, uint32_t(file.size));
        // An empty file has its entry only: no chain, and fill is not called.
        if (!first) return;
        chain(first, clusters_of(file.size));
        file.fill(image.data() + g.cluster_offset(first));
    };
    uint8_t* slot = image.data() + g.root_offset() + (label.empty() ? 0 : fat12::ENTRY);
    for (const RootEntry& e : root) {
        if (e.file) {
            put_file(slot, e.name, *e.file);
        } else {
            fat12::make_entry(slot, entry_name(e.name), DIRECTORY, time, date, e.cluster, 0);
            chain(e.cluster, e.clusters);
            uint8_t* at = image.data() + g.cluster_offset(e.cluster);
            fat12::make_entry(at, entry_name("."), DIRECTORY, time, date, e.cluster, 0);
            // Cluster 0 in ".." stands for the root, which has no cluster number.
            fat12::make_entry(at + fat12::ENTRY, entry_name(".."), DIRECTORY, time, date, 0, 0);
            for (size_t i = 0; i < e.below.size(); ++i) put_file(at + (i + 2) * fat12::ENTRY, e.names[i], *e.below[i]);
        }
        slot += fat12::ENTRY;
    }
    for (uint32_t copy = 0; copy < g.fats; ++copy)
        std::memcpy(image.data() + g.fat_offset(copy), fat.bytes.data(), fat.bytes.size());

    // Damaged files took the highest clusters in this same order, so cutting at the first that has
    // any loses the others too, while their entries and chains remain. Empty ones are passed over,
    // having no place to cut at.
    for (const ImageFile& file : files)
        if (file.damaged && first_cluster[&file]) {
            image.resize(g.cluster_offset(first_cluster[&file]));
            return;
        }
}

}  // namespace orvanpc
