// DOS 3.3's path names: a drive, a directory path from the root or from the drive's current
// directory, and 8.3 names that DOS cuts to size rather than refuses.
#include "pc/dos/paths.h"

#include <cstring>

#include "pc/kernel.h"
#include "pc/machine.h"
#include "pc/text.h"

namespace pc {

namespace {

// The longest path DOS keeps for a drive, from the root's backslash on ("\KIT\START.EXE").
constexpr size_t PATH_LIMIT = 64;

bool separator(char c) { return c == '\\' || c == '/'; }

// Characters DOS refuses in a name: controls, the blank and its delimiters.
bool refused_char(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == ' ' || std::strchr("\"/\\[]:|<>+=;,", c) != nullptr;
}

bool wildcard(char c) { return c == '?' || c == '*'; }

// A name as DOS 3.3 takes it: upper case, the name part cut to 8 characters and the extension to
// 3 ("LONGFILENAME.TEXT" is "LONGFILE.TEX"). False for a refused character, a second dot, an
// empty name part or a wildcard where none may stand.
bool dos_name(const std::string& raw, bool wildcards, std::string& out) {
    size_t dot = raw.find('.');
    std::string name = raw.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : raw.substr(dot + 1);
    if (name.empty() || ext.find('.') != std::string::npos) return false;
    for (char c : raw) {
        if (c == '.') continue;
        if (refused_char(c) || (wildcard(c) && !wildcards)) return false;
    }
    out.clear();
    for (size_t i = 0; i < name.size() && i < 8; ++i) out += upper(name[i]);
    if (!ext.empty()) {
        out += '.';
        for (size_t i = 0; i < ext.size() && i < 3; ++i) out += upper(ext[i]);
    }
    return true;
}

// The pieces of a path between its separators. A separator at the start or the end adds no
// piece; two in a row give an empty one, which no name matches.
std::vector<std::string> pieces(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    if (!path.empty() && separator(path[0])) start = 1;
    while (start < path.size()) {
        size_t end = start;
        while (end < path.size() && !separator(path[end])) ++end;
        out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// One field of an FCB name: characters up to the width, '*' filling the rest with '?'.
void fcb_field(const std::string& text, size_t width, std::string& out) {
    size_t n = 0;
    for (; n < text.size() && n < width; ++n) {
        if (text[n] == '*') break;
        out += upper(text[n]);
    }
    bool star = n < text.size() && n < width && text[n] == '*';
    out.append(width - n, star ? '?' : ' ');
}

}  // namespace

std::string path_from_root(const DosPath& parts) {
    std::string s;
    for (const std::string& p : parts) s += "\\" + p;
    return s.empty() ? "\\" : s;
}

std::string ResolvedPath::text() const { return std::string(1, char('A' + drive)) + ":" + path_from_root(parts); }

uint8_t resolve_path(const std::string& name, ResolvedPath& out, bool wildcards) {
    const Kernel* k = machine().kernel;
    if (!k) return doserr::INVALID_DRIVE;
    // A name cut to DOS's buffer would be another name.
    if (name.empty() || name.size() >= NAME_BUFFER) return doserr::PATH_NOT_FOUND;
    int drive = k->current_drive;
    std::string rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        char letter = upper(name[0]);
        if (letter < 'A' || letter > 'Z') return doserr::INVALID_DRIVE;
        drive = letter - 'A';
        rest = name.substr(2);
    }
    if (drive < 0 || drive >= DRIVE_COUNT || k->drives[drive].kind == DriveKind::none) return doserr::INVALID_DRIVE;

    DosPath parts;
    if (rest.empty() || !separator(rest[0])) {
        for (const std::string& p : pieces(slot_text(k->drives[drive].cwd))) parts.push_back(p);
    }
    std::vector<std::string> given = pieces(rest);
    for (size_t i = 0; i < given.size(); ++i) {
        bool last = i + 1 == given.size();
        std::string piece = given[i];
        uint8_t bad = last ? doserr::FILE_NOT_FOUND : doserr::PATH_NOT_FOUND;
        if (piece == ".") continue;
        if (piece == "..") {
            if (parts.empty()) return doserr::PATH_NOT_FOUND;
            parts.pop_back();
            continue;
        }
        // "NUL:" names the device as "NUL" does.
        if (last && piece.size() > 1 && piece.back() == ':' && device_name(piece)) piece.pop_back();
        std::string part;
        if (!dos_name(piece, wildcards && last, part)) return bad;
        parts.push_back(part);
    }
    if (path_from_root(parts).size() > PATH_LIMIT) return doserr::PATH_NOT_FOUND;
    out.drive = drive;
    out.parts = std::move(parts);
    return doserr::NONE;
}

bool valid_83(const std::string& name, bool wildcards) {
    size_t dot = name.find('.');
    size_t name_length = dot == std::string::npos ? name.size() : dot;
    size_t ext_length = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (name_length < 1 || name_length > 8 || ext_length > 3) return false;
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
    for (char c : name) {
        if (c == '.') continue;
        if (refused_char(c) || (wildcard(c) && !wildcards)) return false;
    }
    return true;
}

std::string fcb_name(const std::string& name) {
    if (name == "." || name == "..") return name + std::string(11 - name.size(), ' ');
    size_t dot = name.find('.');
    std::string out;
    fcb_field(name.substr(0, dot), 8, out);
    fcb_field(dot == std::string::npos ? "" : name.substr(dot + 1), 3, out);
    return out;
}

std::string dotted_name(const std::string& fcb) {
    std::string name = trim_end(fcb.substr(0, 8));
    std::string ext = fcb.size() > 8 ? trim_end(fcb.substr(8, 3)) : "";
    return ext.empty() ? name : name + "." + ext;
}

// Position by position over the 11-character forms; '?' takes any character there, the blank
// that pads a short name included.
bool wildcard_match(const std::string& fcb_pattern, const std::string& name) {
    if (fcb_pattern.size() != 11) return false;
    std::string fcb = fcb_name(name);
    for (size_t i = 0; i < 11; ++i)
        if (fcb_pattern[i] != '?' && upper(fcb_pattern[i]) != fcb[i]) return false;
    return true;
}

uint8_t device_name(const std::string& last_component) {
    std::string base = last_component;
    if (!base.empty() && base.back() == ':') base.pop_back();
    base = base.substr(0, base.find('.'));
    for (char& c : base) c = upper(c);
    if (base == "CON") return 1;
    if (base == "NUL") return 2;
    static const char* const others[] = {"PRN",  "AUX",  "CLOCK$", "COM1", "COM2", "COM3",
                                         "COM4", "LPT1", "LPT2",   "LPT3"};
    for (const char* d : others)
        if (base == d) return 3;
    return 0;
}

}  // namespace pc
