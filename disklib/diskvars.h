// The disk library's program-wide variables: what its operations take and leave, grouped by the
// routines that use them. The result codes RC and IORC, FILE.NAME$ and the text variable are the
// shared library's (lib in common/startup.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace orvan {

constexpr int NET_VOLUMES_MAX = 21;  // NetWare volume numbers 0 to 20

struct DiskVars {
    // the conversion program's general-purpose integer (NET.RIGHTS leaves the rights mask in it)
    int16_t SCRATCH = 0;

    // directory search: FIND.FIRST, FIND.NEXT
    int16_t FIND_FAIL = 0;  // 1 when the last find failed
    std::string DTA;        // the 43-byte find record of the last successful find

    // file attributes: ATTR.GET, ATTR.SET, and the attribute of the entry a search found
    int16_t ATTR = 0;
    std::string ATTR_NAME;

    // drives: LABEL.READ, DISK.FREE
    std::string LABEL;
    double FREE_BYTES = 0;  // -1 when DOS reports an invalid drive
    double TOTAL_BYTES = 0;

    // NetWare: NET.VOLUMES, NET.VOLINFO, NET.RIGHTS, NET.MAP
    std::array<std::string, NET_VOLUMES_MAX> VOL_NAME;  // each ending with ":"
    std::array<int16_t, NET_VOLUMES_MAX> VOL_BLOCKS{};
    int16_t VOL_COUNT = 0;
    std::string NET_VOLUME;  // empty when the drive is not a network drive
    int32_t NET_FREEDIR = 0;
    int16_t NET_HANDLE = 0;  // the drive's handle of the last NET.RIGHTS; the base of NET.MAP
    std::string MAP_DRIVE, MAP_PATH;

    // diskette-set loading, read by the reports: the source pattern, the floppy drive, the drive
    // prefixes of the source and the destination, and the room check's findings (flags)
    std::string SET_SRC, FLOPPY, SRC, DEST;
    int16_t SPACE_SHORT = 0, DIRENT_SHORT = 0;
};

extern DiskVars disk;

}  // namespace orvan
