/*
 * Writes and reads snapshot.toml, the description of a snapshot, and holds the rules for names and
 * the display of sizes. write_manifest and read_manifest must agree on the keys, since a key that
 * is missing or misspelt reads back as an empty or zero value, not as an error. Only the folder
 * entries are checked on reading, because their names and paths say where files lie.
 * Snapshot::problem is not stored.
 */
#include "orvanpc/snapshot_manifest.h"

#include <toml++/toml.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "orvanpc/machine_folder.h"

namespace orvanpc {

namespace {

// The cast matters: isalnum is undefined for a negative char, which bytes above 127 can be.
bool name_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'; }

// A kept folder's name in the snapshot: one name, no path.
bool plain_name(const std::string& s) {
    // "." and ".." would name the snapshot folder itself or its parent, a slash would lead to
    // another folder, and a NUL would cut the path short in system calls. Spaces are allowed,
    // unlike in a snapshot's own name.
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos && s.find('\0') == std::string::npos;
}

}  // namespace

std::string snapshot_name_problem(const std::string& name) {
    // The rule for the first character also keeps out ".", ".." and names like "-old" that a
    // command could take for an option. "2024-05-01" passes.
    bool ok = !name.empty() && name.size() <= 64 && (std::isalnum(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char c : name) ok = ok && name_character(c);
    if (ok) return "";
    return "\"" + name + "\" is no snapshot name: 1 to 64 letters, digits, \"-\", \"_\" and \".\", starting with a "
           "letter, a digit or \"_\"";
}

std::string manifest_path(const std::string& snapshot_dir) { return snapshot_dir + "/snapshot.toml"; }

void write_manifest(const std::string& snapshot_dir, const Snapshot& s) {
    toml::array folders;
    for (const KeptFolder& f : s.folders) {
        toml::array holds;
        for (const std::string& h : f.holds) holds.push_back(h);
        folders.push_back(toml::table{{"kept", f.kept}, {"path", f.path}, {"holds", holds}});
    }
    toml::table t{{"name", s.name},
                  {"taken", s.taken},
                  {"files", int64_t(s.files)},
                  {"bytes", int64_t(s.bytes)},
                  {"reflinked", int64_t(s.reflinked)},
                  {"folder", folders}};
    // Left out when there is no server folder; read_manifest then gives "" again.
    if (!s.server.empty()) t.insert("server", s.server);
    std::ostringstream text;
    text << "# A snapshot of a machine, kept by `orvanpc snapshot`; `orvanpc restore` puts it back.\n" << t << "\n";
    std::string path = manifest_path(snapshot_dir);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text.str();
    // Closing flushes what is still buffered, so the one test after it catches a failed open,
    // write or flush.
    out.close();
    if (!out) throw Failure(EXIT_CANNOT_RUN, "cannot write " + path);
}

Snapshot read_manifest(const std::string& snapshot_dir) {
    std::string path = manifest_path(snapshot_dir);
    toml::table t;
    try {
        t = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        std::string why = e.source().begin.line ? std::to_string(e.source().begin.line) + ": " : " ";
        throw Failure(EXIT_BAD_USAGE, path + ":" + why + std::string(e.description()));
    }
    auto faulty = [&](const std::string& why) { return Failure(EXIT_BAD_USAGE, path + ": " + why); };
    Snapshot s;
    s.name = t["name"].value_or(std::string());
    s.taken = t["taken"].value_or(std::string());
    s.files = uint64_t(t["files"].value_or(int64_t(0)));
    s.bytes = uint64_t(t["bytes"].value_or(int64_t(0)));
    s.reflinked = uint64_t(t["reflinked"].value_or(int64_t(0)));
    s.server = t["server"].value_or(std::string());
    // A missing folder key gives a snapshot with no folders, but an entry that is no table is
    // refused.
    if (const toml::array* folders = t["folder"].as_array()) {
        for (const toml::node& n : *folders) {
            const toml::table* f = n.as_table();
            if (!f) throw faulty("a [[folder]] is no table");
            KeptFolder k;
            k.kept = (*f)["kept"].value_or(std::string());
            k.path = (*f)["path"].value_or(std::string());
            if (const toml::array* holds = (*f)["holds"].as_array())
                for (const toml::node& h : *holds) k.holds.push_back(h.value_or(std::string()));
            // Checked before the folder is added, so a Snapshot that is returned holds only plain
            // kept names and paths that are not empty.
            if (!plain_name(k.kept)) throw faulty("a folder's kept name \"" + k.kept + "\" is no name in the snapshot");
            if (k.path.empty()) throw faulty("the folder " + k.kept + " has no path");
            s.folders.push_back(k);
        }
    }
    return s;
}

std::string shown_size(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    // One letter for each division by 1024, the first already done below: 1536 gives "1.5K" and
    // 209715200 gives "200.0M". The loop stops at T, the last letter, so larger sizes show as
    // thousands of T.
    const char* units = "KMGT";
    double v = double(bytes) / 1024;
    int unit = 0;
    while (v >= 1024 && unit < 3) v /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%c", v, units[unit]);
    return text;
}

}  // namespace orvanpc
