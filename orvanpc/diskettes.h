// Changing the diskette in a floppy drive of a machine, running or not.
#pragma once
#include <string>

#include "pc/kernel.h"

namespace orvanpc {

// "A:" -> 0; a Failure (bad usage) for anything that is no drive letter with its colon.
int drive_index(const std::string& text);
// The absolute host path of the diskette at path (relative paths from base); a Failure (bad
// usage) when it is neither a diskette folder nor an .img or .ima image.
std::string diskette_host_path(const std::string& base, const std::string& path);
// Puts the diskette at host_path into floppy drive `drive`, or takes it out when host_path is
// empty. The drive's generation tells the machine's programs to look again.
void change_diskette(pc::Kernel& kernel, int drive, const std::string& host_path);

}  // namespace orvanpc
