// Writing planned sets: each set a folder named by its code, each diskette a diskette folder
// (DISKn with its .diskette.toml) or a FAT12 image (DISKn.IMG), every file with the stamp's time.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "orvanpc/set_plan.h"

namespace orvanpc {

// Writes the sets on diskettes of the PC's type `type` into the folder `into`, which exists;
// gives one line of the summary for each set. Throws std::runtime_error with the reason when a
// file or folder cannot be written, leaving what it wrote for the caller to remove.
std::string write_sets(const std::vector<PlannedSet>& plans, uint8_t type, const std::tm& moment, bool images,
                       const std::string& into);

}  // namespace orvanpc
