// FAT12 diskette images as FORMAT lays out the four standard diskettes: a boot sector, two
// FATs, the root directory and the clusters, written whole from the files a diskette holds.
#pragma once
#include <cstdint>
#include <string>
#include <functional>
#include <vector>

namespace orvanpc {

struct DisketteFormat {
    const char* type;             // "360K", "720K", "1.2M", "1.44M"
    uint16_t sectors;             // on the whole diskette, of 512 bytes
    uint8_t sectors_per_cluster;
    uint16_t root_entries;
    uint8_t fat_sectors;          // of each of the two FATs
    uint8_t media;                // the media byte of the boot sector and of the FAT
    uint8_t sectors_per_track;    // on each of the two sides

    uint32_t cluster_bytes() const { return uint32_t(sectors_per_cluster) * 512; }
    uint32_t first_data_sector() const { return 1 + 2u * fat_sectors + root_entries * 32u / 512; }
    // The clusters files and directories below the root can take: the capacity DOS reports.
    uint32_t data_clusters() const { return (sectors - first_data_sector()) / sectors_per_cluster; }
};

// The format of a diskette type ("1.2M"), nullptr for another name.
const DisketteFormat* diskette_format(const std::string& type);

// A file of an image: "QPPLUS.ID" in the root or "PGMS\GLPOST.EXE" in a directory below it.
struct ImageFile {
    std::string path;
    uint64_t size = 0;
    std::function<void(char* out)> fill;  // puts the file's size bytes at out
    bool damaged = false;                 // the image ends before this file's first sector
};

// The DOS time and date words every entry gets, and the volume serial number.
struct ImageStamp {
    uint16_t time = 0, date = 0;
    uint32_t serial = 0;
};

// Makes image the image of a diskette holding these files (in the root or one directory level
// below it, each directory entered where its first file comes) under this label. The files'
// clusters follow the directories' in the order given, the damaged ones last: the image is cut
// short at the first of them, as a copy of a diskette that broke off there. Throws
// std::length_error when the files do not fit. (The caller may hand the same string in again
// for the next image, which then takes no new memory.)
void fat12_image(const DisketteFormat& format, const std::string& label, const ImageStamp& stamp,
                 const std::vector<ImageFile>& files, std::string& image);

}  // namespace orvanpc
