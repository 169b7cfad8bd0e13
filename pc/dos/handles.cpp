#include "pc/dos/handles.h"

#include <unistd.h>

#include <cstring>
#include <map>

#include "pc/bios/bios.h"
#include "pc/dos/services.h"
#include "pc/dos_time.h"

namespace pc {

namespace {

constexpr uint8_t NO_INHERIT = 0x80;  // bit 7 of 3Dh's mode byte: the file stays the parent's

int host_fd_of(const OpenHandle& f) { return f.file ? f.file->host_fd() : -1; }

// Ends the last handle of an open file: DOS writes the date and time into the directory entry.
void finish(OpenHandle& f) {
    if (!f.file) return;
    if (f.stamped) {
        f.file->set_time(f.stamp_time, f.stamp_date);
    } else if (f.written) {
        uint16_t time, date;
        dos_stamp_now(time, date);
        f.file->set_time(time, date);
    }
}

// Leaves a file's pointer in its host descriptor, where another process of the machine finds it.
void publish_position(const OpenHandle& f) {
    int fd = host_fd_of(f);
    if (fd >= 0) lseek(fd, off_t(f.position), SEEK_SET);
}

}  // namespace

OpenHandle* handle_get(uint16_t h) { return h < HANDLES ? machine().handles[h].get() : nullptr; }

std::shared_ptr<OpenHandle> handle_shared(uint16_t h) { return h < HANDLES ? machine().handles[h] : nullptr; }

bool handle_free() {
    for (auto& slot : machine().handles)
        if (!slot) return true;
    return false;
}

int handle_add(std::shared_ptr<OpenHandle> f) {
    auto& table = machine().handles;
    for (int h = 0; h < HANDLES; ++h) {
        if (!table[h]) {
            table[h] = std::move(f);
            return h;
        }
    }
    return -1;
}

bool handle_close(uint16_t h) {
    if (h >= HANDLES || !machine().handles[h]) return false;
    std::shared_ptr<OpenHandle> f = std::move(machine().handles[h]);
    machine().handles[h].reset();
    if (f.use_count() == 1) finish(*f);
    return true;
}

void handles_close_all() {
    for (auto& slot : machine().handles)
        if (slot) publish_position(*slot);
    for (uint16_t h = 0; h < HANDLES; ++h) handle_close(h);
}

void handles_after_child() {
    for (auto& slot : machine().handles) {
        if (!slot || (slot->access & NO_INHERIT)) continue;
        int fd = host_fd_of(*slot);
        if (fd < 0) continue;
        off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && uint64_t(at) <= UINT32_MAX) slot->position = uint32_t(at);
    }
}

void handles_to_slot(ProcessSlot& slot) {
    auto& table = machine().handles;
    for (int h = 0; h < HANDLES; ++h) {
        HandleSlot& s = slot.handles[h];
        s = {};
        s.host_fd = -1;
        const OpenHandle* f = table[h].get();
        if (!f || (f->access & NO_INHERIT)) continue;
        if (f->device) {
            s.device = f->device;
            s.access = f->access;
            continue;
        }
        int fd = host_fd_of(*f);
        if (fd < 0) continue;  // a back-end without host files keeps its files to itself
        publish_position(*f);
        s.host_fd = fd;
        s.drive = f->drive;
        s.access = f->access;
        std::strncpy(s.path, f->path.c_str(), sizeof s.path - 1);
    }
}

void handles_from_slot(const ProcessSlot& slot) {
    auto& table = machine().handles;
    for (auto& h : table) h.reset();
    // Handles the parent had duplicated arrive with one descriptor: they stay one open file.
    std::map<int, std::shared_ptr<OpenHandle>> by_fd;
    std::shared_ptr<OpenHandle> devices[4];
    for (int h = 0; h < HANDLES; ++h) {
        const HandleSlot& s = slot.handles[h];
        if (s.device) {
            uint8_t dev = s.device < 4 ? s.device : 3;
            if (!devices[dev]) {
                devices[dev] = std::make_shared<OpenHandle>();
                devices[dev]->device = dev;
                // The table DOS starts a program with leaves the devices' mode byte 0.
                devices[dev]->access = s.access ? s.access : 2;
            }
            table[h] = devices[dev];
            continue;
        }
        // A slot never written holds zeros: a file handle always has its path.
        if (s.host_fd < 0 || s.path[0] == '\0') continue;
        auto known = by_fd.find(s.host_fd);
        if (known != by_fd.end()) {
            table[h] = known->second;
            continue;
        }
        Drive* d = machine().drive(s.drive);
        if (!d) continue;
        auto f = std::make_shared<OpenHandle>();
        f->file = d->adopt(s.host_fd);
        if (!f->file) continue;
        f->drive = s.drive;
        f->access = s.access;
        f->path.assign(s.path, strnlen(s.path, sizeof s.path));
        off_t at = lseek(s.host_fd, 0, SEEK_CUR);
        f->position = at > 0 && uint64_t(at) <= UINT32_MAX ? uint32_t(at) : 0;
        by_fd[s.host_fd] = f;
        table[h] = f;
    }
}

void dos_stamp_now(uint16_t& time, uint16_t& date) { pack_dos_time(clock_calendar(), time, date); }

uint8_t resolve_for_service(const std::string& name, ResolvedPath& out, Drive*& drive, bool wildcards) {
    uint8_t e = resolve_path(name, out, wildcards);
    if (e == doserr::INVALID_DRIVE) return doserr::PATH_NOT_FOUND;
    if (e) return e;
    drive = machine().drive(out.drive);
    return drive ? doserr::NONE : doserr::PATH_NOT_FOUND;
}

uint8_t device_of(const std::string& name) {
    size_t cut = name.find_last_of("\\/");
    std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    if (last.size() >= 2 && last[1] == ':') last.erase(0, 2);  // "C:NUL"
    return last.empty() ? 0 : device_name(last);
}

}  // namespace pc
