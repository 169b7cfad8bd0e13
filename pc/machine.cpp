/*
 * Builds a PC's shared state file at boot, maps it into a program's process and runs the program
 * there. Boot fills a new file with low memory and the Kernel record and renames it into place.
 * Each program then attaches: the file is mapped, a private window is laid beside it, and the PSP
 * and environment are written into that window from the program's process slot. From then on
 * interrupts go by the vectors in shared memory, either to the built-in services or to handlers
 * the program registered. One global Machine holds all this for the process, so attach must come
 * before other calls and detach ends everything at once.
 */
#include "pc/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <set>
#include <stdexcept>

#include "pc/bios/bios.h"
#include "pc/channel.h"
#include "pc/dos/critical.h"
#include "pc/dos/handles.h"
#include "pc/dos/services.h"
#include "pc/drives/open_drive.h"
#include "pc/process/programs.h"

namespace pc {

namespace {

Machine the_machine;

// The file is the PC's first megabyte with the Kernel right behind it. Both mappers compare the
// file's size with this before mapping, since touching a page past the end of a shorter file would
// raise SIGBUS.
constexpr size_t STATE_SIZE = MEGABYTE + sizeof(Kernel);

std::string memory_file(const std::string& state_dir) { return state_dir + "/memory"; }

// "1990-03-01T08:00:00" as seconds since 1970, read as a wall-clock time without a zone.
int64_t parse_clock(const std::string& text) {
    std::tm tm{};
    // All six fields must be read: "1990-03-01" alone gives three and throws.
    if (sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
               &tm.tm_min, &tm.tm_sec) != 6)
        throw ConfigError("machine.toml", 0, "clock \"" + text + "\" is no date and time");
    // struct tm counts years from 1900 and months from 0, so 1990-03 becomes 90 and 2.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm takes the fields as UTC, so the host's own zone does not shift them.
    return int64_t(timegm(&tm));
}

// The host's wall clock on the same zoneless scale as parse_clock. Adding the zone's offset does
// it: one hour east of UTC, 1000 becomes 4600.
int64_t host_local_now() {
    time_t now = time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return int64_t(now) + tm.tm_gmtoff;
}

// Runs on the new file, whose bytes ftruncate left zero, so only values other than zero need
// writing. No program is attached yet, hence no private window for Memory.
void init_memory(uint8_t* shared, const MachineConfig& config) {
    Memory mem(shared, nullptr);
    // DOS's and the BIOS's services answer the low vectors; the user interrupts are free (0:0).
    for (int n = 0; n < 0x40; ++n) mem.set_vector(uint8_t(n), {BIOS_SEGMENT, uint16_t(n)});
    if (config.rb4) {
        // Comes after the loop above, so it wins over a service vector of the same number.
        mem.set_vector(uint8_t(config.rb4->interrupt), {config.rb4->segment, 0});
        // A vector takes four bytes, so this word falls on the next vector's offset: for interrupt
        // 0x60 it goes to 0x184, where vector 0x61 starts.
        mem.write16(uint32_t(config.rb4->interrupt) * 4 + 4, config.rb4->word);
    }

    // Bit 0 says that there are floppy drives, bits 6 and 7 hold their number less one, bits 4 and
    // 5 the display. Two drives and colour give 0x01 | 0x40 | 0x20 = 0x61. A value in the
    // configuration replaces the whole word.
    uint16_t equipment = config.equipment.value_or(uint16_t(
        (config.floppy_drives > 0 ? 0x01 | ((config.floppy_drives - 1) << 6) : 0) | (config.mono ? 0x30 : 0x20)));
    mem.write16(bda::EQUIPMENT, equipment);
    mem.write16(bda::MEMORY_KB, 640);
    // Head equal to tail means an empty keyboard buffer.
    mem.write16(bda::KBD_HEAD, bda::KBD_BUFFER_START);
    mem.write16(bda::KBD_TAIL, bda::KBD_BUFFER_START);
    mem.write8(bda::VIDEO_MODE, config.mono ? 7 : 3);
    mem.write16(bda::VIDEO_COLUMNS, 80);
    mem.write16(bda::VIDEO_PAGE_SIZE, 4096);
    mem.write8(bda::CURSOR_START, config.mono ? 11 : 6);
    mem.write8(bda::CURSOR_END, config.mono ? 12 : 7);
    mem.write16(bda::CRT_PORT, config.mono ? 0x3B4 : 0x3D4);
    mem.write8(bda::ROWS_MINUS_1, 24);
    uint16_t video = config.mono ? MONO_VIDEO : COLOUR_VIDEO;
    // A cell is a character byte and an attribute byte, so the 2000 cells fill offsets 0 to 3999
    // of the 4096-byte page with grey blanks on black.
    for (uint16_t cell = 0; cell < 80 * 25; ++cell) {
        mem.write8(video, uint16_t(cell * 2), ' ');
        mem.write8(video, uint16_t(cell * 2 + 1), 0x07);
    }
}

// Expects a Kernel that is all zeros and sets what differs. The rights count, for one, is used as
// an index below without being set first.
void init_kernel(Kernel& k, const MachineConfig& config) {
    std::memcpy(k.magic, KERNEL_MAGIC, sizeof k.magic);
    k.version = KERNEL_VERSION;
    k.size = sizeof(Kernel);
    k.display = config.mono ? DisplayKind::mono : DisplayKind::colour;
    k.floppy_drives = uint8_t(config.floppy_drives);
    k.netware_shell = config.netware_shell;
    k.free_memory = config.free_memory;
    k.files = uint8_t(config.files);
    k.fixed_clock = config.clock.has_value();
    k.clock_start = config.clock ? parse_clock(*config.clock) : host_local_now();
    k.host_start_ns = host_monotonic_ns();

    for (const DriveConfig& d : config.drives) {
        DriveSlot& s = k.drives[d.letter - 'A'];
        s.kind = DriveKind::folder;
        s.network = d.network;
        s.cluster = d.cluster;
        // Kept in whole KiB, rounded down; open_drive multiplies by 1024 again.
        s.capacity_kb = uint32_t(d.size / 1024);
        set_slot_text(s.label, d.label);
        set_slot_text(s.host, d.folder);
    }
    // A floppy drive's cluster and capacity follow from its diskette type, not from the
    // configuration. An empty disk path leaves the drive without a diskette.
    for (const FloppyConfig& f : config.floppies) {
        DriveSlot& s = k.drives[f.letter - 'A'];
        s.kind = DriveKind::floppy;
        s.floppy_type = diskette_type_index(f.type);
        s.cluster = diskette_type(s.floppy_type).cluster;
        s.capacity_kb = diskette_type(s.floppy_type).bytes / 1024;
        set_slot_text(s.host, f.disk);
    }
    for (DriveSlot& s : k.drives) set_slot_text(s.cwd, "\\");
    if (config.netware_server) {
        const ServerConfig& server = *config.netware_server;
        // A volume's place in the configuration becomes its number. Volumes beyond the table's 21
        // places are left out, as are rights entries beyond 256 below.
        for (size_t n = 0; n < server.volumes.size() && n < size_t(NETWARE_VOLUMES); ++n) {
            const VolumeConfig& v = server.volumes[n];
            VolumeSlot& s = k.netware_volumes[n];
            set_slot_text(s.name, v.name);
            s.blocks = v.blocks;
            s.free_directory_entries = v.free_directory_entries;
            s.free_space_invalid = v.free_space_invalid;
            set_slot_text(s.host, v.folder);
        }
        for (const RightsConfig& given : server.rights) {
            if (k.netware_rights_count == NETWARE_RIGHTS) break;
            RightsSlot& s = k.netware_rights[k.netware_rights_count++];
            s.volume = uint8_t(given.volume);
            s.mask = given.mask;
            set_slot_text(s.path, given.path);
        }
    }
    // Starts on C: (2), or on the first letter that has a drive when C: has none.
    k.current_drive = 2;
    if (k.drives[2].kind == DriveKind::none) {
        for (int i = 0; i < DRIVE_COUNT; ++i)
            if (k.drives[i].kind != DriveKind::none) { k.current_drive = uint8_t(i); break; }
    }

    k.depth = 0;
    // The outermost slot stands for the command interpreter. A program attached at depth 0 gets
    // its environment, program name and handles from here.
    ProcessSlot& root = k.processes[0];
    set_slot_text(root.program, "C:\\COMMAND.COM");
    std::string env = env_block({"COMSPEC=C:\\COMMAND.COM", "PATH=", "PROMPT=$p$g"});
    std::memcpy(root.env, env.data(), env.size());
    root.env_size = uint16_t(env.size());
    set_default_handles(root);
}

// What the hard disks' folders hold carries over from the last boot's state, for the folders the
// machine still has and whose directories a check can show changed by someone else since
// (host_space.h).
void carry_usage(const std::string& state_dir, Kernel& k) {
    // Boot calls this before its rename, while the name still leads to the old file. A file that
    // is absent, or of another size or version, carries nothing over, and boot goes on without it.
    int fd = open(memory_file(state_dir).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    void* p = fstat(fd, &st) == 0 && size_t(st.st_size) == STATE_SIZE
                  ? mmap(nullptr, STATE_SIZE, PROT_READ, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
    close(fd);
    if (p == MAP_FAILED) return;
    const auto* old = reinterpret_cast<const Kernel*>(static_cast<const uint8_t*>(p) + MEGABYTE);
    if (std::memcmp(old->magic, KERNEL_MAGIC, sizeof old->magic) == 0 && old->version == KERNEL_VERSION &&
        old->size == sizeof(Kernel)) {
        std::set<std::string> folders;
        auto add = [&](const std::string& host) {
            // The old figures are looked up by resolved path, so links and relative parts in the
            // configuration do not matter. A folder that cannot be resolved gives null and is not
            // added.
            if (char* real = realpath(host.c_str(), nullptr)) {
                folders.insert(real);
                std::free(real);
            }
        };
        for (const DriveSlot& s : k.drives)
            if (s.kind == DriveKind::folder) add(slot_text(s.host));
        for (const VolumeSlot& v : k.netware_volumes)
            if (v.name[0]) add(slot_text(v.host));
        for (int i = 0; i < USAGE_FOLDERS; ++i) {
            const FolderUsage& u = old->folder_usage[i];
            if (!u.known || !u.checkable || !folders.count(slot_text(u.folder))) continue;
            // The entry must keep its index, because directory records refer to it as index + 1:
            // those of entry 0 carry a 1, as 0 marks a free record.
            k.folder_usage[i] = u;
            for (int j = 0; j < USAGE_DIRS; ++j)
                if (old->usage_dirs[j].folder == i + 1) k.usage_dirs[j] = old->usage_dirs[j];
        }
    }
    munmap(p, STATE_SIZE);
}

// Maps state_dir/memory read-write; throws when it is missing or of another layout.
uint8_t* map_state(const std::string& state_dir) {
    int fd = open(memory_file(state_dir).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("the machine has no state in " + state_dir + ": " + strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || size_t(st.st_size) != STATE_SIZE) {
        close(fd);
        throw std::runtime_error("the machine's state in " + state_dir + " is of another layout");
    }
    void* p = mmap(nullptr, STATE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping outlives the descriptor.
    close(fd);
    if (p == MAP_FAILED) throw std::runtime_error("cannot map the machine's state: " + std::string(strerror(errno)));
    auto* k = reinterpret_cast<Kernel*>(static_cast<uint8_t*>(p) + MEGABYTE);
    // The size alone does not prove the layout, since another version may happen to have the same
    // one.
    if (std::memcmp(k->magic, KERNEL_MAGIC, sizeof k->magic) != 0 || k->version != KERNEL_VERSION ||
        k->size != sizeof(Kernel)) {
        munmap(p, STATE_SIZE);
        throw std::runtime_error("the machine's state in " + state_dir + " is of another layout");
    }
    return static_cast<uint8_t*>(p);
}

// The console of a program run by orvanpc: requests over the inherited channel.
class ChannelConsole : public Console {
public:
    // Takes over the descriptor and closes it when the console is destroyed.
    explicit ChannelConsole(int fd) : fd_(fd) {}
    ~ChannelConsole() override { close(fd_); }

    // Blocks until the other end answers. A closed channel, an error or another reply byte gives
    // false, meaning that no key will come. MSG_NOSIGNAL turns a vanished peer into an error
    // instead of a SIGPIPE that would end the program.
    bool wait_key() override {
        uint8_t msg = channel::WAIT_KEY;
        if (send(fd_, &msg, 1, MSG_NOSIGNAL) != 1) return false;
        uint8_t reply = 0;
        ssize_t n;
        // A signal may interrupt the wait before the reply has come, so the receive is repeated.
        do n = recv(fd_, &reply, 1, 0);
        while (n < 0 && errno == EINTR);
        return n == 1 && reply == channel::KEY_READY;
    }

    void event(const std::string& line) override {
        // The first byte tells the kind of message, the rest is the line.
        std::string msg = char(channel::EVENT) + line;
        send(fd_, msg.data(), msg.size(), MSG_NOSIGNAL);
    }

    void screen_changed() override {
        Kernel* k = the_machine.kernel;
        k->screen_serial.fetch_add(1, std::memory_order_relaxed);
        // The exchange lets just one of several changes send a message. Three changes before the
        // front-end clears the flag raise the serial by 3 but send one message.
        if (k->screen_pending.exchange(1) == 0) {
            uint8_t msg = channel::SCREEN;
            // A message that found the channel full is not on its way: the next change sends one.
            if (send(fd_, &msg, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) k->screen_pending.store(0);
        }
    }

private:
    int fd_;
};

}  // namespace

// Anonymous pages start as zeros, and being private they are not seen by the machine's other
// programs.
OwnWindow::OwnWindow() {
    void* p = mmap(nullptr, PRIVATE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    bytes_ = static_cast<uint8_t*>(p);
}

OwnWindow::~OwnWindow() {
    if (bytes_) munmap(bytes_, PRIVATE_SIZE);
}

// Takes the next key from the prepared list and puts it in the keyboard buffer. With the list
// empty it returns false at once instead of waiting.
bool LocalConsole::wait_key() {
    if (keys.empty()) return false;
    key_put(keys.front());
    keys.erase(keys.begin());
    return true;
}

Machine& machine() { return the_machine; }

void boot(const MachineConfig& config, const std::string& state_dir) {
    std::filesystem::create_directories(state_dir);
    std::string final_name = memory_file(state_dir);
    std::string temp_name = final_name + ".new";
    // O_TRUNC drops what an interrupted boot may have left under the temporary name.
    int fd = open(temp_name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + temp_name + ": " + strerror(errno));
    if (ftruncate(fd, off_t(STATE_SIZE)) != 0) {
        close(fd);
        throw std::runtime_error("cannot size " + temp_name + ": " + strerror(errno));
    }
    void* p = mmap(nullptr, STATE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) throw std::runtime_error("cannot map " + temp_name);
    auto* shared = static_cast<uint8_t*>(p);
    init_memory(shared, config);
    // Kernel{} zeroes the whole record, which init_kernel counts on.
    Kernel& k = *new (shared + MEGABYTE) Kernel{};
    init_kernel(k, config);
    carry_usage(state_dir, k);
    munmap(p, STATE_SIZE);
    // A state file is either the old one or the new one whole, never half written.
    if (rename(temp_name.c_str(), final_name.c_str()) != 0)
        throw std::runtime_error("cannot replace " + final_name + ": " + strerror(errno));
}

// Tries the same mapping a program would make and undoes it. A missing file counts as not current,
// like one of another layout.
bool state_is_current(const std::string& state_dir) {
    try {
        munmap(map_state(state_dir), STATE_SIZE);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Machine& map_machine(const std::string& state_dir) {
    // The old program goes first, so if map_state throws the process is left with no machine.
    detach();
    Machine& m = the_machine;
    m.mapping_ = map_state(state_dir);
    m.state_dir = state_dir;
    m.mem = Memory(static_cast<uint8_t*>(m.mapping_), m.own_memory_.data());
    m.kernel = reinterpret_cast<Kernel*>(static_cast<uint8_t*>(m.mapping_) + MEGABYTE);
    return m;
}

void attach(const std::string& state_dir, std::unique_ptr<Console> console, int depth) {
    Machine& m = map_machine(state_dir);
    tzset();  // the host's time zone as it is when the program starts: its stamps convert with it
    m.console = std::move(console);
    // Depths 0 to 23 have a process slot.
    if (depth < 0 || depth >= MAX_DEPTH) throw std::runtime_error("program nesting too deep");
    m.kernel->depth = depth;
    ProcessSlot& slot = m.self();
    slot.host_pid = int32_t(getpid());

    // The PSP: INT 20h at 0000, the environment segment at 002Ch, the command tail at 0080h. The
    // window is fresh from map_machine, all zeros.
    m.mem.write16(PSP_SEGMENT, 0x00, 0x20CD);
    // The segment just past the program's memory: 0xA000 * 16 is 640 KiB, the size init_memory
    // reports.
    m.mem.write16(PSP_SEGMENT, 0x02, 0xA000);
    m.mem.write16(PSP_SEGMENT, 0x2C, ENV_SEGMENT);
    // With 126 characters the closing carriage return lands at 0x81 + 126 = 0xFF, the last byte of
    // the PSP. A longer tail would push it outside.
    uint8_t count = std::min<uint8_t>(slot.tail[0], 126);
    m.mem.write8(PSP_SEGMENT, 0x80, count);
    m.mem.write(PSP_SEGMENT, 0x81, slot.tail + 1, count);
    m.mem.write8(PSP_SEGMENT, uint16_t(0x81 + count), 0x0D);
    size_t env_size = std::min<size_t>(slot.env_size, ENV_MAX);
    m.mem.write(ENV_SEGMENT, 0, slot.env, env_size);
    // After the strings' closing zero byte DOS puts a count word (1) and the program's full name.
    size_t end = 0;
    while (end < env_size && slot.env[end] != '\0') end += strnlen(slot.env + end, env_size - end) + 1;
    // Steps over the block's closing zero. For A=1 and B=2 the strings take bytes 0 to 7 and the
    // closing zero is byte 8, so the count word goes to 9 and the name to 11.
    end += 1;
    // The count and name are left out when they would run past the end of the private window.
    if (end + 2 + sizeof slot.program < PRIVATE_SIZE - (ENV_SEGMENT * 16u - PRIVATE_BASE)) {
        m.mem.write16(ENV_SEGMENT, uint16_t(end), 1);
        m.mem.write_asciiz(ENV_SEGMENT, uint16_t(end + 2), slot_text(slot.program));
    }
    handles_from_slot(slot);
}

void detach() {
    // Saved first, as the assignment below overwrites the member that holds it.
    void* mapping = the_machine.mapping_;
    // All of the program goes with it, its files closed while the state is still mapped: the
    // next program attached in this process starts as a program of its own process would.
    the_machine = Machine{};
    if (mapping) munmap(mapping, STATE_SIZE);
}

// Null for an index out of range, before a machine is mapped, or for a letter without a drive. The
// result belongs to the Machine, so callers must not delete it or keep it past detach.
SlotDrive* Machine::drive(int index) {
    if (index < 0 || index >= DRIVE_COUNT || !kernel) return nullptr;
    DriveSlot& slot = kernel->drives[index];
    if (slot.kind == DriveKind::none) return nullptr;
    drives_[index].follow(slot);
    return &drives_[index];
}

// The generation is odd while the path is being written and even again after, say 4, 5, 6.
// SlotDrive::now retries on an odd or changed number, so it does not open a half-written path, and
// a drive opened at 4 is reopened at 6.
void set_diskette(DriveSlot& slot, const std::string& host_path) {
    slot.generation.fetch_add(1);
    set_slot_text(slot.host, host_path);
    slot.generation.fetch_add(1);
}

// Makes this process reopen the drive at its next operation, even if the slot's generation has not
// moved.
void Machine::drive_changed(int index) {
    if (index >= 0 && index < DRIVE_COUNT) drives_[index].forget();
}

// Gives a handler a far address that can stand in a vector; the offset is its index in host_code.
// A plain function registered again gets its earlier address, so the table does not grow. Other
// callables cannot be compared and take a new entry each time.
FarPtr host_address(HostHandler handler) {
    std::vector<Machine::HostCode>& code = the_machine.host_code;
    using Routine = void (*)(Regs&);
    const Routine* plain = handler.target<Routine>();
    Routine routine = plain ? *plain : nullptr;
    if (routine)
        for (size_t i = 0; i < code.size(); ++i)
            if (code[i].routine == routine) return {HOST_CODE_SEGMENT, uint16_t(i)};
    code.push_back({std::move(handler), routine});
    return {HOST_CODE_SEGMENT, uint16_t(code.size() - 1)};
}

// The vector decides what runs, not the number called: init_memory points vector n at offset n of
// the BIOS segment. A program that copies vector 0x21 to 0x60 therefore reaches int21 through
// interrupt 0x60.
void intr(uint8_t n, Regs& r) {
    Machine& m = the_machine;
    FarPtr v = m.mem.vector(n);
    if (v.seg == HOST_CODE_SEGMENT && v.off < m.host_code.size()) {
        // Copy: a handler may install further handlers.
        HostHandler h = m.host_code[v.off].handler;
        h(r);
        return;
    }
    if (v.seg != BIOS_SEGMENT) return;  // resident code of another program: nothing runs here
    switch (v.off) {
    case 0x10: int10(r); break;
    case 0x16: int16(r); break;
    case 0x1A: int1a(r); break;
    case 0x21: int21(r); break;
    case 0x24: int24_default(r); break;
    default: break;
    }
}

Memory& memory() { return the_machine.mem; }

// Reads the PSP rather than the process slot, so it shows what the program itself may have written
// there. The carriage return is not counted.
std::string command_tail() {
    Memory& mem = the_machine.mem;
    uint8_t count = mem.read8(PSP_SEGMENT, 0x80);
    std::string tail(count, '\0');
    mem.read(PSP_SEGMENT, 0x81, tail.data(), count);
    return tail;
}

uint16_t environment_segment() { return the_machine.mem.read16(PSP_SEGMENT, 0x2C); }

// The room for the environment, not the bytes in use.
uint16_t environment_size() { return ENV_MAX; }

std::optional<std::string> take_chain_record() {
    Kernel* k = the_machine.kernel;
    // A record meant for another depth stays where it is for the program it belongs to.
    if (!k || !k->chain_present || k->chain_depth != k->depth) return std::nullopt;
    std::string record(reinterpret_cast<const char*>(k->chain), std::min<uint32_t>(k->chain_size, CHAIN_MAX));
    // Cleared once copied, so that the record is taken only once.
    k->chain_present = 0;
    return record;
}

int run_program(int argc, char** argv, int (*entry)()) {
    (void)argc;
    const char* state = getenv(channel::ENV_STATE);
    const char* console = getenv(channel::ENV_CONSOLE);
    const char* depth = getenv(channel::ENV_DEPTH);
    // The launcher passes these three variables; started directly from a shell, the program has no
    // machine to attach to.
    if (!state || !console || !depth) {
        fprintf(stderr, "%s is a DOS program: run it on a machine, for example orvanpc run -- %s\n", argv[0],
                argv[0]);
        return 1;
    }
    int code;
    try {
        attach(state, std::make_unique<ChannelConsole>(atoi(console)), atoi(depth));
    } catch (const std::exception& e) {
        fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    try {
        code = entry();
        // A return is a normal end, whatever end the program's last child had.
        the_machine.self().exit_type = 0;
    } catch (const ProgramExit& e) {
        code = e.code;  // whatever ended the program set its end type
    }
    // Closing handles needs the mapped state, so it comes before detach, which also destroys the
    // console and with it the channel.
    handles_close_all();
    detach();
    // DOS return codes are one byte: 256 becomes 0 and -1 becomes 255.
    return code & 0xFF;
}

}  // namespace pc
