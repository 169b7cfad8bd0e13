// The NetWare shell's logical records:
//
//   D0h  log a record (DS:DX), AL = 0 log only, 1 and lock it exclusively, 3 and lock it shareable
//   D1h  lock every logged record, AL = 0 exclusively, 1 shareable
//   D2h  release a record (DS:DX): unlocked, still logged        D3h  release every record
//   D4h  clear a record (DS:DX): unlocked and no longer logged   D5h  clear every record
//
// A record name is a length byte and up to 99 characters. The locking calls wait up to BP clock
// ticks for the lock (0: they try once). AL comes back 00h when done, FFh when a record could not
// be locked in time (or the request is bad, or names no logged record), 96h when the table of
// logged records is full. D1h locks all or none.
//
// The names the kit logs are the full names of its data files. A record that names a file is
// locked as a host byte-range lock on that file (beyond any byte a DOS file can hold, so that it
// never meets a record lock of 5Ch): every workstation whose drive shares the file's folder sees
// it, whatever drive letter it maps. A name that names no existing file has nothing another
// workstation could change; its lock is granted here alone.
//
// The shell keeps the records of this program (NetWare clears them at the end of a job) and
// writes each call into the event record: "netware log-record NAME", "netware lock-record NAME",
// "netware lock-records", "netware release-record NAME", "netware release-records",
// "netware clear-record NAME", "netware clear-records".
// Without a shell DOS answers as it answers any unknown function: AL = 0.
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/dos/handles.h"
#include "pc/dos/locking.h"
#include "pc/dos/services.h"
#include "pc/machine.h"
#include "pc/netware/records.h"

namespace pc {

namespace {

constexpr uint8_t DONE = 0x00;
constexpr uint8_t NOT_GRANTED = 0xFF;
constexpr uint8_t TABLE_FULL = 0x96;
constexpr size_t LONGEST_NAME = 99;
constexpr size_t TABLE_SIZE = 100;
constexpr off_t RECORD_LOCK_BYTE = off_t(1) << 40;  // far beyond the 4 GB a DOS file can reach
constexpr auto TICK = std::chrono::microseconds(54925);
constexpr auto RETRY = std::chrono::milliseconds(2);

// The records of this program.
std::vector<LogicalRecord>& records() { return machine().logical_records; }

LogicalRecord* find(const std::string& name) {
    for (LogicalRecord& r : records())
        if (r.name == name) return &r;
    return nullptr;
}

// The name at DS:DX, or "" when its length is no record name's.
std::string record_name(Regs& r) {
    Memory& mem = machine().mem;
    size_t length = mem.read8(r.ds, r.dx);
    if (length == 0 || length > LONGEST_NAME) return "";
    std::string name(length, '\0');
    mem.read(r.ds, uint16_t(r.dx + 1), name.data(), length);
    return name;
}

// The file a record name names, opened for the lock: for writing when it can be (an exclusive
// host lock needs it), else for reading. Null when the name is no existing file.
std::unique_ptr<File> file_named(const std::string& name) {
    ResolvedPath where;
    Drive* drive = nullptr;
    if (resolve_for_service(name, where, drive) != doserr::NONE) return nullptr;
    std::unique_ptr<File> file;
    if (drive->open(where.parts, OpenFor::read_write, file).ok() && file) return file;
    if (drive->open(where.parts, OpenFor::read, file).ok() && file) return file;
    return nullptr;
}

void release(LogicalRecord& record) {
    if (record.file && record.file->host_fd() >= 0)
        host_lock(record.file->host_fd(), F_UNLCK, RECORD_LOCK_BYTE, 1);
    record.file.reset();
    record.hold = RecordHold::none;
}

// Waits up to ticks clock ticks for the lock; 0 tries once.
bool lock(LogicalRecord& record, RecordHold hold, uint16_t ticks) {
    if (!record.file) record.file = file_named(record.name);
    int fd = record.file ? record.file->host_fd() : -1;
    if (fd < 0) {
        record.hold = hold;
        return true;
    }
    auto deadline = std::chrono::steady_clock::now() + ticks * TICK;
    short type = hold == RecordHold::exclusive ? F_WRLCK : F_RDLCK;
    while (!host_lock(fd, type, RECORD_LOCK_BYTE, 1)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (record.hold == RecordHold::none) record.file.reset();
            return false;
        }
        std::this_thread::sleep_for(RETRY);
    }
    record.hold = hold;
    return true;
}

void log_record(Regs& r) {
    std::string name = record_name(r);
    uint8_t flag = r.al();
    if (name.empty() || (flag != 0 && flag != 1 && flag != 3)) return r.set_al(NOT_GRANTED);
    LogicalRecord* record = find(name);
    if (!record) {
        if (records().size() >= TABLE_SIZE) return r.set_al(TABLE_FULL);
        records().push_back({name});
        record = &records().back();
    }
    machine().event("netware log-record " + name);
    if (flag == 0) return r.set_al(DONE);
    RecordHold hold = flag == 1 ? RecordHold::exclusive : RecordHold::shareable;
    if (!lock(*record, hold, r.bp)) return r.set_al(NOT_GRANTED);
    machine().event("netware lock-record " + name);
    r.set_al(DONE);
}

void lock_set(Regs& r) {
    if (r.al() > 1) return r.set_al(NOT_GRANTED);
    RecordHold hold = r.al() == 0 ? RecordHold::exclusive : RecordHold::shareable;
    std::vector<LogicalRecord*> locked;
    for (LogicalRecord& record : records()) {
        bool was_free = record.hold == RecordHold::none;
        if (!lock(record, hold, r.bp)) {
            for (LogicalRecord* back : locked) release(*back);
            return r.set_al(NOT_GRANTED);
        }
        if (was_free) locked.push_back(&record);
    }
    machine().event("netware lock-records");
    r.set_al(DONE);
}

void release_record(Regs& r, bool clear) {
    std::string name = record_name(r);
    LogicalRecord* record = name.empty() ? nullptr : find(name);
    if (!record) return r.set_al(NOT_GRANTED);
    release(*record);
    machine().event((clear ? "netware clear-record " : "netware release-record ") + name);
    if (clear) std::erase_if(records(), [&](const LogicalRecord& x) { return x.name == name; });
    r.set_al(DONE);
}

void release_set(Regs& r, bool clear) {
    for (LogicalRecord& record : records()) release(record);
    if (clear) records().clear();
    machine().event(clear ? "netware clear-records" : "netware release-records");
    r.set_al(DONE);
}

}  // namespace

void netware_records(Regs& r) {
    if (!machine().kernel->netware_shell) return r.set_al(0);
    switch (r.ah()) {
    case 0xD0: return log_record(r);
    case 0xD1: return lock_set(r);
    case 0xD2: return release_record(r, false);
    case 0xD3: return release_set(r, false);
    case 0xD4: return release_record(r, true);
    case 0xD5: return release_set(r, true);
    default: r.set_al(0);
    }
}

}  // namespace pc
