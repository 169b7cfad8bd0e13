// How a set's files go onto the diskettes of a type: in the description's order, each diskette
// filled to its last free cluster, a file that does not fit the rest of a diskette split across
// it and the next ones; each diskette with its label and identity file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvanpc/set_description.h"

namespace orvanpc {

// The part of a file that one diskette holds, under the file's name and in its directory.
struct Piece {
    const SetFile* file = nullptr;
    uint64_t from = 0, length = 0;

    void fill(char* out) const { file->fill(from, length, out); }
};

struct Diskette {
    int number = 1;                       // as its set numbers it (from 1)
    std::string label;
    std::optional<std::string> identity;  // the bytes of QPPLUS.ID
    std::vector<Piece> pieces;
    bool write_protected = false;
    std::vector<std::string> damaged;     // DOS paths of files on bad sectors

    // A piece by its DOS path ("PGMS\GLPOST.EXE"), nullptr when this diskette has none.
    const Piece* piece(const std::string& dos_path) const;
};

struct PlannedSet {
    const SetDescription* set = nullptr;
    std::vector<Diskette> diskettes;  // in the order of their folders DISK1, DISK2, ...
};

// The set on diskettes of the PC's type `type` (0 360K ... 3 1.44M) as FORMAT lays them out,
// every diskette's identity file carrying the stamp ("mm-dd-yyyy hh:mm:ss"). Throws
// std::runtime_error when the set cannot be laid out so (a two-pass set whose root files do not
// fit its first diskette with a program).
PlannedSet plan_set(const SetDescription& set, uint8_t type, const std::string& stamp);

}  // namespace orvanpc
