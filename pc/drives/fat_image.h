// A diskette image: a file holding every sector of a FAT12 diskette, as `dd` makes it of a real
// one (.img, .ima). DOS reads and writes its directories, files, attributes, times and label.
//
// Several processes of a machine may have the same image open (a parent keeps its files while a
// child runs), and `orvanpc insert` may change the diskette between two DOS calls. So what one
// operation read of the image (boot sector, FAT, directories) serves the next ones only while the
// image file is as it was (its size, modification and change times, looked at by every
// operation); otherwise they read it again. Every change is written to the image at once, in an
// order that leaves at most lost clusters when the process is killed between two writes: new
// data, then the FATs, then the directory entry; a deletion writes the entry first and frees the
// clusters after.
//
// What an image gives as device errors: write protect for an image the host does not let us
// write; sector not found for a sector beyond the end of an image shorter than its boot sector
// says (a copy that broke off); unknown media for a file that is no sound FAT12 diskette.
#pragma once
#include <memory>
#include <string>

#include "pc/drives/drive.h"

namespace pc {

namespace image {
struct ImageVolume;  // the image file, open, shared with the open files (image_disk.h)
}

class FatImage : public Drive {
public:
    explicit FatImage(const std::string& image);
    ~FatImage() override;

    Status list(const DosPath& dir, std::vector<DirEntry>& out) override;
    Status stat(const DosPath& path, DirEntry& out) override;
    Status open(const DosPath& path, OpenFor how, std::unique_ptr<File>& out) override;
    Status create(const DosPath& path, uint8_t attributes, std::unique_ptr<File>& out) override;
    Status remove(const DosPath& path) override;
    Status rename(const DosPath& from, const DosPath& to) override;
    Status make_dir(const DosPath& path) override;
    Status remove_dir(const DosPath& path) override;
    Status set_attributes(const DosPath& path, uint8_t attributes) override;
    Status space(SpaceInfo& out) override;
    Status label(std::string& out) override;
    std::unique_ptr<File> adopt(int host_fd) override;

    // Beyond DOS's handle services, for `orvanpc diskette`: the volume label ("" removes it) and
    // the date and time of any entry (a directory's "." and ".." with it).
    Status set_label(const std::string& label);
    Status set_entry_time(const DosPath& path, uint16_t time, uint16_t date);

private:
    std::shared_ptr<image::ImageVolume> volume_;
};

// What keeps an image file from being read as a diskette ("is no FAT12 diskette: its boot sector
// gives 0 bytes per sector ..."), "" when it reads (a short image reads, up to its end).
std::string fat_image_problem(const std::string& image);

}  // namespace pc
