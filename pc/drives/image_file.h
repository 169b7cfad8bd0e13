// A file of a FAT12 image open through DOS's handles: every call looks at the image afresh through
// the file's directory entry and writes through at once, in the order that leaves at most lost
// clusters when the program is killed between two writes.
#pragma once
#include <memory>

#include "pc/drives/drive.h"
#include "pc/drives/image_disk.h"
#include "pc/drives/image_ticket.h"

namespace pc::image {

// The file whose entry the ticket names, on the open image v. ticket_fd: the descriptor it was
// inherited by, or -1 to make one when a child needs it.
std::unique_ptr<File> image_file(std::shared_ptr<ImageVolume> v, Ticket t, int ticket_fd);

}  // namespace pc::image
