// A FAT12 diskette image written whole from the files a diskette is to hold, on a diskette that
// pc/drives/fat12.h formats: the set maker lays its diskettes out itself, so that each file's
// clusters lie where it wants them (a damaged file's last, so that a cut-short image loses it).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvanpc {

// A file of an image: "QPPLUS.ID" in the root or "PGMS\GLPOST.EXE" in a directory below it.
struct ImageFile {
    std::string path;
    uint64_t size = 0;
    std::function<void(uint8_t* out)> fill;  // puts the file's size bytes at out
    bool damaged = false;                    // the image ends before this file's first sector
};

// Makes image the image of a diskette of the PC's type `type` (0 360K ... 3 1.44M, as
// pc::diskette_type_index gives them) holding these files, in the root or one directory below
// it, each directory entered in the root where its first file comes. Every entry gets the DOS
// time and date. The directories take the first clusters, then the files in their order, the
// damaged ones last: the image is cut short at the first of them, as a copy of a diskette that
// broke off there. Throws std::length_error when the files do not fit. (The same vector handed in
// again for the next image takes no new memory.)
void fat12_image(uint8_t type, const std::string& label, uint16_t time, uint16_t date, const std::vector<ImageFile>& files,
                 std::vector<uint8_t>& image);

}  // namespace orvanpc
