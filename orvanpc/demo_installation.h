// The demo installation (docs/demo.md): a new machine folder with Orvan 2 on drive C: as the
// description says (orvanpc/demo_description.h), every release-3 diskette set in diskettes/, the
// Conversion set's first diskette in drive A: and A:'s stack in the order the conversion asks for
// the diskettes.
#pragma once
#include <string>
#include <vector>

#include "orvanpc/demo_description.h"

namespace orvanpc {

// A diskette of A:'s stack: its path in the machine folder and what the conversion asks it for.
struct StackDiskette {
    std::string path;  // "diskettes/QX/DISK1"
    std::string what;  // "System 1"
    std::string brief; // "QX1"
};

// The diskettes the conversion asks for, in its order, from the sets in the folder sets_dir
// (of the machine folder machine_dir): the Conversion set, the System set and each module's set
// that the first data directory marks in its "CL" record (rows 1 to 10 of the module table, in
// its order), then the Conversion set's first diskette again, which the start batch file's
// installation asks for.
std::vector<StackDiskette> conversion_stack(const DemoDescription& d, const std::string& machine_dir,
                                            const std::string& sets_dir);

// Makes the installation in dir, which is new or an empty folder: whole or not at all. Gives
// what it made, a line a folder and one for drive A:, for the operator. Throws Failure.
std::string make_demo_installation(const DemoDescription& d, const std::string& dir);

}  // namespace orvanpc
