// What an open file of a FAT12 image carries for a child that inherits it: a descriptor of a
// small memory file (its "ticket") that names the image, the place of the file's directory entry
// and its name, and whose file offset is DOS's file pointer, as a host file's descriptor carries
// it. The child opens the image itself and finds the file by its entry, checking that the entry
// still names it.
#pragma once
#include <cstdint>
#include <string>

#include "pc/drives/drive.h"

namespace pc::image {

struct Ticket {
    std::string image;
    uint64_t entry_at = 0;
    std::string stored11;
    OpenFor how = OpenFor::read;
};

// A new ticket's descriptor (close-on-exec), or -1.
int write_ticket(const Ticket& t);
// The ticket an inherited descriptor holds; false when it holds none.
bool read_ticket(int fd, Ticket& t);

}  // namespace pc::image
