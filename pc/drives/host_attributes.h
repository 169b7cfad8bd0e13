// DOS attributes on host entries. They live in the extended attribute user.DOSATTRIB as hex text
// ("0x21"), the form Samba and Wine read; read-only is also the host's write permission, so that
// it survives where a file system keeps no extended attributes.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace pc {

// Whether the host's write permission is off: DOS's read-only.
bool host_read_only(const struct stat& st);

// What the last component of a host path names for an attribute call: the entry itself, or,
// the entry being a symbolic link, what it leads to.
enum class PathEnd { entry, link_target };

// The attributes DOS sees for the entry at whole host path `host`, whose stat (of what it is,
// or leads to) is st: the stored ones, with read-only from the host's write permission and the
// directory bit from what the entry is. A file never given attributes counts as changed since
// the last backup, as every file DOS writes does.
uint8_t dos_attributes(const std::string& host, PathEnd end, const struct stat& st);
// The same for entry `name` of the directory open as dir_fd, whose whole host path is `host`:
// asked relative to the directory where the host can, which spares walking the whole path.
uint8_t dos_attributes_at(int dir_fd, const std::string& name, const std::string& host, PathEnd end,
                          const struct stat& st);

// Stores attributes on the entry open as descriptor fd (any kind, also one opened as a path
// only), whose stat is st: all of them in the extended attribute where the file system has them,
// read-only also as the host's write permission. 0, or the host's error.
int store_dos_attributes(int fd, const struct stat& st, uint8_t attributes);

}  // namespace pc
