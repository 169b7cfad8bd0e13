// The machine as the PC's own code sees it while one program runs: the shared memory, the kernel
// state, its drives, its console, and the program's own DOS state (handles, transfer area,
// handlers, searches, locks, memory blocks, the NetWare shell's records and error mode).
//
// Each DOS program is one host process; it attaches to its machine at start-up (run_program) and
// reaches it only through what pc/program.h gives it. This header is for pc/, orvanpc/ and the
// tests of the PC.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/config.h"
#include "pc/dos/directories.h"
#include "pc/dos/locking.h"
#include "pc/drives/drive.h"
#include "pc/drives/open_drive.h"
#include "pc/kernel.h"
#include "pc/memory.h"
#include "pc/netware/records.h"
#include "pc/program.h"
#include "pc/regs.h"

namespace pc {

// Where a program's console requests go: the orvanpc front-end over its channel, or, in a test
// that runs the PC in its own process, a local queue.
class Console {
public:
    virtual ~Console() = default;
    // Blocks until a key is in the BIOS keyboard buffer. Returns false when no key will ever come.
    virtual bool wait_key() = 0;
    // One line of the event record ("beep", "exec C:\KIT\X.EXE /Y", ...).
    virtual void event(const std::string& line) = 0;
    // Video memory or the cursor changed; a front-end may redraw.
    virtual void screen_changed() {}
};

// A key as the BIOS buffer holds it.
struct Key {
    uint8_t ascii = 0;
    uint8_t scan = 0;
    uint16_t word() const { return uint16_t(scan << 8 | ascii); }
};

// A console for tests: keys from a queue, events into a list.
class LocalConsole : public Console {
public:
    std::vector<Key> keys;            // delivered front first
    std::vector<std::string> events;
    bool wait_key() override;
    void event(const std::string& line) override { events.push_back(line); }
};

// This program's hold on an entry of DOS's system file table (Kernel::system_files): the entry
// stays taken while any program holds it, and the hold ends with the object.
class SystemFile {
public:
    SystemFile() = default;
    SystemFile(uint8_t index, uint32_t* holders, uint32_t bit) : index_(index), holders_(holders), bit_(bit) {
        *holders_ |= bit_;
    }
    SystemFile(SystemFile&& o) noexcept : index_(o.index_), holders_(o.holders_), bit_(o.bit_) { o.holders_ = nullptr; }
    SystemFile& operator=(SystemFile&& o) noexcept {
        if (this != &o) {
            if (holders_ != o.holders_ || bit_ != o.bit_) release();  // the same hold is kept
            index_ = o.index_, holders_ = o.holders_, bit_ = o.bit_;
            o.holders_ = nullptr;
        }
        return *this;
    }
    ~SystemFile() { release(); }

    bool held() const { return holders_ != nullptr; }
    uint8_t index() const { return holders_ ? index_ : NO_SYSTEM_FILE; }

private:
    void release() {
        if (holders_) *holders_ &= ~bit_;
        holders_ = nullptr;
    }
    uint8_t index_ = NO_SYSTEM_FILE;
    uint32_t* holders_ = nullptr;  // in the kernel, which outlives every program's handles
    uint32_t bit_ = 0;
};

// An open DOS handle of this program.
struct OpenHandle {
    SystemFile system_file;      // the entry this open file or device takes
    std::unique_ptr<File> file;  // null for a device
    uint8_t device = 0;          // 0 file, 1 CON, 2 NUL
    uint8_t drive = 0;
    uint8_t access = 0;          // 3Dh's mode byte
    uint32_t position = 0;
    std::string path;            // canonical DOS path, "C:\KIT\X.DAT"
    bool written = false;        // written or created since it was opened: stamped at its close
    bool stamped = false;        // 57h gave it a date and time, which its close keeps
    uint16_t stamp_time = 0, stamp_date = 0;
};

// The program's own window of memory (PSP, data segment, environment): anonymous pages, which the
// host gives zeroed as the program first touches them, so that a start pays only for the few
// pages a program uses rather than for clearing all of it.
class OwnWindow {
public:
    OwnWindow();
    ~OwnWindow();
    OwnWindow(OwnWindow&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}
    OwnWindow& operator=(OwnWindow&& other) noexcept {
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    uint8_t* data() { return bytes_; }

private:
    uint8_t* bytes_;
};

class Machine {
public:
    Memory mem;
    Kernel* kernel = nullptr;
    std::unique_ptr<Console> console;
    std::string state_dir;   // the machine's state/ folder on the host

