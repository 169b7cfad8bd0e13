// machine.toml: the hardware of one machine folder.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pc {

struct DriveConfig {
    char letter = 'C';
    std::string folder;          // absolute host path
    uint64_t size = 32ull << 20; // capacity in bytes
    uint16_t cluster = 2048;
    std::string label;
    bool network = false;
};

struct FloppyConfig {
    char letter = 'A';
    std::string type = "1.2M";
    std::string disk;                 // absolute host path, "" = empty drive
    std::vector<std::string> stack;   // absolute host paths of the diskettes to swap through
};

struct Rb4Config {
    int interrupt = 124;
    uint16_t segment = 0x2000;
    uint16_t word = 0x0001;
};

// A volume of a NetWare server (server.toml's [[volume]]); its number is its place in the list.
struct VolumeConfig {
    std::string name;                 // "SYS": upper case, 1 to 15 characters
    std::string folder;               // absolute host path, inside the server folder
    uint16_t blocks = 0;              // total, of 4096 bytes
    uint16_t free_directory_entries = 0;
    bool free_space_invalid = false;  // 36h on its drives answers "invalid drive"
};

// Rights of their own for one directory (server.toml's [rights]).
struct RightsConfig {
    size_t volume = 0;                // index into the volumes
    std::string path;                 // "\ORVAN\DATA1", "\" for the volume's root
    uint8_t mask = 255;
};

// A NetWare file server: the server folder that machine.toml's [netware] server names.
struct ServerConfig {
    std::string folder;               // absolute
    std::vector<VolumeConfig> volumes;
    std::vector<RightsConfig> rights;
};

struct MachineConfig {
    std::string folder;               // the machine folder, absolute
    bool mono = false;
    int floppy_drives = 1;
    std::optional<uint16_t> equipment;
    uint32_t free_memory = 400000;
    int files = 20;                   // CONFIG.SYS's FILES=: files and devices open on the machine at once
    std::optional<std::string> clock; // "1990-03-01T08:00:00"
    std::vector<DriveConfig> drives;
    std::vector<FloppyConfig> floppies;
    std::optional<Rb4Config> rb4;
    bool netware_shell = false;
    std::optional<ServerConfig> netware_server;
};

// A fault in machine.toml: the file, the line (0 when none applies) and the reason.
struct ConfigError : std::runtime_error {
    std::string file;
    int line;
    ConfigError(std::string f, int l, const std::string& reason)
        : std::runtime_error(reason), file(std::move(f)), line(l) {}
    std::string where() const { return file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what(); }
};

// Reads DIR/machine.toml; throws ConfigError for an unknown key, a wrong type, a missing folder or
// a size that does not parse.
MachineConfig load_config(const std::string& machine_dir);

// Reads DIR/server.toml, the description of a NetWare server folder, with the same faults.
ServerConfig load_server(const std::string& server_dir);

// Why a host path cannot be a diskette ("does not exist", "is neither a diskette folder nor an
// .img or .ima image"), or "" when it is a diskette folder or an image file.
std::string diskette_problem(const std::string& host_path);

// Why a drive's folder (a hard disk's, a diskette folder, a volume's) may not be that: it is,
// holds or lies inside the machine's state folder, where a program could write over the
// machine's memory. "" when it is apart from it.
std::string state_overlap(const std::string& folder, const std::string& state_dir);

// True for a character a DOS volume label may hold: what a file name takes, and blanks.
bool label_character(char c);
// A volume label as machine.toml or a .diskette.toml gives it (UTF-8), in DOS's characters
// (CP437, upper case); "" with the reason in why when it can be no label ("is longer than 11
// characters", ...).
std::string dos_label(const std::string& utf8, std::string& why);

// The order of the diskettes of a folder: by name, a number in a name by its value, so that
// DISK2 comes before DISK10 as the set is numbered.
bool in_diskette_order(const std::string& a, const std::string& b);

// The text of a fresh machine.toml as `orvanpc new` writes it.
std::string default_config_text();

// "32M", "1440K", "1.2M", "362496" -> bytes; nullopt when it does not parse.
std::optional<uint64_t> parse_size(const std::string& text);

// Diskette types: capacity DOS reports, and the index stored in the kernel.
struct DisketteType {
    const char* name;
    uint32_t bytes;
    uint16_t cluster;
    uint16_t root_entries;  // what its root directory holds, the volume label one of them
};
const DisketteType* diskette_type(const std::string& name);
const DisketteType& diskette_type(uint8_t index);
uint8_t diskette_type_index(const std::string& name);

}  // namespace pc
