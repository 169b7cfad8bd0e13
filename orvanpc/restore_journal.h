// The journal of a restore, which makes it safe against being killed half-way. A restore first
// copies each folder and file of the snapshot beside the one it replaces, then swaps each copy
// with its original in one step of the host (rename with RENAME_EXCHANGE), then removes the
// originals. The journal, written and synced before each phase, lists the swaps; the next orvanpc
// command that works on the machine finds it and takes the restore to its end: a restore killed
// while copying leaves the machine as it was (the copies are removed), one killed later leaves it
// as the snapshot (the swaps not yet made are made).
//
// The journal lives in the machine's state folder. The swaps of a server folder's volumes (and
// its server.toml) are also in a journal in the server folder, so that a run of any workstation
// of the server finishes them before it starts.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "orvanpc/machine_folder.h"

namespace orvanpc {

// One folder or file a restore puts back: its place, and the copy beside it that takes the place.
struct Swap {
    std::string target;  // absolute host path
    std::string copy;    // absolute host path, in target's folder
    dev_t device = 0;    // the copy's identity once it is whole, so that a swap is made only once
    ino_t inode = 0;
    bool of_server = false;  // a volume of the server, or its server.toml: in the server's journal too
};

struct Journal {
    std::string id;         // this restore's own, also in the names of its copies
    std::string snapshot;   // the name of the snapshot, for messages
    std::string machine;    // the machine folder, absolute
    std::string server;     // the server folder whose lock guards the swaps of its volumes, "" for none
    bool swapping = false;  // false: the copies are being made
    std::vector<Swap> swaps;
};

// Where a machine's journal and a server's journal are.
std::string machine_journal(const std::string& machine_dir);
std::string server_journal(const std::string& server_dir);

// Writes the machine's journal, and the server's with the swaps of its side, each in one step
// and synced: a kill leaves the old one or the new one.
void write_journals(const Journal& journal);
// The journal files of a restore: the server's (when it has a server), then the machine's.
std::vector<std::string> journal_paths(const Journal& journal);

// Takes the journal to its end, as its phase says, and removes the journal files at paths.
// Returns what it told of the restore ("the restore of NAME cut short was finished").
std::string finish_journal(const Journal& journal, const std::vector<std::string>& paths);

// Makes the swaps of a journal in the swapping phase, in their order. When the host refuses one,
// those made are undone and the copies removed (the machine is as it was), and a Failure says
// why; one that cannot be undone is left to the next command, which finishes the restore.
void make_swaps(Journal& journal);

// A restore of the machine cut short, taken to its end before a command works on the machine:
// when the machine's journal is there, takes the machine's lock (refusal: the message when the
// machine runs) and finishes it. True when there was one.
bool finish_machine_restore(const std::string& machine_dir, StateLock& lock, const std::string& refusal);

// Takes the server's lock alone, or shared for a run (refusal: the message when it cannot be
// taken), after finishing a restore of the server's volumes cut short. True when there was one.
bool hold_server(const std::string& server_dir, ServerLock& lock, bool for_run, const std::string& refusal);

}  // namespace orvanpc
