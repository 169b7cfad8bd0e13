// Changing the diskette in a floppy drive of a machine, running or not, and the diskettes a
// machine has to choose from.
#pragma once
#include <string>
#include <vector>

#include "pc/config.h"
#include "pc/kernel.h"

namespace orvanpc {

// "A:" -> 0; a Failure (bad usage) for anything that is no drive letter with its colon.
int drive_index(const std::string& text);
// The absolute host path of the diskette at path (relative paths from base); a Failure (bad
// usage) naming the host path looked at when it is neither a diskette folder nor an .img or
// .ima image.
std::string diskette_host_path(const std::string& base, const std::string& path);
// Puts the diskette at host_path into floppy drive `drive`, or takes it out when host_path is
// empty. The drive's generation tells the machine's programs to look again.
void change_diskette(pc::Kernel& kernel, int drive, const std::string& host_path);
// A change to a floppy drive of a machine that is not running, kept in its state folder: the
// next run boots with it, as a diskette put into a switched-off PC is in the drive when it starts
// (host_path "" for an empty drive). Later changes to the same drive replace it.
void keep_for_next_run(const std::string& state_dir, int drive, const std::string& host_path);
// The diskettes a run boots with: machine.toml's, with the changes kept for it, which it takes
// (the run after it boots from machine.toml again).
void take_kept_changes(const std::string& state_dir, pc::MachineConfig& config);

// Tells a running front-end that a drive changed from outside (`orvanpc insert` in another
// terminal): it watches the time stamp of the machine's state file.
void announce_change(const std::string& state_dir);

// The host path of the diskette in a drive, "" when it is empty.
std::string diskette_in(const pc::Kernel& kernel, int drive);
// The volume label of a diskette, in UTF-8 for the operator's terminal: a diskette folder's from
// its .diskette.toml, an image's from its root directory (or boot sector); "" when it has none.
std::string diskette_label(const std::string& host_path);
// Why the diskette at host_path may not go into a drive of the machine whose state folder is
// state_dir, "" when it may: a diskette folder whose .diskette.toml does not read (its file, from
// the machine folder, with the line and the reason), or a folder that is, holds or lies in the
// state folder, where DOS could write over the machine's memory.
std::string refused_diskette(const std::string& host_path, const std::string& state_dir);
// Why DOS will not read the diskette at host_path, "" when it will: what `orvanpc insert` tells
// of a diskette it puts in all the same, as a drive takes any diskette.
std::string unreadable_reason(const std::string& host_path);
// A host path as the operator knows it: relative to the machine folder when inside it.
std::string shown_path(const pc::MachineConfig& config, const std::string& host_path);

// A diskette of the machine and where it comes from.
struct KnownDiskette {
    std::string host;    // absolute host path
    std::string label;   // "" when unlabelled
    std::string origin;  // "stack A: 2/3", "start A:", "diskettes/", "inserted"
};
// Every diskette of the machine: the stacks and start diskettes of machine.toml, those in the
// drives now, and those in the machine folder's diskettes/ (and its subfolders), each once.
std::vector<KnownDiskette> machine_diskettes(const pc::MachineConfig& config, const pc::Kernel& kernel);

}  // namespace orvanpc
