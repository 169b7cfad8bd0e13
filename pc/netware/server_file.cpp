// server.toml: the NetWare file server of a server folder, read as machine.toml is read.
//
//   [[volume]]                       one table per volume, numbered 0, 1, ... in their order
//   name = "SYS"                     1 to 15 characters of a DOS name, no dot; upper-cased
//   folder = "SYS"                   its folder in the server folder (default: the name)
//   blocks = 20000                   total blocks of 4096 bytes, 1 to 65535
//   free_directory_entries = 5000    0 to 65535
//   free_space = "answers"           or "invalid drive": how 36h answers on its drives
//
//   [rights]                         effective rights of directories and what lies below them
//   'SYS:\ORVAN' = 255
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "pc/config.h"
#include "pc/text.h"
#include "pc/dos/paths.h"
#include "pc/kernel.h"
#include "pc/toml_reader.h"

namespace fs = std::filesystem;

namespace pc {

namespace {


// The cast matters where char is signed: a byte from 80h up would be negative there and pass the
// comparison. 7Fh itself is refused too.
bool volume_name_character(char c) {
    return static_cast<unsigned char>(c) < 0x7F && c != ' ' && label_character(c);
}

// Returns the name upper-cased, the form in which load_server looks for duplicates and rights_of
// looks up a key's volume.
std::string volume_name(const TomlReader& r, const toml::node& n) {
    std::string name = r.text(n, "name");
    if (name.empty() || name.size() > size_t(VOLUME_NAME_MAX))
        r.fail(n, "name \"" + name + "\" must be 1 to " + std::to_string(VOLUME_NAME_MAX) + " characters");
    if (!std::all_of(name.begin(), name.end(), volume_name_character))
        r.fail(n, "name \"" + name + "\" holds a character a volume name cannot have (a dot, a blank, :\\/*?...)");
    return upper(name);
}

// The volume's folder: a folder inside the server folder.
std::string volume_folder(const TomlReader& r, const toml::node& n, const std::string& rel) {
    // Normalizing first lets one look at the leading piece find a path that climbs out:
    // "SYS/../../X" becomes "../X" and is refused, while "SYS/../DATA" becomes "DATA" and passes.
    // "SYS/.." becomes ".", the server folder itself, which is refused as well.
    fs::path p = fs::path(rel).lexically_normal();
    if (rel.empty() || p.is_absolute() || p.empty() || *p.begin() == ".." || p == ".")
        r.fail(n, "folder \"" + rel + "\" must be a folder inside the server folder");
    std::string host = r.kept_path(n, "folder", rel);
    std::error_code ec;
    // With the error code given, a folder that cannot be examined counts as no folder and gets
    // this message instead of a filesystem exception.
    if (!fs::is_directory(host, ec)) r.fail(n, "folder \"" + rel + "\" is no folder in the server folder");
    return host;
}

// Reads the keys in whatever order they come and settles what depends on several of them after the
// loop: the required keys, then the folder, whose default needs the name.
VolumeConfig read_volume(const TomlReader& r, const toml::table& t) {
    VolumeConfig v;
    const toml::node* folder = nullptr;
    // Flags record which keys were present, because a value cannot tell: 0 is a valid number of
    // free directory entries.
    bool has_name = false, has_blocks = false, has_entries = false;
    for (auto&& [k, n] : t) {
        std::string key(k.str());
        if (key == "name") {
            v.name = volume_name(r, n);
            has_name = true;
        } else if (key == "folder") {
            // Called for its type check alone; the dereference of value_exact after the loop
            // relies on the node being a string.
            r.text(n, key);
            folder = &n;
        } else if (key == "blocks") {
            // The range check keeps the value within 16 bits, so the cast loses nothing.
            v.blocks = uint16_t(r.integer(n, key, 1, 65535));
            has_blocks = true;
        } else if (key == "free_directory_entries") {
            v.free_directory_entries = uint16_t(r.integer(n, key, 0, 65535));
            has_entries = true;
        } else if (key == "free_space") {
            std::string mode = r.text(n, key);
            if (mode == "answers") v.free_space_invalid = false;
            else if (mode == "invalid drive") v.free_space_invalid = true;
            else r.fail(n, "free_space must be \"answers\" or \"invalid drive\", not \"" + mode + "\"");
        } else {
            r.unknown(n, key, "[[volume]]");
        }
    }
    // The name is checked first because the messages after it quote it.
    if (!has_name) r.fail(t, "[[volume]] needs a name (name = \"SYS\")");
    if (!has_blocks) r.fail(t, "volume " + v.name + " needs its total blocks (blocks = 20000)");
    if (!has_entries) r.fail(t, "volume " + v.name + " needs its free directory entries (free_directory_entries = 5000)");
    if (folder) {
        v.folder = volume_folder(r, *folder, *folder->value_exact<std::string>());
        return v;
    }
    // v.name is upper-cased by now, and a host that tells case apart would miss the folder: name =
    // "sys" makes volume SYS with the folder "sys".
    std::string rel = t["name"].value_or(std::string());  // the name as the file gives it
    std::error_code ec;
    if (!fs::is_directory(r.host_path(rel), ec))
        r.fail(t, "volume " + v.name + " has no folder \"" + rel + "\" in the server folder");
    v.folder = r.kept_path(t, "folder", rel);
    return v;
}

// A rights key: VOLUME:\DIR\DIR (or VOLUME:DIR, VOLUME: for the root) as the volume index and
// the path from the root, "\" for the root.
RightsConfig rights_of(const TomlReader& r, const toml::node& n, const std::string& key,
                       const std::vector<VolumeConfig>& volumes) {
    size_t colon = key.find(':');
    // The code from here on relies on r.fail not returning: without a colon or a matching volume,
    // the positions used below would be meaningless.
    if (colon == std::string::npos) r.fail(n, "rights \"" + key + "\" must name a volume, as in \"SYS:\\ORVAN\"");
    std::string name = upper(key.substr(0, colon));
    auto v = std::find_if(volumes.begin(), volumes.end(), [&](const VolumeConfig& x) { return x.name == name; });
    if (v == volumes.end()) r.fail(n, "rights \"" + key + "\": the server has no volume " + name);
    RightsConfig rights;
    // The index in the list is the volume's number, so the list must keep its order once rights
    // refer to it.
    rights.volume = size_t(v - volumes.begin());
    std::string rest = key.substr(colon + 1);
    size_t i = 0;
    // Rebuilds the path in one form, with a single "\" before each upper-cased name, so that
    // load_server can compare paths as text. "orvan//data" gives "\ORVAN" at i = 0, skips the two
    // separators at 5 and 6, and adds "\DATA" from 7. Text of separators alone, or none, leaves
    // the path empty, which then becomes "\".
    while (i < rest.size()) {
        if (rest[i] == '\\' || rest[i] == '/') {
            ++i;
            continue;
        }
        size_t end = rest.find_first_of("\\/", i);
        std::string part = upper(rest.substr(i, end == std::string::npos ? std::string::npos : end - i));
        if (!valid_83(part)) r.fail(n, "rights \"" + key + "\": \"" + part + "\" is no directory name");
        rights.path += "\\" + part;
        i = end == std::string::npos ? rest.size() : end;
    }
    if (rights.path.empty()) rights.path = "\\";
    if (rights.path.size() > size_t(NETWARE_PATH_MAX))
        r.fail(n, "rights \"" + key + "\" is longer than " + std::to_string(NETWARE_PATH_MAX) + " characters");
    rights.mask = uint8_t(r.integer(n, "rights \"" + key + "\"", 0, 255));
    return rights;
}

}  // namespace

// Reads the volumes completely before any rights, since a rights key is resolved against the
// finished list. Both keys may be absent, which leaves that list empty.
ServerConfig load_server(const std::string& server_dir) {
    TomlReader r;
    r.file = (fs::path(server_dir) / "server.toml").string();
    r.base = server_dir;
    toml::table root = r.parse("cannot read server.toml, the file that describes the server");

    ServerConfig s;
    s.folder = server_dir;
    // Only remembered during the loop: toml++ walks a table in key order, so "rights" comes before
    // "volume". The pointer stays good because root lives until the function returns.
    const toml::node* rights = nullptr;
    for (auto&& [k, v] : root) {
        std::string key(k.str());
        if (key == "volume") {
            const toml::array* list = v.as_array();
            if (!list || !list->is_array_of_tables()) r.wrong_type(v, "volume", "a list of tables ([[volume]])");
            for (auto&& item : *list) {
                // Checked before the volume is read, so one table too many is reported as such,
                // whatever it holds.
                if (s.volumes.size() == size_t(NETWARE_VOLUMES))
                    r.fail(item, "a server has at most " + std::to_string(NETWARE_VOLUMES) + " volumes (numbers 0 to " +
                                     std::to_string(NETWARE_VOLUMES - 1) + ")");
                VolumeConfig volume = read_volume(r, *item.as_table());
                // Names are upper-cased by now, so "sys" after "SYS" counts as a duplicate.
                for (const VolumeConfig& other : s.volumes)
                    if (other.name == volume.name) r.fail(item, "volume " + volume.name + " is given twice");
                s.volumes.push_back(volume);
            }
        } else if (key == "rights") {
            r.table(v, "[rights]");
            rights = &v;
        } else {
            r.fail(v, "unknown key \"" + key + "\"");
        }
    }
    // The rights after the volumes, whatever order the file gives them in.
    if (rights) {
        for (auto&& [k, v] : *rights->as_table()) {
            RightsConfig given = rights_of(r, v, std::string(k.str()), s.volumes);
            // TOML refuses only a key repeated literally; 'sys:orvan' and 'SYS:\ORVAN' are
            // different keys but give the same volume and path here. A duplicate is reported
            // before the limit on directories is looked at.
            for (const RightsConfig& other : s.rights)
                if (other.volume == given.volume && other.path == given.path)
                    r.fail(v, "rights for " + s.volumes[given.volume].name + ":" + given.path + " are given twice");
            if (s.rights.size() == size_t(NETWARE_RIGHTS))
                r.fail(v, "a server keeps rights for at most " + std::to_string(NETWARE_RIGHTS) + " directories");
            s.rights.push_back(given);
        }
    }
    return s;
}

}  // namespace pc
