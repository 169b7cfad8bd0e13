#include "orvanpc/fat12_image.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace orvanpc {

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t ENTRY = 32;
constexpr uint8_t ARCHIVE = 0x20, DIRECTORY = 0x10, VOLUME_LABEL = 0x08;
constexpr uint16_t END_OF_CHAIN = 0xFFF;

constexpr DisketteFormat FORMATS[] = {
    {"360K", 720, 2, 112, 2, 0xFD, 9},
    {"720K", 1440, 2, 112, 3, 0xF9, 9},
    {"1.2M", 2400, 1, 224, 7, 0xF9, 15},
    {"1.44M", 2880, 1, 224, 9, 0xF0, 18},
};

void put16(std::string& b, size_t at, uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void put32(std::string& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// "GLPOST.EXE" as the 11 characters of a directory entry, "GLPOST  EXE".
std::string short_name(const std::string& name) {
    if (name == "." || name == "..") return name + std::string(11 - name.size(), ' ');
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    base.resize(8, ' ');
    ext.resize(3, ' ');
    return base + ext;
}

void put_entry(std::string& b, size_t at, const std::string& name11, uint8_t attributes, const ImageStamp& s,
               uint16_t cluster, uint32_t size) {
    std::memcpy(b.data() + at, name11.data(), 11);
    b[at + 11] = char(attributes);
    put16(b, at + 22, s.time);
    put16(b, at + 24, s.date);
    put16(b, at + 26, cluster);
    put32(b, at + 28, size);
}

// One entry of a directory: a file, or a directory below the root.
struct Entry {
    std::string name;
    const ImageFile* file = nullptr;    // nullptr for a directory
    std::vector<const ImageFile*> below;  // a directory's files
    std::vector<std::string> names;       // their names there
    uint16_t cluster = 0;
    uint32_t clusters = 0;
};

}  // namespace

const DisketteFormat* diskette_format(const std::string& type) {
    for (const DisketteFormat& f : FORMATS)
        if (type == f.type) return &f;
    return nullptr;
}

void fat12_image(const DisketteFormat& f, const std::string& label, const ImageStamp& stamp,
                 const std::vector<ImageFile>& files, std::string& image) {
    const uint32_t cluster_bytes = f.cluster_bytes();
    auto clusters_of = [&](uint64_t bytes) { return uint32_t((bytes + cluster_bytes - 1) / cluster_bytes); };

    // The root's entries in the order their first file comes.
    std::vector<Entry> root;
    std::map<std::string, size_t> dirs;
    for (const ImageFile& file : files) {
        size_t slash = file.path.find('\\');
        if (slash == std::string::npos) {
            root.push_back({file.path, &file});
            continue;
        }
        std::string dir = file.path.substr(0, slash);
        auto [it, fresh] = dirs.emplace(dir, root.size());
        if (fresh) root.push_back({dir});
        root[it->second].below.push_back(&file);
        root[it->second].names.push_back(file.path.substr(slash + 1));
    }
    if (root.size() + (label.empty() ? 0 : 1) > f.root_entries)
        throw std::length_error(std::string("more entries than the root directory of a ") + f.type + " diskette holds");

    // Clusters: the directories first, then the files in their order, the damaged ones last.
    uint32_t next = 2;
    const uint32_t end = 2 + f.data_clusters();
    auto allocate = [&](uint32_t n) {
        if (next + n > end) throw std::length_error(std::string("more than a ") + f.type + " diskette holds");
        uint32_t first = n ? next : 0;
        next += n;
        return uint16_t(first);
    };
    for (Entry& e : root)
        if (!e.file) e.clusters = clusters_of(uint64_t(e.below.size() + 2) * ENTRY), e.cluster = allocate(e.clusters);
    std::map<const ImageFile*, uint16_t> first_cluster;
    for (bool damaged : {false, true})
        for (const ImageFile& file : files)
            if (file.damaged == damaged) first_cluster[&file] = allocate(clusters_of(file.size));

    image.assign(size_t(f.sectors) * SECTOR, '\0');
    // The boot sector, with the extended parameter block.
    const unsigned char jump[] = {0xEB, 0x3C, 0x90};
    std::memcpy(image.data(), jump, 3);
    std::memcpy(image.data() + 3, "ORVANPC ", 8);
    put16(image, 11, SECTOR);
    image[13] = char(f.sectors_per_cluster);
    put16(image, 14, 1);  // reserved sectors: the boot sector
    image[16] = 2;        // FATs
    put16(image, 17, f.root_entries);
    put16(image, 19, f.sectors);
    image[21] = char(f.media);
    put16(image, 22, f.fat_sectors);
    put16(image, 24, f.sectors_per_track);
    put16(image, 26, 2);  // sides
    image[38] = 0x29;     // the extended block follows
    put32(image, 39, stamp.serial);
    std::string volume = label.empty() ? "NO NAME" : label;
    volume.resize(11, ' ');
    std::memcpy(image.data() + 43, volume.data(), 11);
    std::memcpy(image.data() + 54, "FAT12   ", 8);
    const unsigned char halt[] = {0xFA, 0xF4, 0xEB, 0xFD};  // no system: cli, then hlt for ever
    std::memcpy(image.data() + 62, halt, sizeof halt);
    image[510] = char(0x55);
    image[511] = char(0xAA);

    // The FAT: each chain runs through consecutive clusters.
    std::string fat(size_t(f.fat_sectors) * SECTOR, '\0');
    auto set = [&](uint32_t n, uint16_t v) {
        size_t at = n * 3 / 2;
        if (n % 2 == 0) {
            fat[at] = char(v & 0xFF);
            fat[at + 1] = char((fat[at + 1] & 0xF0) | ((v >> 8) & 0x0F));
        } else {
            fat[at] = char((fat[at] & 0x0F) | ((v << 4) & 0xF0));
            fat[at + 1] = char((v >> 4) & 0xFF);
        }
    };
    set(0, uint16_t(0xF00 | f.media));
    set(1, END_OF_CHAIN);
    auto chain = [&](uint16_t first, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) set(first + i, i + 1 == n ? END_OF_CHAIN : uint16_t(first + i + 1));
    };
    auto data_at = [&](uint16_t cluster) {
        return (size_t(f.first_data_sector()) + size_t(cluster - 2) * f.sectors_per_cluster) * SECTOR;
    };

    // The root directory, and each directory below it with its files.
    size_t root_at = (1 + 2 * size_t(f.fat_sectors)) * SECTOR, slot = root_at;
    if (!label.empty()) put_entry(image, slot, volume, VOLUME_LABEL, stamp, 0, 0), slot += ENTRY;
    auto put_file = [&](size_t at, const std::string& name, const ImageFile& file) {
        uint16_t first = first_cluster[&file];
        put_entry(image, at, short_name(name), ARCHIVE, stamp, first, uint32_t(file.size));
        if (!first) return;
        chain(first, clusters_of(file.size));
        file.fill(image.data() + data_at(first));
    };
    for (const Entry& e : root) {
        if (e.file) {
            put_file(slot, e.name, *e.file);
        } else {
            put_entry(image, slot, short_name(e.name), DIRECTORY, stamp, e.cluster, 0);
            chain(e.cluster, e.clusters);
            size_t at = data_at(e.cluster);
            put_entry(image, at, short_name("."), DIRECTORY, stamp, e.cluster, 0);
            put_entry(image, at + ENTRY, short_name(".."), DIRECTORY, stamp, 0, 0);
            for (size_t i = 0; i < e.below.size(); ++i) put_file(at + (i + 2) * ENTRY, e.names[i], *e.below[i]);
        }
        slot += ENTRY;
    }
    std::memcpy(image.data() + SECTOR, fat.data(), fat.size());
    std::memcpy(image.data() + SECTOR + fat.size(), fat.data(), fat.size());

    for (const ImageFile& file : files)
        if (file.damaged && first_cluster[&file]) {
            image.resize(data_at(first_cluster[&file]));
            return;
        }
}

}  // namespace orvanpc
