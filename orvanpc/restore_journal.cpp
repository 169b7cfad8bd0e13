#include "orvanpc/restore_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "orvanpc/host_copy.h"
#include "pc/kill_point.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

// A rename or unlink is sure to outlast a power cut only once the folder holding the entry is
// synced. This is best effort: a folder that cannot be opened or synced raises no error.
void sync_folder(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

Journal read_journal(const std::string& path) {
    toml::table t;
    try {
        t = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        throw Failure(EXIT_CANNOT_RUN, "the journal of a restore cut short, " + path + ", cannot be read: " +
                                           std::string(e.description()));
    }
    Journal j;
    j.id = t["id"].value_or(std::string());
    j.snapshot = t["snapshot"].value_or(std::string());
    j.machine = t["machine"].value_or(std::string());
    j.server = t["server"].value_or(std::string());
    // Any phase other than "swapping", a missing one included, counts as copying, which sends
    // finish_journal to removing the copies.
    j.swapping = t["phase"].value_or(std::string()) == "swapping";
    if (const toml::array* swaps = t["swap"].as_array()) {
        for (const toml::node& n : *swaps) {
            const toml::table* s = n.as_table();
            if (!s) continue;
            Swap swap;
            swap.target = (*s)["target"].value_or(std::string());
            swap.copy = (*s)["copy"].value_or(std::string());
            swap.device = dev_t((*s)["device"].value_or(int64_t(0)));
            swap.inode = ino_t((*s)["inode"].value_or(int64_t(0)));
            swap.of_server = (*s)["of_server"].value_or(false);
            if (swap.target.empty() || swap.copy.empty())
                throw Failure(EXIT_CANNOT_RUN, "the journal of a restore cut short, " + path + ", names no place of a swap");
            j.swaps.push_back(swap);
        }
    }
    return j;
}

// Whether the entry at path is the one with this identity.
bool is(const std::string& path, dev_t device, ino_t inode) {
    struct stat st;
    // lstat, so that a symbolic link is judged as itself and not as what it points to; an entry
    // that is not there is no match.
    return lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

bool there(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Writes the journal at path in one step, synced: a kill leaves the old one or the new one.
void write_journal(const std::string& path, const Journal& journal) {
    toml::array swaps;
    for (const Swap& s : journal.swaps)
        swaps.push_back(toml::table{{"target", s.target},
                                    {"copy", s.copy},
                                    {"device", int64_t(s.device)},
                                    {"inode", int64_t(s.inode)},
                                    {"of_server", s.of_server}});
    toml::table t{{"id", journal.id},
                  {"snapshot", journal.snapshot},
                  {"machine", journal.machine},
                  {"phase", journal.swapping ? "swapping" : "copying"},
                  {"swap", swaps}};
    if (!journal.server.empty()) t.insert("server", journal.server);
    std::ostringstream text;
    text << "# A restore of a snapshot under way: orvanpc finishes it if it was cut short.\n" << t << "\n";
    std::string bytes = text.str();

    // The new text goes to a file beside the old one and is synced before the rename. Renamed
    // unsynced, the journal could be found empty after a power cut.
    std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
    int error = errno;
    if (fd >= 0 && close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        unlink(temporary.c_str());
        throw Failure(EXIT_CANNOT_RUN, "cannot write " + path + ": " + std::strerror(error));
    }
    sync_folder(fs::path(path).parent_path().string());
}

void remove_journal(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        throw Failure(EXIT_CANNOT_RUN, "cannot remove " + path + ": " + std::strerror(errno));
    sync_folder(fs::path(path).parent_path().string());
}

// A swap of the journal: the copy takes the target's place and the target the copy's (a target
// that is not there is the copy, renamed). 0, or the host's error.
int exchange(const Swap& swap) {
    // RENAME_EXCHANGE needs both entries to exist, hence the second form for a target that is not
    // there. RENAME_NOREPLACE then fails, and overwrites nothing, if something has appeared at the
    // target meanwhile.
    int done = there(swap.target) ? renameat2(AT_FDCWD, swap.copy.c_str(), AT_FDCWD, swap.target.c_str(), RENAME_EXCHANGE)
                                  : renameat2(AT_FDCWD, swap.copy.c_str(), AT_FDCWD, swap.target.c_str(), RENAME_NOREPLACE);
    return done == 0 ? 0 : errno;
}

// A swap undone: the original in the copy's place goes back (a target that was not there goes
// back to being the copy).
int undo(const Swap& swap) {
    // After a plain rename the copy's place is empty, and that tells the two forms apart here:
    // something there is the original and is exchanged back, nothing there means the target is
    // moved back to the copy's name.
    int done = there(swap.copy) ? renameat2(AT_FDCWD, swap.copy.c_str(), AT_FDCWD, swap.target.c_str(), RENAME_EXCHANGE)
                                : renameat2(AT_FDCWD, swap.target.c_str(), AT_FDCWD, swap.copy.c_str(), RENAME_NOREPLACE);
    return done == 0 ? 0 : errno;
}

}  // namespace

std::string machine_journal(const std::string& machine_dir) { return state_dir_of(machine_dir) + "/restore-journal"; }

std::string server_journal(const std::string& server_dir) { return server_dir + "/restore-journal"; }

void write_journals(const Journal& journal) {
    // The machine's journal lists all the swaps, so it is written first and, by the order of
    // journal_paths, removed last: a kill between the two files leaves the complete list.
    write_journal(machine_journal(journal.machine), journal);
    if (journal.server.empty()) return;
    Journal of_server = journal;
    of_server.swaps.clear();
    for (const Swap& s : journal.swaps)
        if (s.of_server) of_server.swaps.push_back(s);
    write_journal(server_journal(journal.server), of_server);
}

std::vector<std::string> journal_paths(const Journal& journal) {
    std::vector<std::string> paths;
    if (!journal.server.empty()) paths.push_back(server_journal(journal.server));
    paths.push_back(machine_journal(journal.machine));
    return paths;
}

void make_swaps(Journal& journal) {
    for (size_t i = 0; i < journal.swaps.size(); ++i) {
        if (int error = exchange(journal.swaps[i])) {
            std::string why = "cannot put " + journal.swaps[i].target + " back: " + std::strerror(error);
            for (size_t k = i; k-- > 0;)
                if (undo(journal.swaps[k]) != 0)
                    throw Failure(EXIT_CANNOT_RUN, why + "; the next orvanpc run, snapshot or restore of the machine "
                                                         "finishes the restore");
            journal.swapping = false;
            finish_journal(journal, journal_paths(journal));
            throw Failure(EXIT_CANNOT_RUN, why + "; the machine is as it was");
        }
        pc::kill_point("restore-swap");
    }
}

std::string finish_journal(const Journal& journal, const std::vector<std::string>& paths) {
    std::string told;
    if (!journal.swapping) {
        // Cut short while copying: the copies go, and the machine is as it was.
        std::vector<std::string> copies;
        for (const Swap& s : journal.swaps) copies.push_back(s.copy);
        remove_behind(copies);
        told = "the restore of " + journal.snapshot + " cut short while copying was undone";
    } else {
        // Cut short while swapping: the swaps not yet made are made, then the originals go.
        for (const Swap& s : journal.swaps) {
            if (!is(s.copy, s.device, s.inode)) continue;  // made already
            if (int error = exchange(s))
                throw Failure(EXIT_CANNOT_RUN, "cannot put " + s.target + " back from " + s.copy + ": " +
                                                   std::strerror(error) + "; the next orvanpc run, snapshot or restore "
                                                   "of the machine tries again");
            pc::kill_point("restore-swap");
        }
        // what the copy's place holds now is the original, once the copy is in the target's place
        std::vector<std::string> originals;
        for (const Swap& s : journal.swaps)
            if (is(s.target, s.device, s.inode)) originals.push_back(s.copy);
        remove_behind(originals);
        told = "the restore of " + journal.snapshot + " cut short was finished";
    }
    for (const std::string& p : paths) remove_journal(p);
    return told;
}

// The first look at the journal is made without the lock, so it is repeated once the lock is held.
// The lock is not released here: after a journal was seen, the caller goes on holding it.
bool finish_machine_restore(const std::string& machine_dir, StateLock& lock, const std::string& refusal) {
    std::string path = machine_journal(machine_dir);
    if (!there(path)) return false;
    if (!lock.take_for_run(state_dir_of(machine_dir))) throw Failure(EXIT_CANNOT_RUN, refusal);
    if (!there(path)) return false;  // finished by the one that held the lock
    Journal j = read_journal(path);
    std::vector<std::string> paths{path};
    // Local to this call, so the server's lock goes on return or throw, while the machine's stays
    // with the caller.
    ServerLock server;
    if (!j.server.empty()) {
        if (!server.take(j.server, true))
            throw Failure(EXIT_CANNOT_RUN, "a restore of " + j.snapshot + " was cut short and cannot be finished while "
                                           "a machine of the server " + j.server + " runs");
        // The server's journal is this restore's, or that of a later restore of another of its
        // machines, which goes first.
        std::string at = server_journal(j.server);
        if (there(at)) {
            Journal of_server = read_journal(at);
            // The same id means one restore with two journals, both removed at the end, the
            // server's first. With another id only the server's file is removed; the other
            // machine's own journal stays for that machine.
            if (of_server.id == j.id) paths.insert(paths.begin(), at);
            else std::fprintf(stderr, "orvanpc: %s\n", finish_journal(of_server, {at}).c_str());
        }
    }
    std::fprintf(stderr, "orvanpc: %s\n", finish_journal(j, paths).c_str());
    return true;
}

bool hold_server(const std::string& server_dir, ServerLock& lock, bool for_run, const std::string& refusal) {
    std::string path = server_journal(server_dir);
    bool finished = false;
    // A run with no journal in sight goes straight to the shared lock, so that workstations of one
    // server do not shut each other out. Otherwise the lock is taken alone, since finishing a
    // restore moves volumes.
    if (there(path) || !for_run) {
        if (!lock.take(server_dir, true)) throw Failure(EXIT_CANNOT_RUN, refusal);
        if (there(path)) {
            std::fprintf(stderr, "orvanpc: %s\n", finish_journal(read_journal(path), {path}).c_str());
            finished = true;
        }
        if (!for_run) return finished;
        // The lock is let go before it is taken shared, so another may get in between; the take
        // below can then still end in the refusal.
        lock.release();
    }
    if (!lock.take(server_dir, false)) throw Failure(EXIT_CANNOT_RUN, refusal);
    return finished;
}

}  // namespace orvanpc
