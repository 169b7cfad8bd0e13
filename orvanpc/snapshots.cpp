/*
 * Takes, restores, lists and deletes the snapshots kept in a machine folder's snapshots/. Taking
 * one copies the drive and volume folders into a hidden unfinished folder and renames that to the
 * snapshot's name once its manifest is written. Restoring goes the other way: copies are laid
 * beside their targets under a journal, then swapped in. The three operations that change anything
 * check the name, settle a restore that was cut short, and take the machine's lock, in that order,
 * before they touch a snapshot.
 */
#include "orvanpc/snapshots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "orvanpc/host_copy.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/restore_journal.h"
#include "pc/config.h"
#include "pc/kill_point.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

// What a snapshot or restore in progress names its unfinished folders with: never a name taken.
std::string fresh_id() {
    // The process number and 32 random bits in eight hex digits: process 4242 may get
    // "4242-00c0ffee".
    std::random_device random;
    char text[32];
    std::snprintf(text, sizeof text, "%d-%08x", int(getpid()), unsigned(random()));
    return text;
}

std::string now_text() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[32];
    // Fixed width with the largest unit first, so that list_snapshots can order snapshots by
    // comparing these texts.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    return text;
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    return fs::absolute(path, ec).lexically_normal().string();
}

// Whether path is folder or lies inside it (both canonical).
bool within(const fs::path& path, const fs::path& folder) {
    // Compares whole path components: "/m/drives/C2" seen from "/m/drives/C" is "../C2", so
    // outside, though the text begins alike. A folder seen from itself is ".", so it counts as
    // within itself; callers that mean strictly inside must rule that out.
    fs::path rel = path.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

void check_name(const std::string& name) {
    // Must run before the name becomes part of a path. It also keeps out a leading ".", so no
    // snapshot can be mistaken for an unfinished folder.
    if (std::string why = snapshot_name_problem(name); !why.empty()) throw Failure(EXIT_BAD_USAGE, why);
}

// The unfinished folders in snapshots/ that a snapshot or deletion cut short left.
constexpr const char* UNFINISHED = ".unfinished-";

void remove_unfinished(const std::string& store) {
    // Call it with the machine's lock held: the unfinished folder of a snapshot being taken has
    // the same prefix. The names are gathered first, so that nothing is removed from a directory
    // while it is being read.
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(store, ec))
        if (e.path().filename().string().rfind(UNFINISHED, 0) == 0) found.push_back(e.path().string());
    remove_behind(found);
}

// A folder a snapshot keeps, as the host has it.
struct Part {
    KeptFolder folder;
    std::string host;      // lexical, absolute
    // With links resolved: it decides which folders are the same or nested, while host serves for
    // copying and messages.
    fs::path canonical;
};

