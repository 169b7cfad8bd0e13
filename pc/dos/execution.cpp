// Programs: exec of a child (4Bh), its end (4Ch, 31h) and return code (4Dh), and chaining.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/channel.h"
#include "pc/dos/critical.h"
#include "pc/dos/handles.h"
#include "pc/dos/paths.h"
#include "pc/dos/services.h"
#include "pc/machine.h"
#include "pc/process/programs.h"
#include "pc/text.h"

namespace pc {

namespace {

struct Loaded {
    std::string executable;
    std::string dos_path;
};

// Finds the registered program a stub on a drive names. Returns a DOS error code: a missing
// drive is "path not found" as for any path, and a device error goes through int 24h first.
uint8_t load_stub(const std::string& name, Loaded& out) {
    ResolvedPath where;
    Drive* d = nullptr;
    if (uint8_t e = resolve_for_service(name, where, d)) return e;
    if (where.parts.empty()) return doserr::FILE_NOT_FOUND;
    std::unique_ptr<File> f;
    Status s = with_critical(where.drive, [&] { return d->open(where.parts, OpenFor::read, f); });
    if (!s.ok()) return s.error;
    if (!f) return doserr::FILE_NOT_FOUND;  // an ignored device error left no file
    char head[80];
    uint32_t got = 0;
    s = with_critical(where.drive, [&] { return f->read(0, head, sizeof head, got); });
    if (!s.ok()) return s.error;
    auto program = stub_program(std::string(head, got));
    if (!program) return doserr::INVALID_FORMAT;
    std::string exe = *program_executable(*program);
    if (access(exe.c_str(), X_OK) != 0) return doserr::FILE_NOT_FOUND;  // registered, not built
    out.executable = exe;
    out.dos_path = where.text();
    return doserr::NONE;
}

std::string event_line(const std::string& word, const std::string& path, const std::string& tail) {
    std::string t = trim_start(tail);
    return word + " " + path + (t.empty() ? "" : " " + t);
}

// The environment block at seg:0000, up to its double zero byte.
std::string read_env(uint16_t seg) {
    Memory& mem = machine().mem;
    std::string block;
    for (uint16_t off = 0; off < ENV_MAX - 1; ++off) {
        char c = char(mem.read8(seg, off));
        block.push_back(c);
        if (c == '\0' && (block.size() == 1 || block[block.size() - 2] == '\0')) break;
    }
    if (block.size() == 1) block.push_back('\0');
    return block;
}

void exec(Regs& r) {
    Machine& m = machine();
    Memory& mem = m.mem;
    if (r.al() != 0) return r.fail(doserr::INVALID_FUNCTION);
    Loaded prog;
    if (uint8_t e = load_stub(mem.read_asciiz(r.ds, r.dx, NAME_BUFFER), prog)) return r.fail(e);

    uint16_t env_seg = mem.read16(r.es, r.bx);
    uint16_t tail_off = mem.read16(r.es, uint16_t(r.bx + 2));
    uint16_t tail_seg = mem.read16(r.es, uint16_t(r.bx + 4));
    uint8_t count = std::min<uint8_t>(mem.read8(tail_seg, tail_off), 126);
    std::string tail(count, '\0');
    mem.read(tail_seg, uint16_t(tail_off + 1), tail.data(), count);
    // 0: a copy of the environment this program's PSP names
    std::string env = read_env(env_seg ? env_seg : environment_segment());

    Kernel* k = m.kernel;
    int depth = k->depth;
    if (depth + 1 >= MAX_DEPTH) return r.fail(doserr::INSUFFICIENT_MEMORY);
    handles_to_slot(k->processes[depth + 1]);
    // The child runs with DOS's own Ctrl-Break and critical-error handlers; the parent's come back
    // when it ends, as DOS restores them from the child's PSP.
    FarPtr saved22 = mem.vector(0x22), saved23 = mem.vector(0x23), saved24 = mem.vector(0x24);
    mem.set_vector(0x23, {BIOS_SEGMENT, 0x23});
    mem.set_vector(0x24, {BIOS_SEGMENT, 0x24});
    k->chain_present = 0;

    m.event(event_line("exec", prog.dos_path, tail));
    const char* channel_fd = getenv(channel::ENV_CONSOLE);
    int console_fd = channel_fd ? atoi(channel_fd) : -1;
    int pid = spawn_program({prog.executable, prog.dos_path, tail, env}, depth + 1, m.state_dir, console_fd);
    int code = 255;
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    }
    k->depth = depth;
    handles_after_child();
    mem.set_vector(0x22, saved22);
    mem.set_vector(0x23, saved23);
    mem.set_vector(0x24, saved24);
    // The child may have changed any drive: look at them afresh.
    for (int i = 0; i < DRIVE_COUNT; ++i) m.drive_changed(i);
    if (pid <= 0) return r.fail(doserr::FILE_NOT_FOUND);
    m.event("exit " + std::to_string(code));
    m.self().return_code = uint8_t(code);
    m.self().exit_type = k->processes[depth + 1].exit_type;
    r.ok();
}

}  // namespace

void dos_execution(Regs& r) {
    Machine& m = machine();
    switch (r.ah()) {
    case 0x4B: exec(r); break;
    case 0x4C:
        m.self().exit_type = 0;
        throw ProgramExit{r.al()};
    case 0x31:  // terminate and stay resident: DX paragraphs stay held
        m.kernel->resident_bytes += uint32_t(r.dx) * 16;
        m.self().exit_type = 3;
        throw ProgramExit{r.al()};
    case 0x4D:
        // DOS hands the code out once: a second call finds 0.
        r.ax = uint16_t(m.self().exit_type << 8 | m.self().return_code);
        m.self().exit_type = 0;
        m.self().return_code = 0;
        r.ok();
        break;
    case 0x62: r.bx = PSP_SEGMENT; break;
    default: r.set_al(0); break;
    }
}

uint8_t chain(const std::string& dos_path, const std::string& tail, const std::string& record) {
    Machine& m = machine();
    Kernel* k = m.kernel;
    Loaded prog;
    if (uint8_t e = load_stub(dos_path, prog)) return e;
    if (record.size() > CHAIN_MAX) return doserr::INSUFFICIENT_MEMORY;

    std::memcpy(k->chain, record.data(), record.size());
    k->chain_size = uint32_t(record.size());
    k->chain_depth = k->depth;
    k->chain_present = 1;
    m.event("chain " + prog.dos_path);

    // The next program takes this one's place at the same depth, with its environment and files;
    // the channel and the host environment stay as they are across the exec.
    ProcessSlot& slot = m.self();
    write_slot(slot, {prog.executable, prog.dos_path, tail, read_env(environment_segment())});
    handles_to_slot(slot);
    for (const HandleSlot& h : slot.handles)
        if (h.host_fd >= 0) fcntl(h.host_fd, F_SETFD, 0);
    std::string exe = prog.executable;
    char* argv[] = {exe.data(), nullptr};
    system_files_chain(true);
    execv(exe.c_str(), argv);
    system_files_chain(false);
    k->chain_present = 0;
    return doserr::FILE_NOT_FOUND;
}

}  // namespace pc