    // this program's DOS state: every program attached starts with a fresh one (detach() drops
    // all of a Machine), whatever programs this host process ran before
    std::vector<std::shared_ptr<OpenHandle>> handles = std::vector<std::shared_ptr<OpenHandle>>(HANDLES);
    uint16_t handle_table_block = 0;  // the memory of a table larger than the PSP's (67h), 0 for none
    FarPtr dta{PSP_SEGMENT, 0x80};
    // the handlers at HOST_CODE_SEGMENT:index, each with the plain function it is, if it is one
    struct HostCode {
        HostHandler handler;
        void (*routine)(Regs&) = nullptr;
    };
    std::vector<HostCode> host_code;
    Searches searches;                           // find first and next
    std::vector<LockedRegion> record_locks;      // 5Ch
    std::map<uint16_t, uint32_t> memory_blocks;  // 48h: segment -> paragraphs
    std::vector<LogicalRecord> logical_records;  // the NetWare shell's, D0h-D5h
    uint8_t netware_error_mode = 0;              // the NetWare shell's DDh
    std::string con_template;                    // the line last read from CON by handle

    ProcessSlot& self() { return kernel->processes[kernel->depth]; }

    // The drive with index 0 (A:) to 25, or null when there is no such drive. A floppy drive
    // with no diskette has a drive that answers "not ready". The drive stays valid while this
    // program runs and follows every change of its slot: a diskette inserted after a service took
    // it is the one its next operation (a retry at int 24h) finds.
    SlotDrive* drive(int index);
    // Forget the opened back-end of a drive (after a child, which may have changed any drive).
    void drive_changed(int index);

    void event(const std::string& line) { if (console) console->event(line); }

private:
    std::array<SlotDrive, DRIVE_COUNT> drives_;
    OwnWindow own_memory_;
    void* mapping_ = nullptr;

    friend void attach(const std::string&, std::unique_ptr<Console>, int);
    friend void detach();
    friend Machine& map_machine(const std::string&);
};

// The machine of this process. Valid after attach() (run_program does it).
Machine& machine();

// Maps the state of a booted machine and becomes the program at nesting depth `depth`.
void attach(const std::string& state_dir, std::unique_ptr<Console> console, int depth);
void detach();
// Maps a booted machine's memory and kernel for a front-end (orvanpc), without becoming one of
// its programs: machine().mem and machine().kernel work, the rest does not.
Machine& map_machine(const std::string& state_dir);
// The kernel keeps its texts zero-terminated in fixed slots: fills a slot with text (cut where
// the terminator must go, zeros after it), and reads one back.
template <size_t N>
void set_slot_text(char (&slot)[N], const std::string& text) {
    std::memset(slot, 0, N);
    std::memcpy(slot, text.data(), std::min(N - 1, text.size()));
}
template <size_t N>
std::string slot_text(const char (&slot)[N]) {
    return std::string(slot, strnlen(slot, N));
}
// Puts a diskette (its host path, "" for none) into a floppy drive's slot. The slot's generation
// is odd while the path is being written, so that a program never opens a half-written path.
void set_diskette(DriveSlot& slot, const std::string& host_path);
// True when state_dir holds a state file of this layout.
bool state_is_current(const std::string& state_dir);

// Writes a fresh state for the machine described by config into state_dir: memory, vectors,
// BIOS data area, drives and diskettes, the clock. The files on the drives stay as they are.
void boot(const MachineConfig& config, const std::string& state_dir);

}  // namespace pc
