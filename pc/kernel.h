// The DOS kernel's machine-wide state: the part of the shared memory file beyond the first
// megabyte. Every process of a machine maps it. The layout is fixed and versioned: a state file
// whose magic or version differs is rebuilt at boot, never read.
#pragma once
#include <atomic>
#include <cstdint>

namespace pc {

constexpr char KERNEL_MAGIC[8] = {'O', 'R', 'V', 'A', 'N', 'P', 'C', '1'};
constexpr uint32_t KERNEL_VERSION = 7;

constexpr int DRIVE_COUNT = 26;
constexpr int HOST_PATH_MAX = 512;
constexpr int DOS_PATH_MAX = 67;   // "\" + 64 characters + room for the terminator
constexpr int MAX_DEPTH = 24;      // nested programs (parent waiting for child)
constexpr int HANDLES = 20;         // a program's handle table as DOS starts it, and what a child inherits
constexpr int SYSTEM_FILES = 255;  // DOS 3.3's largest FILES=
constexpr uint8_t NO_SYSTEM_FILE = 0xFF;
constexpr int ENV_MAX = 4096;
constexpr int CHAIN_MAX = 32768;

// The NetWare server as boot read it from its server folder, and this workstation's mappings.
constexpr int NETWARE_VOLUMES = 21;      // volume numbers 0 to 20
constexpr int VOLUME_NAME_MAX = 15;
constexpr int NETWARE_RIGHTS = 256;      // directories with rights of their own
constexpr int NETWARE_PATH_MAX = 255;    // a directory's path on its volume, "\ORVAN\DATA1"
constexpr int NETWARE_DRIVES = 32;       // A: to Z: and NetWare's six temporary letters after Z
constexpr uint32_t NETWARE_BLOCK = 4096; // bytes in a volume block

enum class DriveKind : uint8_t { none = 0, folder = 1, floppy = 2 };
enum class DisplayKind : uint8_t { colour = 0, mono = 1 };

struct DriveSlot {
    DriveKind kind;
    uint8_t network;                 // a network drive (machine.toml, or a NetWare volume mapped)
    uint8_t free_space_invalid;      // 36h answers "invalid drive", as some shells did for volumes
    uint16_t cluster;                // bytes per cluster
    uint32_t capacity_kb;            // hard disks: capacity in KiB (floppies: from the diskette)
    uint8_t floppy_type;             // floppies: 0 360K, 1 720K, 2 1.2M, 3 1.44M
    char label[12];
    char host[HOST_PATH_MAX];        // folder, or the diskette in a floppy drive ("" = empty)
    std::atomic<uint32_t> generation;  // bumped by every insert and eject
    char cwd[DOS_PATH_MAX + 1];      // current directory without drive, e.g. "\KIT"
};

// One handle of a process's handle table, as a child inherits it.
struct HandleSlot {
    int32_t host_fd;                 // -1 free
    uint8_t device;                  // 0 file, 1 CON, 2 NUL
    uint8_t drive;                   // 0 = A:
    uint8_t access;                  // open mode byte of 3Dh
    uint8_t system_file;             // its entry of the system file table (NO_SYSTEM_FILE: none)
    char path[DOS_PATH_MAX + 14];    // canonical DOS path of the file
};

struct ProcessSlot {
    int32_t host_pid;
    uint8_t return_code;             // of the last child (4Dh)
    uint8_t exit_type;               // 0 normal, 1 Ctrl-C, 2 critical error, 3 resident
    uint16_t env_size;
    char program[DOS_PATH_MAX + 14]; // full DOS path of the running program
    uint8_t tail[128];               // command tail, count byte first, as at PSP:0080
    char env[ENV_MAX];               // NAME=VALUE\0 ... \0
    HandleSlot handles[HANDLES];
};

// A volume of the server: its number is its index.
struct VolumeSlot {
    char name[VOLUME_NAME_MAX + 1];  // "SYS"; "" = no volume has this number
    uint16_t blocks;                 // total, of NETWARE_BLOCK bytes
    uint16_t free_directory_entries;
    uint8_t free_space_invalid;      // its drives answer 36h as an invalid drive
    char host[HOST_PATH_MAX];        // its folder
};

// The operator's effective rights in a directory and, unless one of them has its own, below it.
struct RightsSlot {
    uint8_t volume;
    uint8_t mask;
    char path[NETWARE_PATH_MAX + 1]; // "\ORVAN\DATA1", "\" for the volume's root
};

// The NetWare directory handle of one drive letter (index 0 = A:): the directory it was mapped
// to, which relative paths of requests with this handle start from.
struct DirectoryHandle {
    uint8_t number;                  // 1 to 255; 0 = the drive has no handle
    uint8_t temporary;               // allocated by 13h rather than 12h
    uint8_t volume;
    char path[DOS_PATH_MAX + 1];     // "\ORVAN"
};

static_assert(MAX_DEPTH <= 32, "a system file's holders are a bit for each depth");

constexpr int USAGE_FOLDERS = 32;
constexpr int USAGE_DIRS = 1024;
constexpr int USAGE_PATH_MAX = 96;

// What a hard disk's folder holds, its files rounded up to whole clusters, as a drive measured it
// and the PC's own changes have kept it since: for every program of the machine, and from boot
// to boot while the times of its directories show that nobody else changed it.
struct FolderUsage {
    char folder[HOST_PATH_MAX];      // "" = a free entry
    uint32_t cluster;
    uint8_t known;                   // used holds the figure
    uint8_t checkable;               // every directory of the folder has a record in usage_dirs
    uint64_t used;                   // bytes
};

// A directory of a folder whose usage is known, with its time as of the figure.
struct UsageDir {
    uint8_t folder;                  // its FolderUsage's index + 1; 0 = a free record
    uint8_t sure;                    // the time was taken a host clock tick after the directory's
                                     // last change by someone else, so that no change hides in it
    int64_t mtime_sec;
    int64_t mtime_nsec;
    char path[USAGE_PATH_MAX];       // host path below the folder, "" for the folder itself
};

struct Kernel {
    char magic[8];
    uint32_t version;
    uint32_t size;                   // sizeof(Kernel) when it was written