// The folders of the machine's drives and of its server's volumes, each once: a folder inside
// another comes with it.
std::vector<Part> kept_folders(const pc::MachineConfig& config) {
    // Works in three steps: gather the folders, merging those that are the same; keep only the
    // outermost; refuse those that overlap the machine's own folders.
    std::vector<Part> parts;
    auto add = [&](const std::string& host, const std::string& holds, const std::string& kept) {
        std::error_code ec;
        fs::path canonical = fs::canonical(host, ec);
        if (ec) throw Failure(EXIT_CANNOT_RUN, "cannot find " + host + ": " + ec.message());
        // Two drives on one folder share one part: with C: and D: both on drives/C it stays
        // "drive-C" and holds "drive C:" and "drive D:".
        for (Part& p : parts)
            if (p.canonical == canonical) return p.folder.holds.push_back(holds);
        // The path is relative to the machine folder: "/m/drives/C" becomes "drives/C" for the
        // machine /m, and "/srv/x" becomes "../srv/x". restore_target reverses this.
        parts.push_back({{kept, fs::path(host).lexically_relative(config.folder).string(), {holds}}, host, canonical});
    };
    // Drives come before volumes, so a folder that serves as both is kept under the drive's name.
    for (const pc::DriveConfig& d : config.drives)
        add(d.folder, std::string("drive ") + d.letter + ":", std::string("drive-") + d.letter);
    if (config.netware_server)
        for (const pc::VolumeConfig& v : config.netware_server->volumes) add(v.folder, "volume " + v.name, "volume-" + v.name);

    std::vector<Part> outermost;
    for (const Part& p : parts) {
        // A part is not compared with itself, as within() holds for equal paths. Two parts with
        // equal canonical paths would drop each other here; the merging in add rules that out.
        auto outer = std::find_if(parts.begin(), parts.end(),
                                  [&](const Part& q) { return &q != &p && within(p.canonical, q.canonical); });
        if (outer == parts.end()) outermost.push_back(p);
    }
    // The outer folder also lists what the dropped ones held: a volume SYS inside drives/C adds
    // "volume SYS (in drives/C)". The text must still begin with "volume ", which is how
    // restore_snapshot recognises a volume.
    for (const Part& p : parts)
        for (Part& o : outermost)
            if (o.canonical != p.canonical && within(p.canonical, o.canonical))
                for (const std::string& h : p.folder.holds) o.folder.holds.push_back(h + " (in " + o.folder.path + ")");

    std::error_code ec;
    fs::path machine = fs::canonical(config.folder, ec);
    // Neither folder need exist yet, hence weakly_canonical, which resolves the part of the path
    // that does.
    fs::path store = fs::weakly_canonical(snapshots_dir(config.folder), ec);
    fs::path state = fs::weakly_canonical(state_dir_of(config.folder), ec);
    for (const Part& p : outermost) {
        std::string what = p.folder.holds.front() + " on " + p.host;
        // Such a folder would contain snapshots/ too, so the copy would take in the very snapshot
        // being written, and a restore would swap away the folder it works in.
        if (within(machine, p.canonical))
            throw Failure(EXIT_BAD_USAGE, "the folder of " + what + " holds the machine folder itself; a snapshot keeps "
                                          "drive folders apart from the machine's own (say folder = \"drives/C\")");
        // The last test catches a snapshots/ that is a link leading into a drive's folder.
        if (within(p.canonical, store) || within(p.canonical, state) || within(store, p.canonical))
            throw Failure(EXIT_BAD_USAGE, "the folder of " + what + " lies in the machine's snapshots or state folder, "
                                          "or holds its snapshots; a snapshot cannot keep it");
    }
    return outermost;
}

// The message of a snapshot or restore refused while the machine runs.
std::string running(const std::string& machine_dir, const std::string& doing) {
    return "the machine " + machine_dir + " is running: no " + doing + " until its run has ended";
}

std::string server_running(const std::string& server, const std::string& doing) {
    return "a machine of the server " + server + " is running, or another snapshot or restore of its volumes is "
           "under way: no " + doing + " until it has ended";
}

// The place a restore puts a kept folder or file back to: the folder itself where a link leads
// to it, as DOS's drive reaches it.
std::string restore_target(const std::string& machine, const std::string& rel) {
    std::error_code ec;
    // Normalised before links are followed, to match the purely lexical way the path was made
    // relative. A folder deleted since the snapshot still gets its target, as weakly_canonical
    // accepts missing parts.
    fs::path p = fs::path(rel).is_absolute() ? fs::path(rel) : fs::path(machine) / rel;
    return fs::weakly_canonical(p.lexically_normal(), ec).string();
}

// Where the copy of a restore waits beside its target.
std::string copy_beside(const std::string& target, const std::string& id) {
    fs::path t(target);
    // In the target's own parent, so that the swap can be a rename within one file system:
    // "/m/drives/C" waits as "/m/drives/.C.orvanpc-restore-4242-00c0ffee".
    return (t.parent_path() / ("." + t.filename().string() + ".orvanpc-restore-" + id)).string();
}

