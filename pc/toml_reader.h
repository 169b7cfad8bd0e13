// Reading the PC's TOML files (machine.toml, a NetWare server's server.toml): every value checked,
// every fault a ConfigError with the file, the line and the reason.
#pragma once
#include <toml++/toml.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "pc/config.h"

namespace pc {

// One file being read: where it is, the folder its paths are relative to, and how to complain
// about a value in it.
struct TomlReader {
    std::string file;             // as the user named it
    std::filesystem::path base;   // absolute folder the file's paths are relative to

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
    // A diskette: a diskette folder or an .img/.ima image file.
    std::string diskette(const toml::node& n, const std::string& name) const;
};

}  // namespace pc
