// Machine folders: making one, writing program stubs onto its drives, the lock that lets one run
// at a time, and reaching its state (the running machine's, or the last run's).
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/config.h"
#include "pc/drives/drive.h"
#include "pc/machine.h"

namespace orvanpc {

// Exit statuses of the orvanpc command.
constexpr int EXIT_RAN = 0;
constexpr int EXIT_CANNOT_RUN = 1;
constexpr int EXIT_BAD_USAGE = 2;
constexpr int EXIT_OUT_OF_KEYS = 3;
constexpr int EXIT_EXPECTATION = 4;

// A command that cannot go on: main prints "orvanpc: message" and exits with status.
struct Failure : std::runtime_error {
    int status;
    Failure(int s, const std::string& message) : std::runtime_error(message), status(s) {}
};

// The machine folder when -m is not given: $ORVANPC_MACHINE, else ./machine.
std::string default_machine_dir();
std::string state_dir_of(const std::string& machine_dir);

// `orvanpc new DIR`: machine.toml, drives/C and C:\COMMAND.COM.
void make_machine(const std::string& dir);

// `orvanpc stubs`: a stub NAME.EXE (COMMAND.COM for COMMAND) for each name (every registered
// program when names is empty) in the folder dos_dir ("C:\KIT") of the machine, made where
// missing. An existing file of that name is found in any case and overwritten unless read-only.
void write_stubs(const std::string& dir, const std::string& dos_dir, const std::vector<std::string>& names);

// A file onto a hard disk of the machine, written as `orvanpc stubs` writes a stub: dos_path names
// it with its drive ("C:\ORVAN\GLPOST.EXE"), missing folders are made, an existing file of the
// name (in any case) is overwritten unless read-only, nothing goes through a link that leads out
// of the drive, and on a full drive nothing is left half written. It gets these DOS attributes.
void write_dos_file(const pc::MachineConfig& config, const std::string& dos_path, const std::string& bytes,
                    uint8_t attributes = pc::attr::ARCHIVE);

// The drive of a hard disk of the machine (letter 'C' to 'Z'), as its programs see it: what
// orvanpc itself writes onto a drive or starts from one goes through it, and so stays inside the
// drive's folder as DOS's services do. A Failure (bad usage) for a letter with no hard disk.
std::unique_ptr<pc::Drive> hard_disk(const pc::MachineConfig& config, char letter);

// The lock of a NetWare server folder (its file server.lock), which the machines that name the
// server share: each run of one of them holds it shared, and so does every program of the run
// (they inherit it); a snapshot or restore that keeps the server's volumes holds it alone. So no
// snapshot reads, and no restore puts back, a volume that a workstation of the server works on.
class ServerLock {
public:
    ServerLock() = default;
    ~ServerLock() { release(); }
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;
    // Takes the lock alone (shared: for a run) without waiting, giving a short-lived holder a
    // moment to let go; false when others hold it (alone: anyone; shared: a snapshot or restore).
    // A run of a server folder whose lock file cannot be made runs without it (true, not held).
    bool take(const std::string& server_dir, bool alone);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The lock of a machine's state: held by a run for its length, and by every program of the run
// (they inherit it), so that the machine counts as running until the last of them has ended; a
// crashed run's lock goes with its processes.
class StateLock {
public:
    StateLock() = default;
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    // Takes the lock of state_dir (made when missing) without waiting; false when another holds it.
    bool try_take(const std::string& state_dir);
    // As try_take, giving a short-lived holder (an insert, a screen) a moment to let go.
    bool take_for_run(const std::string& state_dir);
    bool held() const { return fd_ >= 0; }
    // The lock file's descriptor while held (the programs of a run inherit it), else -1.
    int fd() const { return fd_; }
    // The lock of the machine's server folder, when it names one, held for as long as this one.
    ServerLock server;

private:
    int fd_ = -1;
};

// The machine's state for insert, eject and screen: the running machine's when a run holds the
// lock, else the last run's, rebuilt from machine.toml when missing or of an older layout (lock
// then holds it until the command ends).
pc::Machine& reach_state(const std::string& dir, StateLock& lock);

}  // namespace orvanpc
