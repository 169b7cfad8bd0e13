// Diskette folders: .diskette.toml read with every value checked, and the host folder drive with
// a diskette's capacity, label, write protection and bad sectors.
#include "pc/drives/diskette_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "pc/config.h"
#include "pc/dos/paths.h"
#include "pc/drives/host_folder.h"
#include "pc/drives/no_diskette.h"
#include "pc/text.h"
#include "pc/toml_reader.h"

namespace pc {

namespace {

// A fault at a line of the settings file.
struct Fault {
    // Counted in the TOML source; load_diskette_settings adds the file name when it turns the
    // fault into a ConfigError.
    int line;
    std::string reason;
};

int line_of(const toml::node& n) { return int(n.source().begin.line); }


// "PGMS\AR.EXE" (or with "/") from the diskette's root, as a canonical path.
bool damaged_path(const std::string& text, DosPath& out) {
    out.clear();
    std::string part;
    // The index runs one past the text so that its end closes the last piece as a separator would:
    // "PGMS\AR.EXE" stores PGMS at i = 4 and AR.EXE at i = 11.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\\' && text[i] != '/') {
            part += text[i];
            continue;
        }
        if (part.empty() && (i == 0 || i == text.size())) continue;  // a leading or trailing separator
        // A doubled separator inside the path leaves an empty part, which valid_83 refuses. It
        // does accept "AR." with its empty extension, hence the separate test for a final dot.
        if (!valid_83(part) || part.back() == '.') return false;
        out.push_back(upper(part));
        part.clear();
    }
    // An empty text or a lone separator names the root, which cannot be listed as a damaged file.
    return !out.empty();
}

// value_exact converts nothing, so a bare number such as 360 is a fault and not the text "360".
std::string text_value(const toml::node& n, const std::string& key) {
    auto v = n.value_exact<std::string>();
    if (!v) throw Fault{line_of(n), key + " must be a text in double quotes"};
    return *v;
}

void read_settings(const toml::table& root, DisketteSettings& out) {
    for (const auto& [k, v] : root) {
        std::string key(k.str());
        if (key == "label") {
            std::string label = text_value(v, key), why;
            out.label = dos_label(label, why);
            if (!why.empty()) throw Fault{line_of(v), "label \"" + label + "\" " + why};
        } else if (key == "type") {
            std::string type = text_value(v, key);
            // Tested first, so that the index is only looked up for a known type name.
            if (!diskette_type(type))
                throw Fault{line_of(v), "type \"" + type + "\" is no diskette type (360K, 720K, 1.2M or 1.44M)"};
            out.type = diskette_type_index(type);
        } else if (key == "write_protected") {
            auto b = v.value_exact<bool>();
            if (!b) throw Fault{line_of(v), "write_protected must be true or false"};
            out.write_protected = *b;
        } else if (key == "damaged") {
            const toml::array* list = v.as_array();
            if (!list) throw Fault{line_of(v), "damaged must be a list of file names, as [\"AR.EXE\"]"};
            for (const toml::node& item : *list) {
                std::string name = text_value(item, "each entry of damaged");
                DosPath path;
                if (!damaged_path(name, path))
                    throw Fault{line_of(item), "damaged file \"" + name + "\" is no DOS path name (8.3 names)"};
                out.damaged.push_back(path);
            }
        } else {
            // Refusing unknown keys makes a misspelt one show up instead of silently leaving its
            // default in force.
            throw Fault{line_of(v), "unknown key \"" + key + "\" (label, type, write_protected or damaged)"};
        }
    }
}

}  // namespace

DisketteSettings load_diskette_settings(const std::string& folder, uint8_t drive_type) {
    DisketteSettings out;
    out.type = drive_type;
    std::string file = folder + "/" + DISKETTE_SETTINGS;
    // No settings file: a plain diskette. One that is there but cannot be read is a fault.
    struct stat st;
    // lstat does not follow links, so a dangling link counts as present and goes on to the parser;
    // so does any failure other than ENOENT.
    if (lstat(file.c_str(), &st) != 0 && errno == ENOENT) return out;
    toml::table root = parse_toml_file(file, "cannot be read");
    try {
        read_settings(root, out);
    } catch (const Fault& f) {
        throw ConfigError(file, f.line, f.reason);
    }
    return out;
}

std::string read_diskette_settings(const std::string& folder, uint8_t drive_type, DisketteSettings& out) {
    try {
        // Assigned only when the whole file was read; a throw part way through the keys leaves no
        // half-filled settings here.
        out = load_diskette_settings(folder, drive_type);
        return "";
    } catch (const ConfigError& e) {
        // Clears whatever the caller passed in, leaving a plain diskette of the drive's type
        // beside the fault text.
        out = {};
        out.type = drive_type;
        return e.where();
    }
}

std::string diskette_folder_problem(const std::string& folder) {
    DisketteSettings ignored;
    // The drive type only fills in for a missing type key, so the one passed here has no effect on
    // the verdict.
    return read_diskette_settings(folder, diskette_type_index("1.2M"), ignored);
}

std::unique_ptr<Drive> open_diskette_folder(const std::string& folder, uint8_t drive_type) {
    DisketteSettings s;
    // The fault text is dropped here, since the drive can only answer with a device error;
    // diskette_folder_problem reads the file again to get it.
    if (!read_diskette_settings(folder, drive_type, s).empty())
        return std::make_unique<NoDiskette>(deverr::GENERAL_FAILURE);
    // This is the file's type where it gives one, so a "360K" folder keeps its 360K capacity and
    // root size even in a 1.2M drive.
    const DisketteType& type = diskette_type(s.type);
    DisketteRules rules{s.write_protected, s.damaged, DISKETTE_SETTINGS, type.root_entries};
    return std::make_unique<HostFolder>(folder, type.bytes, type.cluster, s.label, std::move(rules));
}

}  // namespace pc
