// The NetWare shell's logical records as the shell keeps them for a program (Machine::
// logical_records); records.cpp serves the calls on them.
#pragma once
#include <memory>
#include <string>

#include "pc/drives/drive.h"

namespace pc {

enum class RecordHold { none, exclusive, shareable };

struct LogicalRecord {
    std::string name;
    RecordHold hold = RecordHold::none;
    std::unique_ptr<File> file;  // the file the lock is on, open while it is held
};

}  // namespace pc
