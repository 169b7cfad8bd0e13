#include "pc/process/programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc/channel.h"
#include "pc/machine.h"

extern char** environ;

namespace pc {

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// The folder of this process's own executable: every program of the PC is built beside it.
std::string bin_folder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, size_t(n));
    return path.substr(0, path.rfind('/'));
}

constexpr const char* STUB_MAGIC = "ORVANPC-PROGRAM ";

}  // namespace

const std::vector<std::string>& registered_names() {
    static const std::vector<std::string> names = {
        // the kit
        "VERLIFT", "AUDITR", "START", "PRIMER",
        // the command interpreter and the stand-ins for the package's programs
        "COMMAND", "PKXARC", "TWO23", "RB4", "MARK", "RELEASE", "VLXREIDX", "VLXROPTS", "MAKEBAT", "PARMSHOW",
        // the PC's own test programs
        "PCTEST", "KEYECHO",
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

int spawn_program(const ProgramStart& p, int depth, const std::string& state_dir, int console_fd) {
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
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (depth == 0) {
        // The outermost program leads a process group, so that a run can end all of it at once.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
    }

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "ORVANPC_", 8) != 0) env_strings.emplace_back(*e);
    env_strings.push_back(std::string(channel::ENV_STATE) + "=" + state_dir);
    env_strings.push_back(std::string(channel::ENV_CONSOLE) + "=" + std::to_string(console_fd));
    env_strings.push_back(std::string(channel::ENV_DEPTH) + "=" + std::to_string(depth));
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = p.executable;
    char* argv[] = {exe.data(), nullptr};

    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), nullptr, &attr, argv, envp.data());
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? int(pid) : -1;
}

}  // namespace pc