// A folder target must be one the host can swap: a folder (or nothing yet), on the file system
// of its parent, which is made when missing.
void check_target(const std::string& target, bool folder) {
    fs::path parent = fs::path(target).parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    struct stat t, p;
    if (stat(parent.c_str(), &p) != 0) throw Failure(EXIT_CANNOT_RUN, "cannot make " + parent.string() + ": " + ec.message());
    // Nothing at the target is fine: the restore brings back what was removed.
    if (lstat(target.c_str(), &t) != 0) return;
    if (folder != S_ISDIR(t.st_mode))
        throw Failure(EXIT_CANNOT_RUN, "cannot put " + target + " back: it is " + (folder ? "no folder" : "a folder") + " now");
    // A device number other than the parent's marks a mount point; a rename cannot cross file
    // systems.
    if (t.st_dev != p.st_dev)
        throw Failure(EXIT_CANNOT_RUN, "cannot put " + target + " back: it is a mount point, which cannot be swapped");
}

// Device and inode together tell one file or folder from another on the host. A rename within a
// file system changes neither, so a copy can still be recognised after it has moved into its
// target's place.
struct Identity {
    dev_t device;
    ino_t inode;
};

Identity identity(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) throw Failure(EXIT_CANNOT_RUN, "cannot find " + path + ": " + std::strerror(errno));
    return {st.st_dev, st.st_ino};
}

}  // namespace

std::string snapshots_dir(const std::string& machine_dir) { return absolute(machine_dir) + "/snapshots"; }

Snapshot take_snapshot(const std::string& machine_dir, const std::string& name) {
    check_name(name);
    StateLock lock;
    std::string refusal = running(machine_dir, "snapshot");
    // Comes before the configuration is read, since machine.toml is among the files a restore
    // swaps.
    finish_machine_restore(machine_dir, lock, refusal);
    pc::MachineConfig config = pc::load_config(machine_dir);
    if (!lock.take_for_run(state_dir_of(machine_dir))) throw Failure(EXIT_CANNOT_RUN, refusal);
    std::string server = config.netware_server ? config.netware_server->folder : "";
    // When hold_server returns true the configuration is read afresh, so that the folders below
    // come from the files as they are after that call.
    if (!server.empty() && hold_server(server, lock.server, false, server_running(server, "snapshot")))
        config = pc::load_config(machine_dir);

    std::string store = snapshots_dir(machine_dir);
    std::string whole = store + "/" + name;
    std::error_code ec;
    // Looks at the entry itself, so even a link that leads nowhere counts as a name taken.
    if (fs::exists(fs::symlink_status(whole, ec)))
        throw Failure(EXIT_BAD_USAGE, "the machine has a snapshot " + name + " already (orvanpc snapshot --delete " + name +
                                          " removes it)");
    // Done before snapshots/ is made, so a refused configuration leaves no new folder.
    std::vector<Part> parts = kept_folders(config);
    fs::create_directories(store, ec);
    if (ec) throw Failure(EXIT_CANNOT_RUN, "cannot make " + store + ": " + ec.message());
    remove_unfinished(store);

    Snapshot s;
    s.name = name;
    s.taken = now_text();
    if (!server.empty()) s.server = fs::path(server).lexically_relative(config.folder).string();
    std::string unfinished = store + "/" + UNFINISHED + name + "-" + fresh_id();
    try {
        if (mkdir(unfinished.c_str(), 0700) != 0)
            throw Failure(EXIT_CANNOT_RUN, "cannot make " + unfinished + ": " + std::strerror(errno));
        CopyCount count;
        copy_file(config.folder + "/machine.toml", unfinished + "/machine.toml", count);
        if (!server.empty()) copy_file(server + "/server.toml", unfinished + "/server.toml", count);
        // Starts the count again, so the manifest's figures cover the drive and volume folders but
        // not the two configuration files.
        count = {};
        for (const Part& p : parts) {
            copy_folder(p.host, unfinished + "/" + p.folder.kept, count);
            s.folders.push_back(p.folder);
        }
        s.files = count.files;
        s.bytes = count.bytes;
        s.reflinked = count.reflinked;
        write_manifest(unfinished, s);
        pc::kill_point("snapshot-written");
        // Unlike a plain rename, which may replace an empty folder, this one fails if the name has
        // been taken since the check above.
        if (renameat2(AT_FDCWD, unfinished.c_str(), AT_FDCWD, whole.c_str(), RENAME_NOREPLACE) != 0)
            throw Failure(EXIT_CANNOT_RUN, "cannot name the snapshot " + whole + ": " + std::strerror(errno));
    } catch (...) {
        remove_behind({unfinished});
        throw;
    }
    return s;
}

