// Reading the PC's TOML files (machine.toml, a NetWare server's server.toml): every value checked,
// every fault a ConfigError with the file, the line and the reason.
#pragma once
#include <toml++/toml.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "pc/config.h"

namespace pc {

// What the PC takes as a TOML file: a regular file (a link to one is followed) of at most
// TOML_FILE_MAX bytes, whose tables, keys and arrays nest at most TOML_NESTING_MAX levels deep
// (the parser descends once for each level).
constexpr size_t TOML_FILE_MAX = 1 << 20;
constexpr int TOML_NESTING_MAX = 32;

// Reads and parses file; a ConfigError with the file, the line and the reason when it is no such
// file or does not parse (`unreadable` is the reason when it cannot be opened at all).
toml::table parse_toml_file(const std::string& file, const std::string& unreadable);

// Parses the text of a TOML file named `file` in messages, with the same nesting limit; a
// ConfigError with the file, the line and the reason when it does not parse.
toml::table parse_toml_text(const std::string& text, const std::string& file);

// The line at which text nests deeper than `most` levels, 0 when it does not.
int toml_too_deep(const std::string& text, int most);

// One file being read: where it is, the folder its paths are relative to, and how to complain
// about a value in it.
struct TomlReader {
    std::string file;             // as the user named it
    std::filesystem::path base;   // absolute folder the file's paths are relative to
    std::string state;            // the machine's state folder, which no drive may hold or lie in

    // Reads and parses the file; a file that cannot be read is a fault with the reason given.
    toml::table parse(const std::string& unreadable) const;

    [[noreturn]] void fail(const toml::node& n, const std::string& reason) const;
    [[noreturn]] void wrong_type(const toml::node& n, const std::string& name, const char* wanted) const;
    void unknown(const toml::node& n, const std::string& key, const std::string& where) const;

    int64_t integer(const toml::node& n, const std::string& name, int64_t lo, int64_t hi) const;
    std::string text(const toml::node& n, const std::string& name) const;
    bool boolean(const toml::node& n, const std::string& name) const;
    const toml::table& table(const toml::node& n, const std::string& name) const;

    // A path relative to the base folder, made absolute.
    std::string host_path(const std::string& rel) const;
    // The host path of a folder or diskette, which the kernel keeps in a slot of HOST_PATH_MAX.
    std::string kept_path(const toml::node& n, const std::string& name, const std::string& rel) const;
    // A size as text ("32M") or as a number of bytes.
    uint64_t size(const toml::node& n, const std::string& name) const;
    // A folder that must exist, as a kept path.
    std::string folder(const toml::node& n, const std::string& name) const;
    // A diskette: a diskette folder (whose .diskette.toml reads) or an .img/.ima image file.
    std::string diskette(const toml::node& n, const std::string& name) const;
    // A fault when the folder at host (rel as the file gives it) is, holds or lies in the state.
    void outside_state(const toml::node& n, const std::string& name, const std::string& rel, const std::string& host) const;
    // A fault, at the settings file's own line, when host is a diskette folder whose
    // .diskette.toml does not read.
    void diskette_settings(const toml::node& n, const std::string& name, const std::string& host) const;
    // A host path as the user would name it: from the folder of the file when inside its base.
    std::string shown(const std::string& host) const;
};

}  // namespace pc
