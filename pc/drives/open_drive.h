// The back-end of a drive letter, from what the kernel's drive table says of it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/drives/drive.h"
#include "pc/kernel.h"

namespace pc {

// A host folder drive, a diskette in a floppy drive (folder or image), or an empty floppy drive
// that answers "not ready". Null for a letter with no drive.
std::unique_ptr<Drive> open_drive(const DriveSlot& slot);

// A hard disk or network volume on a host folder, with what its folder holds kept as the
// machine's figure, which every program shares.
std::unique_ptr<Drive> open_host_folder(const std::string& folder, uint64_t capacity, uint32_t cluster,
                                        const std::string& label);

}  // namespace pc
