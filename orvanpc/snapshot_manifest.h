// What a snapshot holds, as its file snapshot.toml says: when it was taken, the folders it keeps
// (each with its place relative to the machine folder and the drives and volumes it holds), and
// how much. A snapshot is the folder MACHINE/snapshots/NAME:
//
//     snapshot.toml     this description, written last: a folder without it is no snapshot
//     machine.toml      the machine's configuration
//     server.toml       the server's, when the machine names a server folder
//     drive-C/          each kept folder, named for the first drive or volume it holds
//     volume-SYS/
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orvanpc {

struct KeptFolder {
    std::string kept;                // its folder in the snapshot: "drive-C", "volume-SYS"
    std::string path;                // its place, relative to the machine folder: "drives/C"
    std::vector<std::string> holds;  // "drive C:", "volume SYS"
};

struct Snapshot {
    std::string name;
    std::string taken;               // local time, "2024-05-01 10:00:00"
    uint64_t files = 0, bytes = 0;   // the regular files kept and their bytes
    uint64_t reflinked = 0;          // of the files, those kept as reflinks
    std::string server;              // the server folder, relative to the machine folder; "" for none
    std::vector<KeptFolder> folders;
    std::string problem;             // in a list: why a folder of snapshots/ is no snapshot, "" for one
};

// Why name can be no snapshot's name, "" when it can: letters, digits, "-", "_" and "." only, 1
// to 64 of them, starting with a letter, a digit or "_".
std::string snapshot_name_problem(const std::string& name);

// The description file of a snapshot folder.
std::string manifest_path(const std::string& snapshot_dir);
void write_manifest(const std::string& snapshot_dir, const Snapshot& s);
// Throws Failure (status 2) when the folder holds no description, or a faulty one.
Snapshot read_manifest(const std::string& snapshot_dir);

// "200.0M", "12.5K", "300 bytes".
std::string shown_size(uint64_t bytes);

}  // namespace orvanpc
