// What find first and next (4Eh, 4Fh) keep for a program between its calls: the directories it
// searched, numbered for the find records, and snapshots of the entries its searches found.
// Each program has its own (Machine::searches); directories.cpp describes the find record.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/drives/drive.h"

namespace pc {

constexpr size_t SEARCH_SNAPSHOTS = 32;

struct SearchDir {
    int drive;
    DosPath path;
};

struct SearchSnapshot {
    uint16_t serial = 0;  // 0: free
    uint16_t dir = 0;
    std::string pattern;
    uint8_t mask = 0;
    std::vector<DirEntry> entries;
};

struct Searches {
    std::vector<SearchDir> dirs;
    std::unordered_map<std::string, uint16_t> dir_numbers;
    std::array<SearchSnapshot, SEARCH_SNAPSHOTS> snapshots;
    uint16_t next_serial = 1;
};

}  // namespace pc
