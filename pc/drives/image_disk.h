// A diskette image as the FAT12 image drive works on it. The image file is opened once and shared
// by the drive and its open files (ImageVolume), with what was last read of it; each operation
// works on its own view of it (Disk): the boot sector, geometry and first FAT as they are now,
// reads and writes of the image with the device errors they give (image_disk.cpp), the FAT12
// chains of its files (image_chains.cpp) and its directories (image_dirs.cpp).
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pc/drives/drive.h"
#include "pc/drives/fat12.h"
#include "pc/drives/image_dirs.h"

namespace pc::image {

// What an image gives as device errors and refusals.
inline Status not_ready() { return Status::device_error(deverr::NOT_READY, false); }
inline Status protected_diskette() { return Status::device_error(deverr::WRITE_PROTECT, true); }
inline Status beyond_the_end(bool writing) { return Status::device_error(deverr::SECTOR_NOT_FOUND, writing); }
inline Status unknown_media() { return Status::device_error(deverr::UNKNOWN_MEDIA, false); }
inline Status bad_chain() { return Status::device_error(deverr::DATA_ERROR, false); }
inline Status refused(uint8_t e) { return Status::refused(e); }
// A host call that failed; a write the host does not allow is the diskette's write protect.
Status host_failure(int err, bool writing);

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
        uint8_t boot[fat12::BOOT_BYTES];
        fat12::Geometry g;
        std::vector<uint8_t> fat;
        uint64_t readable = 0;
        std::map<uint16_t, Dir> dirs;  // by first cluster, the root as 0
    } kept;
    uint64_t loads = 0;

    static constexpr int64_t CLOCK_TICK_NS = 50'000'000;  // well above the host's coarsest tick

    explicit ImageVolume(const std::string& image);
    ~ImageVolume();
    ImageVolume(const ImageVolume&) = delete;

    // Whether the image file is as it was when kept.
    bool still(const struct stat& st) const;
    // Whether its last change is a clock tick old: what is read of it now may be kept.
    static bool quiet(const struct stat& st);
    void forget() {
        kept.serial = 0;
        kept.dirs.clear();
    }
};

// One operation's view of the image: its boot sector, geometry and first FAT as they are now.
struct Disk {
    ImageVolume& v;
    uint8_t boot[fat12::BOOT_BYTES] = {};
    fat12::Geometry g;
    fat12::Fat fat;
    uint64_t readable = 0;  // bytes of the whole sectors the image holds

    uint64_t serial = 0;    // of what the volume keeps, when this stands on it; 0 when not
    bool borrowed = false;  // fat is the kept one's

    explicit Disk(ImageVolume& volume) : v(volume) {}
    ~Disk();
    Disk(const Disk&) = delete;

    // The image.
    Status load();
    Status read(uint64_t at, void* to, uint64_t n);
    Status write(uint64_t at, const void* from, uint64_t n);
    Status write_fat();

    // The FAT12 chains and the data they hold.
    Status chain(uint16_t first, std::vector<uint16_t>& out) const;
    uint32_t free_clusters() const;
    void allocate(uint32_t n, uint16_t after, std::vector<uint16_t>& out);
    void release(const std::vector<uint16_t>& clusters, size_t from);
    Status read_data(const std::vector<uint16_t>& clusters, uint64_t pos, uint8_t* to, uint64_t n);
    Status write_data(const std::vector<uint16_t>& clusters, uint64_t pos, const uint8_t* from, uint64_t n);

    // The directories and their entries.
    Status read_dir(uint16_t first, Dir& d);
    Status put_entry(Dir& d, size_t i);
    Status open_dir(const DosPath& path, Dir& out);
    Status locate(const DosPath& path, Place& p);
    // The image loaded and the entry of a path below the root found (or the place for it): what
    // every operation on a named entry begins with. The root itself is refused with root_refusal.
    Status load_and_locate(const DosPath& path, Place& p, uint8_t root_refusal);
    Status room_for_entry(Dir& d, size_t& index);
    Status drop_long_name(Dir& d, size_t i);
    Status delete_entry(Dir& d, size_t i);
};

}  // namespace pc::image
