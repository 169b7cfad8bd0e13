// Snapshots of a machine: a way back from what a run did to its drives. A snapshot keeps the
// folders of the machine's hard disks and of its server's volumes, as they are on the host (files,
// folders, DOS's attributes, times, links), and machine.toml and server.toml; a restore puts all
// of them back exactly. Both are refused while the machine runs (or, for a server's volumes,
// while any machine of the server runs), and a restore is safe against being killed half-way
// (restore_journal.h). Snapshots live in MACHINE/snapshots/, which no drive can see.
//
//     Snapshot s = take_snapshot("build/demo", "before-verlift");
//     std::printf("%s\n", restore_command("build/demo", s.name).c_str());
#pragma once
#include <string>
#include <vector>

#include "orvanpc/snapshot_manifest.h"

namespace orvanpc {

// The folder of the machine's snapshots.
std::string snapshots_dir(const std::string& machine_dir);

// `orvanpc snapshot`: keeps the machine as it is now under name. Throws Failure: status 2 for a
// bad name, a name taken already, a bad machine folder or one whose drives cannot be kept (a
// drive's folder that holds the machine folder); status 1 while the machine runs, or when a
// copy fails (nothing is left of the snapshot then).
Snapshot take_snapshot(const std::string& machine_dir, const std::string& name);

// `orvanpc restore`: puts the machine back as the snapshot keeps it. Needs no machine.toml, nor a
// good one: it puts the snapshot's back. Throws Failure: status 2 for a bad name or no such
// snapshot; status 1 while the machine (or a machine of its server) runs, or when the copy fails
// (the machine is then as it was).
Snapshot restore_snapshot(const std::string& machine_dir, const std::string& name);

// `orvanpc snapshots`: the machine's snapshots, oldest first. A folder in snapshots/ that is no
// snapshot comes with its name and its problem.
std::vector<Snapshot> list_snapshots(const std::string& machine_dir);

// `orvanpc snapshot --delete`: removes a snapshot, at once as far as anyone sees (refused while
// the machine runs, as a restore might be reading it).
void delete_snapshot(const std::string& machine_dir, const std::string& name);

// The command that puts the machine back: "orvanpc restore -m DIR NAME".
std::string restore_command(const std::string& machine_dir, const std::string& name);

}  // namespace orvanpc
