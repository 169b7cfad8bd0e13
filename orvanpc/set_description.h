// The release-3 diskette sets as tools/release3_sets.toml describes them (the file is built into
// orvanpc): for each row of the module table, the set's files in the order they go onto the
// diskettes, with their bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orvanpc {

// A file of a set: what it holds (a program stub's line, text, an archive), then padding up to
// its size: lines that name the file and the byte they begin at, the last one cut where the size
// ends. Its bytes are made where they are written, never kept whole.
struct SetFile {
    std::string name;   // "GLPOST.EXE"
    bool root = false;  // in the diskette's root, else in its PGMS directory
    std::string head;   // what it holds
    uint64_t size = 0;  // at least the head's

    // Its name on the diskette: "GLPOST.EXE" in the root, "PGMS\GLPOST.EXE" below it.
    std::string dos_path() const { return root ? name : "PGMS\\" + name; }
    // Its bytes from `from` on, length of them, into out.
    void fill(uint64_t from, uint64_t length, char* out) const;
    std::string bytes() const;
};

struct SetDescription {
    int row = 0;             // in the module table
    std::string code;        // "GL"
    std::string name;        // "General Ledger"
    bool two_passes = false; // root first, then PGMS (the System set)
    std::vector<SetFile> files;

    uint64_t bytes() const;
};

// The description's text, as the build put it into orvanpc, and the name its messages give it.
extern const char* const RELEASE3_SETS_TEXT;
constexpr const char* RELEASE3_SETS_FILE = "tools/release3_sets.toml";

// The 13 sets of a description, in the module table's order, their files' bytes made. Throws
// pc::ConfigError (the file, the line, the reason) for a description it cannot use.
std::vector<SetDescription> read_set_description(const std::string& text, const std::string& file);

}  // namespace orvanpc
