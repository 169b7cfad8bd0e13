#include "pc/process/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/channel.h"
#include "pc/kill_point.h"
#include "pc/machine.h"
#include "pc/text.h"

extern char** environ;

namespace pc {

namespace {

// The folder of this process's own executable: every program of the PC is built beside it.
std::string bin_folder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, size_t(n));
    return path.substr(0, path.rfind('/'));
}

constexpr const char* STUB_MAGIC = "ORVANPC-PROGRAM ";

// The descriptor of the machine's run lock that every program of a run holds open.
constexpr const char* ENV_LOCK = "ORVANPC_LOCK";

// The run lock this process holds: the one given, else the one it inherited, else -1.
int run_lock(int given) {
    if (given >= 0) return given;
    const char* env = std::getenv(ENV_LOCK);
    return env ? std::atoi(env) : -1;
}

// What a program's host process starts with.
struct ChildStart {
    const char* exe;
    char* const* argv;
    char* const* envp;
    bool leads_group;  // the outermost program of a run
    int lock;          // the run lock it inherits, or -1
};

// Starts the host process of a program; its pid, or -1 when it could not start.
//
// A program lives no longer than the one that started it: it is killed when its parent ends,
// however that ends, and so is every program below it, level by level. It also holds the run
// lock open, so that the machine counts as running until the last of its programs has ended.
//
// The child shares this process's memory until its exec (vfork, as posix_spawn starts one): it
// makes only system calls, runs none of this process's signal handlers (every signal is blocked
// until its own are back at their defaults), and leaves why it could not exec in failure, which
// this process reads once the child has exec'd or ended.
pid_t start_child(const ChildStart& c) {
    sigset_t all, mask;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &mask);
    pid_t parent = getpid();
    volatile int failure = 0;
    pid_t pid = vfork();
    if (pid == 0) {
        int err = 0;
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) err = ESRCH;  // orphaned already
        // The outermost program leads a process group, so that a run can end all of it at once.
        if (!err && c.leads_group && setpgid(0, 0) != 0) err = errno;
        if (!err && c.lock >= 0 && fcntl(c.lock, F_SETFD, 0) != 0) err = errno;
        for (int sig = 1; !err && sig < NSIG; ++sig) {
            struct sigaction sa;
            if (sigaction(sig, nullptr, &sa) != 0 || sa.sa_handler == SIG_IGN || sa.sa_handler == SIG_DFL) continue;
            sa.sa_handler = SIG_DFL;
            sa.sa_flags = 0;
            sigaction(sig, &sa, nullptr);
        }
        if (!err) {
            sigprocmask(SIG_SETMASK, &mask, nullptr);
            execve(c.exe, c.argv, c.envp);
            err = errno;
        }
        failure = err ? err : ENOEXEC;
        _exit(127);
    }
    int err = pid < 0 ? errno : failure;
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (pid > 0 && err) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        return -1;
    }
    return pid;
}

}  // namespace

const std::vector<std::string>& registered_names() {
    static const std::vector<std::string> names = {
        // the kit
        "VERLIFT", "AUDITR", "START", "PRIMER",
        // the command interpreter and the stand-ins for the package's programs
        "COMMAND", "PKXARC", "TWO23", "RB4", "MARK", "RELEASE", "VLXREIDX", "VLXROPTS", "MAKEBAT", "PARMSHOW",
        // every program of the package's release 3, as its diskette sets carry them
        "ORVAN3",
        // the PC's own test programs
        "PCTEST", "KEYECHO", "DISKTEST",
    };
    return names;
}

std::optional<std::string> program_executable(const std::string& name) {
    const auto& names = registered_names();
    std::string key = upper(name);
    if (std::find(names.begin(), names.end(), key) == names.end()) return std::nullopt;
    static const std::string folder = bin_folder();
    return folder + "/" + lower(key);
}

std::string stub_text(const std::string& name) { return STUB_MAGIC + upper(name) + "\r\n"; }

