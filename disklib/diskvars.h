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

    // diskette-set loading, the request its callers fill before LOAD.SET: the source pattern on
    // the floppy drive ("A:\PGMS\*.*"), the destination directory, the copy buffer asked for,
    // the set's name for the diskette request and its module index (its row of the module
    // table, whose code each diskette's label carries); flags: the first diskette is in the
    // drive already (its request is skipped), the set is one high-capacity diskette without an
    // identity file, the System set's second pass (its PGMS directory)
    std::string SET_SRC, SET_DEST;
    int16_t SET_BUFSIZE = 0;
    std::string SET_NAME;
    int16_t SET_MOD = 0;
    int16_t DISK_IN = 0, SET_HICAP = 0, PGMS_PASS = 0;
    // the floppy drive ("A:" or "B:") and the program directory (ending in "\"), where the room
    // check looks and where the copied files' names get their attributes
    std::string FLOPPY, PGM_DIR;

    // the load of one set, reset by its set-up: the diskette expected next, minus 1; the drive
    // prefixes ("A:") and directory parts ("\PGMS\") of the source and the destination; flags:
    // a diskette must be asked for before the next search, the diskette in the drive is the
    // set's last, the load is complete, the operator pressed Esc during a copy
    int16_t DISK_NO = 0;
    std::string SRC, SRC_DIR, DEST, DEST_DIR;
    int16_t NEED_DISK = 0, SET_END = 0, LOAD_DONE = 0, LOAD_QUIT = 0;
    // split files: the file whose first part came from the previous diskette, the file that
    // continues on the next one (from the identity file), and PART.TO$ as it was before the last
    // identity read
    std::string PART_FROM, PART_TO, PART_PREV;
    // the diskette in the drive was taken without a request (DISK.IN): the first search's identity
    // read is its only one, and what that read finds stands
    int16_t ID_PENDING = 0;

    // diskette identification: the volume label and the identity record of the set's first
    // diskette; the room check's findings (flags, read by the load-failure report)
    std::string SET_LABEL, SET_ID;
    int16_t SPACE_SHORT = 0, DIRENT_SHORT = 0;

    // file copy: when true, the copied file's namesake in the program directory keeps its
    // attributes; the copy buffer's size (128 to 30000 bytes, worked out by the load's set-up),
    // in the data segment's transfer area
    int16_t KEEP_ATTR = 0;
    int16_t BUF_SIZE = 0;
    // the copy in hand: the DOS handles of the source, the destination and the short-lived one of
    // FILE.SIZE, FILE.STAMP and the identity read (0 when none is open); the source's size (0
    // when it cannot be told) and the bytes written so far; the source's DOS date and time words;
    // the result of the last close
    int16_t SOURCE_HANDLE = 0, DEST_HANDLE = 0, AUX_HANDLE = 0;
    double COPY_SIZE = 0, COPY_DONE = 0;
    int16_t SAVED_DATE = 0, SAVED_TIME = 0;
    int16_t CLOSE_CODE = 0;

    // the working box's progress list: the row its next line goes to, and whether it has scrolled
    int16_t LIST_ROW = 5, LIST_SCROLLED = 0;
};

extern DiskVars disk;

}  // namespace orvan
