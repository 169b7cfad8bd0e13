#include "pc/drives/host_attributes.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "pc/drives/drive.h"

namespace pc {

namespace {

constexpr const char* ATTRIBUTE_NAME = "user.DOSATTRIB";

// getxattrat(2), the host's extended attribute of an entry of an open directory (Linux 6.13 on);
// its number is the same on every architecture. Asked once, it tells whether the host has it.
constexpr long GETXATTRAT = 464;
bool no_getxattrat = false;

struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

// The text of the attribute as its bytes: 0x.. in hex.
std::optional<uint8_t> parsed(char* buf, ssize_t n) {
    if (n < 3) return std::nullopt;
    buf[n] = '\0';
    if (buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return std::nullopt;
    char* stop = nullptr;
    unsigned long v = std::strtoul(buf + 2, &stop, 16);
    if (stop == buf + 2) return std::nullopt;
    return uint8_t(v);
}

// The attribute byte kept for a host entry, or nothing when it has none or its file system keeps
// none. Samba's binary form starts with the same hex text, so its files read as well.
std::optional<uint8_t> stored_attributes(const std::string& host, PathEnd end) {
    char buf[512];
    ssize_t n = end == PathEnd::link_target ? getxattr(host.c_str(), ATTRIBUTE_NAME, buf, sizeof buf - 1)
                                            : lgetxattr(host.c_str(), ATTRIBUTE_NAME, buf, sizeof buf - 1);
    return parsed(buf, n);
}

std::optional<uint8_t> stored_attributes_at(int dir_fd, const std::string& name, const std::string& host, PathEnd end) {
    if (dir_fd < 0 || no_getxattrat) return stored_attributes(host, end);
    char buf[512];
    XattrArgs args{reinterpret_cast<uintptr_t>(buf), sizeof buf - 1, 0};
    int flags = end == PathEnd::link_target ? 0 : AT_SYMLINK_NOFOLLOW;
    long n = syscall(GETXATTRAT, dir_fd, name.c_str(), flags, ATTRIBUTE_NAME, &args, sizeof args);
    if (n < 0 && errno == ENOSYS) {
        no_getxattrat = true;
        return stored_attributes(host, end);
    }
    return parsed(buf, ssize_t(n));
}

uint8_t attributes_of(std::optional<uint8_t> stored, const struct stat& st) {
    bool dir = S_ISDIR(st.st_mode);
    uint8_t a = stored ? uint8_t(*stored & ~(attr::READ_ONLY | attr::VOLUME | attr::DIRECTORY))
                       : (dir ? 0 : attr::ARCHIVE);
    if (dir) a |= attr::DIRECTORY;
    if (host_read_only(st)) a |= attr::READ_ONLY;
    return a;
}

}  // namespace

bool host_read_only(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

uint8_t dos_attributes(const std::string& host, PathEnd end, const struct stat& st) {
    return attributes_of(stored_attributes(host, end), st);
}

uint8_t dos_attributes_at(int dir_fd, const std::string& name, const std::string& host, PathEnd end,
                          const struct stat& st) {
    return attributes_of(stored_attributes_at(dir_fd, name, host, end), st);
}

int store_dos_attributes(int fd, const struct stat& st, uint8_t attributes) {
    bool dir = S_ISDIR(st.st_mode);
    uint8_t kept = uint8_t((attributes & ~(attr::VOLUME | attr::DIRECTORY)) | (dir ? attr::DIRECTORY : 0));
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", unsigned(kept));
    // fsetxattr and fchmod refuse a descriptor opened as a path only; its name in /proc reaches
    // the entry itself, whatever its name in its directory is now.
    int stored = fsetxattr(fd, ATTRIBUTE_NAME, text, std::strlen(text), 0);
    bool path_only = stored != 0 && errno == EBADF;
    std::string self = path_only ? "/proc/self/fd/" + std::to_string(fd) : "";
    if (path_only) stored = setxattr(self.c_str(), ATTRIBUTE_NAME, text, std::strlen(text), 0);
    // A file system without extended attributes keeps read-only alone.
    if (stored != 0 && errno == EROFS) return EROFS;
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & attr::READ_ONLY) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    if (wanted != mode && (path_only ? chmod(self.c_str(), wanted) : fchmod(fd, wanted)) != 0) return errno;
    return 0;
}

}  // namespace pc
