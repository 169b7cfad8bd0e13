#include "pc/dos/handles.h"

#include <unistd.h>

#include <algorithm>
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

OpenHandle* handle_get(uint16_t h) {
    auto& table = machine().handles;
    return h < table.size() ? table[h].get() : nullptr;
}

std::shared_ptr<OpenHandle> handle_shared(uint16_t h) {
    auto& table = machine().handles;
    return h < table.size() ? table[h] : nullptr;
}

namespace {

uint32_t own_bit() { return uint32_t(1) << machine().kernel->depth; }

// The lowest entry of the system file table that no program holds, or -1.
int free_system_file() {
    Kernel& k = *machine().kernel;
    for (int i = 0; i < k.files && i < SYSTEM_FILES; ++i)
        if (k.system_files[i] == 0) return i;
    return -1;
}

// This program's hold on entry i, which it opened or inherited.
SystemFile hold_system_file(uint8_t i) {
    if (i >= SYSTEM_FILES) return {};
    return SystemFile(i, &machine().kernel->system_files[i], own_bit());
}

bool handle_free() {
    for (auto& slot : machine().handles)
        if (!slot) return true;
    return false;
}

}  // namespace

bool can_open() { return handle_free() && free_system_file() >= 0; }

int handle_open(std::shared_ptr<OpenHandle> f) {
    int entry = free_system_file();
    if (entry < 0 || !handle_free()) return -1;
    f->system_file = hold_system_file(uint8_t(entry));
    return handle_add(std::move(f));
}

int handle_add(std::shared_ptr<OpenHandle> f) {
    auto& table = machine().handles;
    for (size_t h = 0; h < table.size(); ++h) {
        if (!table[h]) {
            table[h] = std::move(f);
            return int(h);
        }
    }
    return -1;
}

bool handle_close(uint16_t h) {
    auto& table = machine().handles;
    if (h >= table.size() || !table[h]) return false;
    std::shared_ptr<OpenHandle> f = std::move(table[h]);
    table[h].reset();
    if (f.use_count() == 1) finish(*f);
    return true;
}

void system_files_chain(bool leaving) {
    if (leaving) {
        for (uint32_t& holders : machine().kernel->system_files) holders &= ~own_bit();
        return;
    }
    for (auto& f : machine().handles)
        if (f) f->system_file = hold_system_file(f->system_file.index());
}

uint8_t handle_table_resize(uint16_t n) {
    Machine& m = machine();
    if (n > SYSTEM_FILES) return doserr::INSUFFICIENT_MEMORY;
    size_t size = std::max<size_t>(n, HANDLES);
    for (size_t h = size; h < m.handles.size(); ++h)
        if (m.handles[h]) return doserr::TOO_MANY_FILES;
    // DOS moves a grown table into a new block every time, and the old one is given back.
    uint16_t block = 0;
    if (size > size_t(HANDLES)) {
        block = memory_take(uint16_t((size + 15) / 16));
        if (!block) return doserr::INSUFFICIENT_MEMORY;
    }
    if (m.handle_table_block) memory_release(m.handle_table_block);
    m.handle_table_block = block;
    m.handles.resize(size);
    return doserr::NONE;
}

void handles_close_all() {
    for (auto& slot : machine().handles)
        if (slot) publish_position(*slot);
    for (size_t h = 0; h < machine().handles.size(); ++h) handle_close(uint16_t(h));
}

void handles_after_child() {
    for (auto& slot : machine().handles) {
        if (!slot || (slot->access & NO_INHERIT)) continue;
        int fd = host_fd_of(*slot);
        if (fd < 0) continue;
        off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && uint64_t(at) <= UINT32_MAX) slot->position = uint32_t(at);
    }
    Kernel& k = *machine().kernel;
    uint32_t mine_and_above = (own_bit() << 1) - 1;
    for (uint32_t& holders : k.system_files) holders &= mine_and_above;
}

void handles_to_slot(ProcessSlot& slot) {
    auto& table = machine().handles;
    for (int h = 0; h < HANDLES; ++h) {
        HandleSlot& s = slot.handles[h];
        s = {};
        s.host_fd = -1;
        s.system_file = NO_SYSTEM_FILE;
        const OpenHandle* f = table[h].get();
        if (!f || (f->access & NO_INHERIT)) continue;
        s.system_file = f->system_file.index();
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
    // Handles of one entry of the system file table (the parent's duplicates, the standard
    // handles 0 to 2 on CON) stay one open file or device.
    std::map<uint8_t, std::shared_ptr<OpenHandle>> by_entry;
    for (int h = 0; h < HANDLES; ++h) {
        const HandleSlot& s = slot.handles[h];
        // A slot never written holds zeros: a file handle always has its path.
        if (!s.device && (s.host_fd < 0 || s.path[0] == '\0')) continue;
        if (s.system_file != NO_SYSTEM_FILE) {
            auto known = by_entry.find(s.system_file);
            if (known != by_entry.end()) {
                table[h] = known->second;
                continue;
            }
        }
        auto f = std::make_shared<OpenHandle>();
        if (s.device) {
            f->device = s.device < 4 ? s.device : 3;
            // The table DOS starts a program with leaves the devices' mode byte 0.
            f->access = s.access ? s.access : 2;
        } else {
            Drive* d = machine().drive(s.drive);
            if (!d) continue;
            f->file = d->adopt(s.host_fd);
            if (!f->file) continue;
            f->drive = s.drive;
            f->access = s.access;
            f->path.assign(s.path, strnlen(s.path, sizeof s.path));
            off_t at = lseek(s.host_fd, 0, SEEK_CUR);
            f->position = at > 0 && uint64_t(at) <= UINT32_MAX ? uint32_t(at) : 0;
        }
        f->system_file = hold_system_file(s.system_file);
        if (s.system_file != NO_SYSTEM_FILE) by_entry[s.system_file] = f;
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
