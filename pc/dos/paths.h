// DOS path names: parsing against the current drive and directory, 8.3 names, wildcards, devices.
#pragma once
#include <cstdint>
#include <string>

#include "pc/drives/drive.h"

namespace pc {

struct ResolvedPath {
    int drive = 0;        // 0 = A:
    DosPath parts;        // from the root, upper case
    std::string text() const;  // "C:\KIT\START.EXE", "C:\" for the root
};

// A path as DOS writes it from the drive's root, without the drive: "\KIT\START.EXE", "\" for
// the root (the form of a drive's current directory).
std::string path_from_root(const DosPath& parts);

// DOS takes a path name into a buffer of 128 bytes: at most 127 characters and the zero byte.
// Services read up to NAME_BUFFER characters of a program's name, so that a longer one shows.
constexpr size_t NAME_BUFFER = 128;

// Resolves a DOS path name (absolute, relative, with or without a drive) against the machine's
// current drive and the drive's current directory. "." and ".." are folded; ".." above the root,
// an invalid character, a component that is no 8.3 name, a result over 64 characters or a name
// longer than NAME_BUFFER holds gives PATH_NOT_FOUND (or FILE_NOT_FOUND when only the last
// component is bad); an unknown drive gives INVALID_DRIVE. With wildcards allowed, '?' and '*'
// may stand in the last component.
uint8_t resolve_path(const std::string& name, ResolvedPath& out, bool wildcards = false);

// True when name is a valid DOS file name (1-8 characters, optional dot and 0-3 characters).
bool valid_83(const std::string& name, bool wildcards = false);

// "NAME.EXT" -> the 11-character FCB form "NAME    EXT"; '*' fills its field with '?'.
std::string fcb_name(const std::string& name);
// The reverse: "NAME    EXT" -> "NAME.EXT", "X          " -> "X".
std::string dotted_name(const std::string& fcb);

// DOS's wildcard match of an 11-character FCB pattern against a name ("NAME.EXT").
bool wildcard_match(const std::string& fcb_pattern, const std::string& name);

// CON, NUL, PRN, AUX, COM1, LPT1, CLOCK$ ... with or without a colon or an extension: the device
// number of OpenHandle (1 CON, 2 NUL, 3 another device), or 0 for a file name.
uint8_t device_name(const std::string& last_component);

}  // namespace pc