std::optional<std::string> stub_program(const std::string& bytes) {
    size_t magic = strlen(STUB_MAGIC);
    if (bytes.compare(0, magic, STUB_MAGIC) != 0) return std::nullopt;
    size_t end = bytes.find_first_of("\r\n", magic);
    if (end == std::string::npos) return std::nullopt;
    std::string name = upper(bytes.substr(magic, end - magic));
    if (!program_executable(name)) return std::nullopt;
    return name;
}

std::vector<std::string> env_entries(const std::string& block) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < block.size() && block[i] != '\0') {
        size_t end = block.find('\0', i);
        if (end == std::string::npos) end = block.size();
        out.push_back(block.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

std::string env_block(const std::vector<std::string>& entries) {
    std::string block;
    for (const auto& e : entries) {
        block += e;
        block.push_back('\0');
    }
    block.push_back('\0');
    return block;
}

void write_slot(ProcessSlot& slot, const ProgramStart& p) {
    set_slot_text(slot.program, p.dos_path);
    // DOS's command tail starts with the blank that followed the program name.
    std::string tail = p.tail.empty() || p.tail[0] == ' ' ? p.tail : " " + p.tail;
    uint8_t count = uint8_t(std::min<size_t>(tail.size(), 126));
    slot.tail[0] = count;
    std::memcpy(slot.tail + 1, tail.data(), count);
    slot.tail[1 + count] = '\r';
    size_t env = std::min<size_t>(p.env.size(), ENV_MAX);
    std::memcpy(slot.env, p.env.data(), env);
    slot.env_size = uint16_t(env);
    slot.return_code = 0;
    slot.exit_type = 0;
}

void set_default_handles(ProcessSlot& slot) {
    for (int h = 0; h < HANDLES; ++h) {
        slot.handles[h] = {};
        slot.handles[h].host_fd = -1;
        slot.handles[h].system_file = NO_SYSTEM_FILE;
    }
    // CON for standard input, output and error, which share its entry of the system file table;
    // AUX and PRN after it, with nothing attached.
    for (int h = 0; h < 3; ++h) slot.handles[h].device = 1, slot.handles[h].system_file = 0;
    slot.handles[3].device = 2, slot.handles[3].system_file = 1;
    slot.handles[4].device = 2, slot.handles[4].system_file = 2;
}

int spawn_program(const ProgramStart& p, int depth, const std::string& state_dir, int console_fd, int lock_fd) {
    Kernel* k = machine().kernel;
    if (!k || depth < 0 || depth >= MAX_DEPTH) return -1;
    ProcessSlot& slot = k->processes[depth];
    write_slot(slot, p);
    if (depth == 0) set_default_handles(slot);

    // The child inherits the channel and the host files behind its handles, besides the host's
    // standard streams; the PC opens its other descriptors close-on-exec.
    std::vector<int> keep{console_fd};
    for (const HandleSlot& h : slot.handles)
        if (h.host_fd >= 0) keep.push_back(h.host_fd);
    for (int fd : keep) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    int lock = run_lock(lock_fd);

    std::vector<std::string> env_strings;
    // The machine's own variables are set afresh below; a test's kill point goes on to every program.
    const std::string kill_at = std::string(KILL_AT_VARIABLE) + "=";
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "ORVANPC_", 8) != 0 || strncmp(*e, kill_at.c_str(), kill_at.size()) == 0) env_strings.emplace_back(*e);
    env_strings.push_back(std::string(channel::ENV_STATE) + "=" + state_dir);
    env_strings.push_back(std::string(channel::ENV_CONSOLE) + "=" + std::to_string(console_fd));
    env_strings.push_back(std::string(channel::ENV_DEPTH) + "=" + std::to_string(depth));
    if (lock >= 0) env_strings.push_back(std::string(ENV_LOCK) + "=" + std::to_string(lock));
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = p.executable;
    char* argv[] = {exe.data(), nullptr};

    pid_t pid = start_child({exe.c_str(), argv, envp.data(), depth == 0, lock});
    return pid > 0 ? int(pid) : -1;
}

}  // namespace pc