Snapshot restore_snapshot(const std::string& machine_dir, const std::string& name) {
    check_name(name);
    std::string machine = absolute(machine_dir);
    std::error_code ec;
    if (!fs::is_directory(machine, ec)) throw Failure(EXIT_BAD_USAGE, "no machine folder " + machine_dir);
    std::string kept = snapshots_dir(machine) + "/" + name;
    if (!fs::exists(manifest_path(kept), ec))
        throw Failure(EXIT_BAD_USAGE, "the machine " + machine_dir + " has no snapshot " + name +
                                          " (orvanpc snapshots lists them)");
    StateLock lock;
    std::string refusal = running(machine_dir, "restore");
    finish_machine_restore(machine_dir, lock, refusal);
    if (!lock.take_for_run(state_dir_of(machine))) throw Failure(EXIT_CANNOT_RUN, refusal);
    // Read under the lock, which delete_snapshot takes as well. The server comes from the
    // manifest, not from the present machine.toml, which is itself about to be replaced.
    Snapshot s = read_manifest(kept);
    std::string server = s.server.empty() ? "" : restore_target(machine, s.server);
    if (!server.empty()) {
        fs::create_directories(server, ec);  // a server folder removed since comes back too
        hold_server(server, lock.server, false, server_running(server, "restore"));
    }

    // The swaps: the folders, then server.toml, then machine.toml, so that a restore cut short
    // leaves configurations that name only folders that are there.
    Journal j{fresh_id(), name, machine, server, false, {}};
    // Runs parallel to j.swaps: sources[i] is copied to j.swaps[i].copy.
    std::vector<std::string> sources;
    auto plan = [&](const std::string& source, const std::string& target, bool folder, bool of_server) {
        // All targets are checked while planning, before the first copy, so an impossible swap is
        // refused early. Device and inode stay 0 until the copy exists.
        check_target(target, folder);
        j.swaps.push_back({target, copy_beside(target, j.id), 0, 0, of_server});
        sources.push_back(source);
    };
    for (const KeptFolder& f : s.folders) {
        // One volume among the contents is enough: a folder that is both drive C: and volume SYS
        // is marked as the server's.
        bool volume = std::any_of(f.holds.begin(), f.holds.end(), [](const std::string& h) { return h.rfind("volume ", 0) == 0; });
        plan(kept + "/" + f.kept, restore_target(machine, f.path), true, volume && !server.empty());
    }
    if (!server.empty()) plan(kept + "/server.toml", server + "/server.toml", false, true);
    plan(kept + "/machine.toml", machine + "/machine.toml", false, false);

    // Written before any copying, so that the places of the copies are on record if the restore is
    // cut short.
    write_journals(j);
    try {
        CopyCount count;
        for (size_t i = 0; i < j.swaps.size(); ++i) {
            Swap& sw = j.swaps[i];
            // The folders were planned first, so the indexes below s.folders.size() are folders
            // and the rest are the configuration files.
            if (i < s.folders.size()) copy_folder(sources[i], sw.copy, count);
            else copy_file(sources[i], sw.copy, count);
            Identity made = identity(sw.copy);
            sw.device = made.device;
            sw.inode = made.inode;
        }
        // Set only once every copy is whole and its identity known. From here the journal says
        // that targets may already have been swapped.
        j.swapping = true;
        write_journals(j);
    } catch (...) {
        // nothing swapped yet: the copies go, and the machine is as it was
        j.swapping = false;
        // A failure of the cleanup is only printed, so that the caller gets the error that stopped
        // the restore.
        try {
            finish_journal(j, journal_paths(j));
        } catch (const Failure& f) {
            std::fprintf(stderr, "orvanpc: %s\n", f.what());
        }
        throw;
    }
    pc::kill_point("restore-copied");
    // Outside the try block on purpose: once swapping begins, the cleanup above, which assumes
    // untouched targets, no longer applies. If this throws, finish_journal is not reached.
    make_swaps(j);
    finish_journal(j, journal_paths(j));  // the originals in the copies' places go, then the journals
    return s;
}

