// What the host does in the baselines the benchmarks measure the PC against: a plain copy of a
// file and a process start.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace bench_support {

// from copied to a new file to, read and written in blocks of block_size bytes (at most 64 KiB).
inline bool host_copy_file(const std::string& from, const std::string& to, size_t block_size = 65536) {
    static char block[65536];
    if (block_size > sizeof block) block_size = sizeof block;
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    for (ssize_t n; ok && (n = read(in, block, block_size)) > 0;) ok = write(out, block, size_t(n)) == n;
    if (in >= 0) close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    return ok;
}

// One process started and waited for: /bin/true by posix_spawn, as cheap as a host start gets.
inline void spawn_true() {
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) == 0) {
        int status;
        waitpid(pid, &status, 0);
    }
}

}  // namespace bench_support
