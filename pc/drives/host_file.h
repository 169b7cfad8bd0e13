// A file of a host folder drive, open for DOS: its transfers go straight to the host file, and
// its handles share what they know of its size. Also what the drive and its files share: the
// count of the PC's own changes and the DOS meaning of a failed host call.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>

#include "pc/drives/drive.h"
#include "pc/drives/host_fd.h"
#include "pc/drives/host_space.h"

namespace pc {

// The PC's own changes to files and directories of host folder drives, in this program: what a
// walk saw of an entry holds only while it is unchanged.
inline uint64_t host_own_changes = 0;

// What the drive was doing when a host call failed.
enum class Doing { reading, writing };

// The DOS error or device error of a host call that failed with err.
Status host_failure(int err, Doing doing);
Status write_protected();

// What a file's transfers meet besides its access: a diskette's tab and bad sectors.
struct Medium {
    bool write_protected = false;
    bool damaged = false;  // reads fail with a data error
};

// The file open through fd, whose stat of a moment ago is st, taking its room from space.
std::unique_ptr<File> host_file(HostFd fd, const struct stat& st, std::shared_ptr<HostSpace> space, OpenFor how,
                                Medium medium);

}  // namespace pc
