// The archives the stand-in extractor PKXARC unpacks (223.ARC, REINDX.ARC, ...), and their
// builder for tests and the demo installation. The format is plain enough to read in a viewer:
//
//   ORVANARC1 CR LF
//   FILE name size CR LF        then exactly `size` bytes of the file, then CR LF
//   ...                         one FILE entry per file, in the order they are unpacked
//   END CR LF                   nothing may follow
//
// A name is a plain DOS file name (1-8 characters, optionally a dot and 1-3 more; no drive, no
// folder, no device name such as CON or NUL), so that unpacking can only write files into the
// folder it is asked to. Names are kept in upper case; no name appears twice. Sizes are decimal.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/text.h"

namespace arc {

constexpr const char* MAGIC = "ORVANARC1";

struct Entry {
    std::string name;   // "TWO23.EXE"
    std::string bytes;
};

// True for a plain DOS file name that is no device.
inline bool plain_dos_name(const std::string& name) {
    auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string("$%'-_@~`!(){}^#&").find(c) != std::string::npos;
    };
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext)
        if (!allowed(c)) return false;
    std::string device = pc::upper(base);
    for (const char* d : {"CON", "NUL", "PRN", "AUX", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"})
        if (device == d) return false;
    return true;
}

// The archive of these files. Throws std::invalid_argument for a name an archive cannot hold.
inline std::string build(const std::vector<Entry>& entries) {
    std::string out = std::string(MAGIC) + "\r\n";
    std::vector<std::string> seen;
    for (const Entry& e : entries) {
        std::string name = pc::upper(e.name);
        if (!plain_dos_name(name)) throw std::invalid_argument("not a plain DOS file name: " + e.name);
        for (const std::string& s : seen)
            if (s == name) throw std::invalid_argument("file twice in an archive: " + name);
        seen.push_back(name);
        out += "FILE " + name + " " + std::to_string(e.bytes.size()) + "\r\n" + e.bytes + "\r\n";
    }
    return out + "END\r\n";
}

// Reads an archive into entries. Returns "" when it is well-formed, otherwise the reason (and
// entries is left empty): an archive is taken whole or not at all.
inline std::string parse(const std::string& bytes, std::vector<Entry>& entries) {
    entries.clear();
    std::vector<Entry> found;
    size_t at = 0;
    // The next line without its CR LF; false when there is no complete line.
    auto line = [&](std::string& out) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) return false;
        out = bytes.substr(at, end - at);
        at = end + 2;
        return true;
    };
    std::string text;
    if (!line(text) || text != MAGIC) return "not an archive (no ORVANARC1 header)";
    for (;;) {
        if (!line(text)) return "archive is truncated (no END line)";
        if (text == "END") break;
        if (text.compare(0, 5, "FILE ") != 0) return "bad entry line \"" + text + "\"";
        size_t blank = text.rfind(' ');
        std::string name = text.substr(5, blank - 5);
        std::string size_text = text.substr(blank + 1);
        if (blank < 5 || size_text.empty() || size_text.size() > 9 ||
            size_text.find_first_not_of("0123456789") != std::string::npos)
            return "bad entry line \"" + text + "\"";
        if (!plain_dos_name(name)) return "bad file name \"" + name + "\" in the archive";
        name = pc::upper(name);
        for (const Entry& e : found)
            if (e.name == name) return "file " + name + " is twice in the archive";
        size_t size = std::stoul(size_text);
        if (bytes.size() - at < size + 2 || bytes.compare(at + size, 2, "\r\n") != 0)
            return "file " + name + " is truncated in the archive";
        found.push_back({name, bytes.substr(at, size)});
        at += size + 2;
    }
    if (at != bytes.size()) return "bytes after the END line";
    entries = std::move(found);
    return "";
}

}  // namespace arc
