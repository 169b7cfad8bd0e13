#include "orvanpc/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvanpc/machine_folder.h"

namespace orvanpc {

namespace {

std::string too_large(const std::string& what, const std::string& path, size_t limit) {
    return "the " + what + " " + path + " is larger than " + std::to_string(limit >> 10) + " KiB, more than a " + what +
           " may be";
}

// Why the file with stat st cannot be read as the operator's input, "" when it can.
std::string unfit(const struct stat& st, const std::string& path, const std::string& what, size_t limit) {
    if (S_ISDIR(st.st_mode)) return "the " + what + " " + path + " is a folder, not a file";
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return "the " + what + " " + path + " is no regular file";
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) return too_large(what, path, limit);
    return "";
}

[[noreturn]] void cannot_read(const std::string& what, const std::string& path, int err) {
    throw Failure(EXIT_BAD_USAGE, "cannot read " + what + " " + path + ": " + strerror(err));
}

}  // namespace

std::string read_input_file(const std::string& path, const std::string& what, size_t limit) {
    // Its kind is looked at before it is opened, as opening a device may wait or act; a pipe is
    // read as the shell's <(...) gives it.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) cannot_read(what, path, errno);
    if (std::string why = unfit(st, path, what, limit); !why.empty()) throw Failure(EXIT_BAD_USAGE, why);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) cannot_read(what, path, errno);
    std::string why = fstat(fd, &st) != 0 ? "cannot read " + what + " " + path : unfit(st, path, what, limit);
    if (!why.empty()) {
        close(fd);
        throw Failure(EXIT_BAD_USAGE, why);
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int err = errno;
            close(fd);
            cannot_read(what, path, err);
        }
        if (got == 0) break;
        bytes.append(buf, size_t(got));
        // A pipe or a growing file tells its size only by being read.
        if (bytes.size() > limit) {
            close(fd);
            throw Failure(EXIT_BAD_USAGE, too_large(what, path, limit));
        }
    }
    close(fd);
    return bytes;
}

}  // namespace orvanpc