std::vector<Snapshot> list_snapshots(const std::string& machine_dir) {
    std::error_code ec;
    if (!fs::is_directory(machine_dir, ec)) throw Failure(EXIT_BAD_USAGE, "no machine folder " + machine_dir);
    std::vector<Snapshot> all;
    // Takes no lock, so it also works while the machine runs. Without a snapshots/ folder the loop
    // has nothing to visit and the list is empty.
    for (const auto& e : fs::directory_iterator(snapshots_dir(machine_dir), ec)) {
        std::string name = e.path().filename().string();
        if (name[0] == '.') continue;
        try {
            Snapshot s = read_manifest(e.path().string());
            // The folder's name wins over the one in the manifest, as it is what restore and
            // delete look for.
            s.name = name;
            all.push_back(s);
        } catch (const Failure& f) {
            // A folder that cannot be read is listed with its reason, and the others still appear.
            Snapshot broken;
            broken.name = name;
            broken.problem = fs::exists(manifest_path(e.path().string()), ec) ? f.what() : "no snapshot: it holds no snapshot.toml";
            all.push_back(broken);
        }
    }
    // Oldest first, ties by name. Broken entries have an empty time and so come before the rest.
    std::sort(all.begin(), all.end(), [](const Snapshot& a, const Snapshot& b) {
        return a.taken != b.taken ? a.taken < b.taken : a.name < b.name;
    });
    return all;
}

void delete_snapshot(const std::string& machine_dir, const std::string& name) {
    check_name(name);
    std::error_code ec;
    if (!fs::is_directory(machine_dir, ec)) throw Failure(EXIT_BAD_USAGE, "no machine folder " + machine_dir);
    std::string store = snapshots_dir(machine_dir);
    std::string whole = store + "/" + name;
    // Asks for no manifest, so a broken folder that list_snapshots reports can be deleted too.
    if (!fs::exists(fs::symlink_status(whole, ec)))
        throw Failure(EXIT_BAD_USAGE, "the machine " + machine_dir + " has no snapshot " + name +
                                          " (orvanpc snapshots lists them)");
    StateLock lock;
    std::string refusal = running(machine_dir, "deletion of a snapshot");
    finish_machine_restore(machine_dir, lock, refusal);
    if (!lock.take_for_run(state_dir_of(machine_dir))) throw Failure(EXIT_CANNOT_RUN, refusal);
    // Renamed first: what is left of it when the removal is cut short is no snapshot.
    std::string going = store + "/" + UNFINISHED + name + "-" + fresh_id();
    if (rename(whole.c_str(), going.c_str()) != 0)
        throw Failure(EXIT_CANNOT_RUN, "cannot remove " + whole + ": " + std::strerror(errno));
    remove_behind({going});
}

std::string restore_command(const std::string& machine_dir, const std::string& name) {
    // The command is meant for a shell, so a folder with any other character, or an empty one, is
    // put in single quotes. The snapshot's name needs none, given the characters
    // snapshot_name_problem allows.
    bool plain = !machine_dir.empty() && std::all_of(machine_dir.begin(), machine_dir.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,=:@%", c);
    });
    std::string dir = machine_dir;
    if (!plain) {
        dir = "'";
        // A single quote cannot stand inside single quotes, so each one closes them, adds an
        // escaped quote and opens them again: /m/old'pc becomes '/m/old'\''pc'.
        for (char c : machine_dir) dir += c == '\'' ? std::string("'\\''") : std::string(1, c);
        dir += "'";
    }
    return "orvanpc restore -m " + dir + " " + name;
}

}  // namespace orvanpc
