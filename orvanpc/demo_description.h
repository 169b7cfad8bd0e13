// The demo installation as tools/demo_installation.toml describes it (the file is built into
// orvanpc, as the demo's key script tools/demo_conversion.keys is): the PC, the folders of its
// drive C: with their files' bytes, the data directories' fixtures, and the lines the demo runs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/fixture.h"

namespace orvanpc {

struct DemoFile {
    std::string name;   // "GLPOST.EXE"
    std::string bytes;
};

struct DemoFolder {
    std::string path;                            // "C:\ORVAN\DATA0"
    std::vector<DemoFile> files;
    std::optional<fixture::DataFolder> fixture;  // a data directory's ORVAN.DAT and module files
    bool backed_up = false;                      // no file of it carries the archive attribute
};

// What machine.toml of the demo PC says.
struct DemoMachine {
    std::string display = "colour";
    int64_t free_memory = 400000;
    std::string size = "\"32M\"";  // drive C:, as machine.toml writes it
    int64_t cluster = 2048;
    std::string label;
    std::string floppy = "1.2M";   // drive A: and the sets' diskettes
};

struct DemoDescription {
    DemoMachine machine;
    std::string interactive;  // the command line `orvanpc demo` runs on the terminal
    std::string unattended;   // the one `orvanpc demo --unattended` runs with the key script
    std::vector<DemoFolder> folders;

    // The first folder with a fixture: whose "CL" record selects the modules to load.
    const DemoFolder* first_data() const;
};

// The description and the key script as the build put them into orvanpc, and the names their
// messages give them.
extern const char* const DEMO_INSTALLATION_TEXT;
constexpr const char* DEMO_INSTALLATION_FILE = "tools/demo_installation.toml";
extern const char* const DEMO_KEYS_TEXT;
constexpr const char* DEMO_KEYS_FILE = "tools/demo_conversion.keys";

// Throws pc::ConfigError (the file, the line, the reason) for a description it cannot use.
DemoDescription read_demo_description(const std::string& text, const std::string& file);

// A file's bytes padded up to size with 64-byte lines that name it and the byte they begin at
// ("Orvan 2 padding of GLPOST.EXE   at byte 00012345").
std::string padded(const std::string& name, std::string head, uint64_t size);

}  // namespace orvanpc
