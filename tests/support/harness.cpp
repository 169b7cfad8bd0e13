/*
 * Supports the tests with temporary folders, whole-file reads and writes, and child processes run
 * to their end. Both orvanpc entry points build their argument list in one helper and hand it to
 * run_host, which spawns the child, waits for it and returns its status and captured output. Each
 * run captures into its own TempDir, so runs share no capture files.
 */
#include "tests/support/harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "pc/kill_point.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testing_support {

std::string bin_dir() { return ORVAN_BIN; }
std::string source_dir() { return ORVAN_SOURCE; }

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs this writable string, which afterwards
    // holds the real folder name.
    std::string tmpl = (fs::temp_directory_path() / "orvan-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // read-only files and folders must not stop the clean-up
    for (auto& e : fs::recursive_directory_iterator(path_, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open is caught here too, since writing to a failed stream leaves it failed.
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

static std::string slurp(int fd) {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
}

RunResult run_host(const std::vector<std::string>& argv) {
    TempDir tmp;
    // Files rather than pipes: a child with much output cannot block on a full pipe while the
    // parent sits in waitpid.
    std::string out_path = tmp / "out", err_path = tmp / "err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    RunResult r;
    // posix_spawn does not search PATH, so argv[0] must be a path. When the spawn fails, status
    // keeps its -1.
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&fa);
        r.err = "cannot start " + argv[0];
        return r;
    }
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    waitpid(pid, &st, 0);
    // A child ended by SIGKILL (9) gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    int fd = open(out_path.c_str(), O_RDONLY);
    r.out = slurp(fd);
    close(fd);
    fd = open(err_path.c_str(), O_RDONLY);
    r.err = slurp(fd);
    close(fd);
    return r;
}

namespace {

// {"run", "--keys", "k"} with machine folder "/m" becomes bin/orvanpc run -m /m --keys k.
std::vector<std::string> orvanpc_argv(const std::vector<std::string>& args, const std::string& machine_dir,
                                      const std::string& bin) {
    std::vector<std::string> argv{bin + "/orvanpc"};
    if (!args.empty()) argv.push_back(args[0]);
    if (!machine_dir.empty()) {
        argv.push_back("-m");
        argv.push_back(machine_dir);
    }
    for (size_t i = 1; i < args.size(); ++i) argv.push_back(args[i]);
    return argv;
}

}  // namespace

RunResult orvanpc(const std::vector<std::string>& args, const std::string& machine_dir, const std::string& bin) {
    return run_host(orvanpc_argv(args, machine_dir, bin));
}

RunResult orvanpc_killed_at(const std::string& step, const std::vector<std::string>& args, const std::string& machine_dir) {
    std::vector<std::string> argv = orvanpc_argv(args, machine_dir, bin_dir());
    // env sets the variable for the child alone, then replaces itself with orvanpc in the same
    // process, so a kill reaches run_host as a signal status.
    argv.insert(argv.begin(), {"/usr/bin/env", std::string(pc::KILL_AT_VARIABLE) + "=" + step});
    return run_host(argv);
}

}  // namespace testing_support
