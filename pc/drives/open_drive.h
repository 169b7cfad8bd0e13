// The back-end of a drive letter, from what the kernel's drive table says of it.
#pragma once
#include <memory>

#include "pc/drives/drive.h"
#include "pc/kernel.h"

namespace pc {

// A host folder drive, a diskette in a floppy drive (folder or image), or an empty floppy drive
// that answers "not ready". Null for a letter with no drive.
std::unique_ptr<Drive> open_drive(const DriveSlot& slot);

}  // namespace pc
