// Machines to keep in snapshots and put back, and what the host holds of them, entry by entry, to
// tell "exactly as before" from anything else.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/machine.h"

namespace snapshots_test {

using Tree = std::map<std::string, std::string>;

// Every entry under folder (the folder itself as "."), without following links: its kind, its
// permission bits, its modification time to the nanosecond, its DOS attributes (user.DOSATTRIB),
// a file's bytes and hard-link count, a link's target. Nothing when the folder is not there.
Tree tree(const std::string& folder);

// A file's entry alone, as tree() describes it.
std::string entry(const std::string& path);

// What the tree of a folder differs in from another: "+ NAME", "- NAME", "~ NAME" lines.
std::string differences(const Tree& before, const Tree& after);

// A machine with drives C: (drives/C) and D: (drives/D) and the server folder ../server beside
// it, with volumes SYS and VOL1 (folder vol1). Each holds files, folders, an empty folder, DOS
// attributes, set times, and C: a link that leads out of the drive. C:\ holds COMMAND and PCTEST.
class TwoDrivesAndServer {
public:
    TwoDrivesAndServer();
    testing_support::TestMachine m;
    std::string server() const { return m.beside("server"); }

    // The trees of C:, D:, SYS and VOL1, and machine.toml and server.toml as entries, in one.
    Tree whole() const;
    // A change of each kind: through DOS (attributes, a file rewritten, one deleted, one made,
    // a folder made), on the host (a time, an empty folder removed, a file added on each
    // volume), and machine.toml and server.toml edited.
    void change_everything() const;
};

// Entries beside the folders a restore works on whose names show a restore's copy, and the
// snapshots' unfinished folders: what a restore or snapshot that was cut short leaves until the
// next command finishes it.
std::vector<std::string> leftovers(const std::vector<std::string>& folders);

// A machine running "COMMAND /C LOOP.BAT" (a batch file that appends to C:\LOG.TXT forever)
// through orvanpc, in the background, from its start until the object goes.
class RunningMachine {
public:
    explicit RunningMachine(const testing_support::TestMachine& m);
    ~RunningMachine();

private:
    pid_t pid_ = -1;
};

}  // namespace snapshots_test
