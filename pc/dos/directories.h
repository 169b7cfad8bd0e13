// What find first and next (4Eh, 4Fh) keep for a program besides its find records: the
// directories it searched, numbered for the records, as DOS's records name a directory by its
// first cluster. Each program has its own (Machine::searches); directories.cpp describes the
// find record, which holds the rest of a search.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/drives/drive.h"

namespace pc {

struct SearchDir {
    int drive;
    DosPath path;
};

struct Searches {
    std::vector<SearchDir> dirs;
    std::unordered_map<std::string, uint16_t> dir_numbers;
};

}  // namespace pc