    // machine configuration, as boot read it from machine.toml
    DisplayKind display;
    uint8_t floppy_drives;
    uint8_t netware_shell;
    uint8_t fixed_clock;
    uint32_t free_memory;            // bytes a program finds free
    uint8_t files;                   // FILES=: the entries the system file table has
    uint32_t resident_bytes;         // held by resident programs
    int64_t clock_start;             // PC time at boot, seconds since 1970 (local, no zone)
    int64_t host_start_ns;           // host monotonic clock at boot (moved when the time is set)

    // DOS's machine-wide state
    uint8_t current_drive;           // 0 = A:
    uint8_t verify;
    uint8_t break_flag;
    uint8_t netware_lock_mode;
    DriveSlot drives[DRIVE_COUNT];

    // what the hard disks' folders hold (host_space.h)
    FolderUsage folder_usage[USAGE_FOLDERS];
    UsageDir usage_dirs[USAGE_DIRS];

    // DOS's system file table: an entry for every file or device open on the machine, whichever
    // of its programs' handles lead to it; each entry's holders, a bit for the program at each
    // depth (a child holds what it inherited). 0: free.
    uint32_t system_files[SYSTEM_FILES];

    // the NetWare server and this workstation's directory handles
    VolumeSlot netware_volumes[NETWARE_VOLUMES];
    uint16_t netware_rights_count;
    RightsSlot netware_rights[NETWARE_RIGHTS];
    DirectoryHandle netware_handles[NETWARE_DRIVES];

    // the running programs, outermost first; depth is the index of the running one
    int32_t depth;
    ProcessSlot processes[MAX_DEPTH];

    // the hand-over record of a chain, written by the chaining program, taken by the next
    uint8_t chain_present;
    int32_t chain_depth;             // the depth of the program it is meant for
    uint32_t chain_size;
    uint8_t chain[CHAIN_MAX];

    // the screen changes count, for front-ends that redraw on change
    std::atomic<uint32_t> screen_serial;
    std::atomic<uint32_t> screen_pending;  // a SCREEN message is on its way; the front-end clears it

    // DOS's CON device, shared by parent and child as DOS shares it: the scan code of a function
    // key whose zero byte was read, and the rest of a line that handle reads have not taken yet
    uint8_t con_pending_scan;
    uint8_t con_rest_size;
    uint8_t con_rest[130];
};

}  // namespace pc
