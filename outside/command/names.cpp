/*
 * Handles DOS file names and paths purely as text, without asking the disk. Names are compared and
 * merged in a fixed 11-character form, 8 for the name and 3 for the extension, where equal
 * positions line up; dotted_form turns the result back into ordinary notation. Paths are split at
 * the last backslash or the drive's colon, and the separator stays with the directory so that
 * joining restores the path.
 */
#include "outside/command/names.h"

#include <vector>

#include "outside/command/line.h"
#include "pc/text.h"

namespace command {

bool has_wildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// One field of the 11-character form: at most width characters, '*' fills the rest with '?'.
static std::string fcb_field(const std::string& part, size_t width) {
    std::string out;
    for (char c : part) {
        if (out.size() == width) break;
        if (c == '*') {
            out.append(width - out.size(), '?');
            break;
        }
        out += c;
    }
    out.append(width - out.size(), ' ');
    return out;
}

std::string fcb_form(const std::string& name) {
    std::string n = pc::upper(name);
    // The first dot divides the name, so later dots fall into the extension field.
    size_t dot = n.find('.');
    std::string base = dot == std::string::npos ? n : n.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : n.substr(dot + 1);
    return fcb_field(base, 8) + fcb_field(ext, 3);
}

static std::string field_text(const std::string& field) {
    size_t blank = field.find(' ');
    return blank == std::string::npos ? field : field.substr(0, blank);
}

std::string dotted_form(const std::string& fcb) {
    // The text must have at least 8 characters, or the second substr throws; target_name passes
    // 11.
    std::string base = field_text(fcb.substr(0, 8)), ext = field_text(fcb.substr(8, 3));
    return ext.empty() ? base : base + "." + ext;
}

std::string target_name(const std::string& source, const std::string& pattern) {
    std::string from = fcb_form(source), to = fcb_form(pattern);
    for (size_t i = 0; i < to.size(); ++i)
        if (to[i] == '?') to[i] = from[i];
    return dotted_form(to);
}

bool matches_everything(const std::string& name) { return fcb_form(name) == std::string(11, '?'); }

SplitPath split_path(const std::string& path) {
    size_t cut = path.find_last_of('\\');
    // The colon divides only when there is no backslash; "A:X" is cut at 1.
    if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
    if (cut == std::string::npos) return {"", path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

std::string join_path(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    char last = directory.back();
    // A backslash added after "K:" would turn a path relative to that drive's current directory
    // into one from its root.
    if (last == '\\' || last == ':') return directory + name;
    return directory + "\\" + name;
}

std::string fold_path(char drive, const std::string& current_dir, const std::string& path) {
    std::string p = pc::upper(path);
    char d = pc::upper(drive);
    if (p.size() >= 2 && p[1] == ':') {
        d = p[0];
        p = p.substr(2);
    }
    // current_dir comes without drive or leading backslash and must belong to the drive the path
    // names, if it names one.
    std::string full = (!p.empty() && p[0] == '\\') ? p : pc::upper(current_dir) + "\\" + p;
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes the end of the text, so the last component is handled like the others;
    // empty ones are skipped.
    while (i <= full.size()) {
        size_t next = full.find('\\', i);
        if (next == std::string::npos) next = full.size();
        std::string part = full.substr(i, next - i);
        if (part == "..") {
            // At the root ".." has nothing to remove and is ignored: "\..\X" folds to "\X".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = next + 1;
    }
    std::string out = std::string(1, d) + ":";
    for (const std::string& part : parts) out += "\\" + part;
    // The root alone keeps a trailing backslash.
    return parts.empty() ? out + "\\" : out;
}

bool names_device(const std::string& path) {
    std::string name = pc::upper(split_path(path).name);
    // The colon goes before the extension is cut, so "CON:" and "CON.TXT" both reduce to "CON".
    if (!name.empty() && name.back() == ':') name.pop_back();
    name = name.substr(0, name.find('.'));
    static const char* const devices[] = {"CON",  "NUL",  "PRN",  "AUX",  "COM1", "COM2",  "COM3",
                                          "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    for (const char* d : devices)
        if (name == d) return true;
    return false;
}

int path_drive(const std::string& path) {
    if (path.size() < 2 || path[1] != ':') return -1;
    char c = pc::upper(path.substr(0, 1))[0];
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

std::string fcb_block(const std::string& word) {
    // Byte 0 stays 0 when no drive is named, hence the 1 added to the zero-based drive. "B:X.DAT"
    // gives 2 there and "X       DAT" in bytes 1 to 11.
    std::string block(37, '\0');
    std::string name = word;
    int drive = path_drive(name);
    if (drive >= 0) {
        block[0] = char(drive + 1);
        name = name.substr(2);
    }
    // a path or a switch is no file name: the name fields stay blank
    if (name.find_first_of("\\/") != std::string::npos) name.clear();
    block.replace(1, 11, fcb_form(name));
    return block;
}

}  // namespace command
