// Handles: create (3Ch, 5Bh), open (3Dh), close (3Eh), read (3Fh), write (40h), the file pointer
// (42h), device information (44h), duplicates (45h, 46h), date and time (57h), the size of the
// handle table (67h).
#include <cstring>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/dos/console.h"
#include "pc/dos/critical.h"
#include "pc/dos/handles.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

constexpr uint8_t CON = 1;
constexpr uint8_t NUL = 2;

Memory& mem() { return machine().mem; }

// The n bytes at seg:off when they lie in one piece of the PC's memory, so that a transfer goes
// straight between them and the file; null when they wrap or straddle the program's own window.
uint8_t* span(uint16_t seg, uint16_t off, uint32_t n) {
    if (uint32_t(off) + n > 0x10000) return nullptr;
    uint32_t start = linear(seg, off), end = start + n;
    if (end > MEGABYTE) return nullptr;
    constexpr uint32_t own_end = PRIVATE_BASE + PRIVATE_SIZE;
    bool straddles = (start < PRIVATE_BASE && end > PRIVATE_BASE) || (start < own_end && end > own_end);
    return straddles ? nullptr : mem().ptr(start);
}

// A program's buffer for one transfer: its memory itself, or a copy when it is not in one piece.
struct Buffer {
    uint16_t seg, off;
    uint32_t n;
    uint8_t* data;
    std::vector<uint8_t> copy;

    Buffer(uint16_t s, uint16_t o, uint32_t count, bool fill) : seg(s), off(o), n(count), data(span(s, o, count)) {
        if (data) return;
        copy.resize(n);
        data = copy.data();
        if (fill) mem().read(seg, off, data, n);
    }
    // After a read into a copy: hand the bytes to the program.
    void deliver(uint32_t done) {
        if (!copy.empty() && done) mem().write(seg, off, data, done);
    }
};

uint8_t access_of(uint8_t mode) { return mode & 0x07; }

bool valid_open_mode(uint8_t mode) {
    uint8_t sharing = (mode >> 4) & 0x07;
    return access_of(mode) <= 2 && !(mode & 0x08) && sharing <= 4;
}

// A device opens in every directory that exists: DOS walks a name's directories before it looks
// for a device, so that C:\NODIR\NUL is "path not found". The error, or 0.
uint8_t device_directory_error(const std::string& name) {
    size_t cut = name.find_last_of("\\/");
    if (cut == std::string::npos) return doserr::NONE;
    ResolvedPath where;
    Drive* d = nullptr;
    if (uint8_t e = resolve_for_service(name.substr(0, cut + 1) + ".", where, d)) return e;
    if (where.parts.empty()) return doserr::NONE;
    DirEntry e;
    Status s = with_critical(where.drive, [&] { return d->stat(where.parts, e); });
    if (s.error == doserr::FILE_NOT_FOUND || (s.ok() && !(e.attr & attr::DIRECTORY))) return doserr::PATH_NOT_FOUND;
    return s.error;
}

void open_device(Regs& r, const std::string& name, uint8_t device, uint8_t mode) {
    if (uint8_t e = device_directory_error(name)) return r.fail(e);
    auto f = std::make_shared<OpenHandle>();
    f->device = device;
    f->access = mode;
    int h = handle_open(std::move(f));
    if (h < 0) return r.fail(doserr::TOO_MANY_FILES);
    r.ax = uint16_t(h);
    r.ok();
}

void add_file(Regs& r, std::unique_ptr<File> file, const ResolvedPath& where, uint8_t mode, bool created) {
    auto f = std::make_shared<OpenHandle>();
    f->file = std::move(file);
    f->drive = uint8_t(where.drive);
    f->access = mode;
    f->path = where.text();
    f->written = created;
    int h = handle_open(std::move(f));
    if (h < 0) return r.fail(doserr::TOO_MANY_FILES);  // checked before; kept for safety
    r.ax = uint16_t(h);
    r.ok();
}

// 3Ch and 5Bh: CX the attributes; 5Bh refuses a name that exists.
void create(Regs& r, bool only_new) {
    std::string name = mem().read_asciiz(r.ds, r.dx, NAME_BUFFER);
    if (uint8_t dev = device_of(name)) return open_device(r, name, dev, 2);
    ResolvedPath where;
    Drive* d = nullptr;
    if (uint8_t e = resolve_for_service(name, where, d)) return r.fail(e);
    if (where.parts.empty() || (r.cx & (attr::VOLUME | attr::DIRECTORY))) return r.fail(doserr::ACCESS_DENIED);
    if (!can_open()) return r.fail(doserr::TOO_MANY_FILES);
    if (only_new) {
        DirEntry e;
        Status s = with_critical(where.drive, [&] { return d->stat(where.parts, e); });
        if (s.ok()) return r.fail(doserr::FILE_EXISTS);
        if (s.error != doserr::FILE_NOT_FOUND) return r.fail(s.error);
    }
    // DOS marks every new file for the next backup.
    uint8_t attributes = uint8_t((r.cx & (attr::READ_ONLY | attr::HIDDEN | attr::SYSTEM)) | attr::ARCHIVE);
    std::unique_ptr<File> file;
    Status s = with_critical(where.drive, [&] { return d->create(where.parts, attributes, file); });
    if (!s.ok()) return r.fail(s.error);
    if (!file) return r.fail(doserr::ACCESS_DENIED);  // an ignored device error left no file
    add_file(r, std::move(file), where, 2, true);
}

// 3Dh: AL the mode: access in bits 0-2, sharing in bits 4-6, bit 7 not inherited by children.
// Sharing is checked for sense and otherwise not enforced, as in DOS without SHARE.
void open(Regs& r) {
    uint8_t mode = r.al();
    if (!valid_open_mode(mode)) return r.fail(doserr::INVALID_ACCESS);
    std::string name = mem().read_asciiz(r.ds, r.dx, NAME_BUFFER);
    if (name.empty()) return r.fail(doserr::FILE_NOT_FOUND);
    if (uint8_t dev = device_of(name)) return open_device(r, name, dev, mode);
    ResolvedPath where;
    Drive* d = nullptr;
    if (uint8_t e = resolve_for_service(name, where, d)) return r.fail(e);
    if (where.parts.empty()) return r.fail(doserr::ACCESS_DENIED);
    if (!can_open()) return r.fail(doserr::TOO_MANY_FILES);
    std::unique_ptr<File> file;
    OpenFor how = OpenFor(access_of(mode));
    Status s = with_critical(where.drive, [&] { return d->open(where.parts, how, file); });
    if (!s.ok()) return r.fail(s.error);
    if (!file) return r.fail(doserr::FILE_NOT_FOUND);  // an ignored device error left no file
    add_file(r, std::move(file), where, mode, false);
}

void close(Regs& r) {
    if (!handle_close(r.bx)) return r.fail(doserr::INVALID_HANDLE);
    r.ok();
}

// DOS marks a file it writes for the next backup, once per open.
void mark_written(OpenHandle& f) {
    if (f.written) return;
    f.written = true;
    ResolvedPath where;
    Drive* d = nullptr;
    DirEntry e;
    if (resolve_for_service(f.path, where, d) || !d->stat(where.parts, e).ok()) return;
    if (!(e.attr & attr::ARCHIVE)) d->set_attributes(where.parts, uint8_t((e.attr & ~attr::DIRECTORY) | attr::ARCHIVE));
}

// 3Fh: BX handle, CX count, DS:DX buffer; AX the bytes read (fewer, or 0, at the end of the file).
void read(Regs& r) {
    OpenHandle* f = handle_get(r.bx);
    if (!f) return r.fail(doserr::INVALID_HANDLE);
    if (access_of(f->access) == uint8_t(OpenFor::write)) return r.fail(doserr::ACCESS_DENIED);
    uint32_t done = 0;
    Buffer buf(r.ds, r.dx, r.cx, false);
    Status s = handle_read(*f, buf.data, r.cx, done);
    if (!s.ok()) return r.fail(s.error);
    buf.deliver(done);
    r.ax = uint16_t(done);
    r.ok();
}

// 40h: BX handle, CX count, DS:DX data; AX the bytes written. A full disk takes what fits; a count
// of 0 makes the file end at the file pointer.
void write(Regs& r) {
    OpenHandle* f = handle_get(r.bx);
    if (!f) return r.fail(doserr::INVALID_HANDLE);
    if (access_of(f->access) == uint8_t(OpenFor::read)) return r.fail(doserr::ACCESS_DENIED);
    uint32_t done = 0;
    Buffer buf(r.ds, r.dx, r.cx, true);
    Status s = handle_write(*f, buf.data, r.cx, done);
    if (!s.ok()) return r.fail(s.error);
    r.ax = uint16_t(done);
    r.ok();
}

// 42h: AL the origin (0 start, 1 file pointer, 2 end), CX:DX a signed offset; DX:AX the new
// pointer. DOS counts in 32 bits and refuses no position: one before the start of the file wraps
// to beyond any end, where reads find nothing and writes find no room.
void seek(Regs& r) {
    OpenHandle* f = handle_get(r.bx);
    if (!f) return r.fail(doserr::INVALID_HANDLE);
    if (r.al() > 2) return r.fail(doserr::INVALID_FUNCTION);
    uint32_t offset = uint32_t(r.cx) << 16 | r.dx;
    uint32_t at = 0;
    if (!f->device) {
        uint32_t base = r.al() == 0 ? 0 : r.al() == 1 ? f->position : f->file->size();
        at = base + offset;
        f->position = at;
    }
    r.dx = uint16_t(at >> 16);
    r.ax = uint16_t(at);
    r.ok();
}

// The drive BL names for 44h 08h and 09h (0 the current one), or -1.
int ioctl_drive(uint8_t bl) {
    int drive = bl == 0 ? machine().kernel->current_drive : bl - 1;
    return machine().drive(drive) ? drive : -1;
}

// 44h: the subfunctions a command interpreter and a program's start-up use.
void ioctl(Regs& r) {
    Kernel& k = *machine().kernel;
    uint8_t fn = r.al();
    if (fn == 0x08 || fn == 0x09) {
        int drive = ioctl_drive(r.bl());
        if (drive < 0) return r.fail(doserr::INVALID_DRIVE);
        if (fn == 0x08) r.ax = k.drives[drive].kind == DriveKind::floppy ? 0 : 1;  // 0 removable
        else r.dx = k.drives[drive].network ? 0x1000 : 0;                          // bit 12 remote
        return r.ok();
    }
    OpenHandle* f = handle_get(r.bx);
    if (!f) return r.fail(doserr::INVALID_HANDLE);
    switch (fn) {
    case 0x00:  // device information
        if (f->device == CON) r.dx = 0x80D3;       // device, console in and out, not at its end
        else if (f->device == NUL) r.dx = 0x8084;  // device, NUL
        else if (f->device) r.dx = 0x80C0;
        else r.dx = uint16_t(f->drive | (f->written ? 0 : 0x40));  // a file: its drive; bit 6 unwritten
        r.ax = r.dx;
        return r.ok();
    case 0x01:  // set device information: devices only
        if (!f->device || r.dh() != 0) return r.fail(doserr::INVALID_FUNCTION);
        return r.ok();
    case 0x06: {  // input status: FFh ready, 00h nothing to read
        Key key;
        bool ready = f->device == CON ? key_waiting(key)
                   : f->device        ? false
                                      : f->position < f->file->size();
        r.set_al(ready ? 0xFF : 0x00);
        return r.ok();
    }
    case 0x07:  // output status
        r.set_al(0xFF);
        return r.ok();
    case 0x0A:  // handle on a network drive: bit 15
        r.dx = !f->device && k.drives[f->drive].network ? 0x8000 : 0;
        return r.ok();
    default: return r.fail(doserr::INVALID_FUNCTION);
    }
}

void duplicate(Regs& r) {
    auto f = handle_shared(r.bx);
    if (!f) return r.fail(doserr::INVALID_HANDLE);
    int h = handle_add(std::move(f));
    if (h < 0) return r.fail(doserr::TOO_MANY_FILES);
    r.ax = uint16_t(h);
    r.ok();
}

// 46h: CX becomes a second handle of BX's file; what CX had open is closed first.
void force_duplicate(Regs& r) {
    auto f = handle_shared(r.bx);
    if (!f || r.cx >= machine().handles.size()) return r.fail(doserr::INVALID_HANDLE);
    if (r.cx != r.bx) {
        handle_close(r.cx);
        machine().handles[r.cx] = std::move(f);
    }
    r.ok();
}

// 57h: AL 0 gets CX time and DX date, AL 1 sets them; the close keeps what was set.
void file_time(Regs& r) {
    OpenHandle* f = handle_get(r.bx);
    if (!f) return r.fail(doserr::INVALID_HANDLE);
    if (r.al() > 1) return r.fail(doserr::INVALID_FUNCTION);
    if (f->device) return r.fail(doserr::INVALID_FUNCTION);
    Status s;
    if (r.al() == 0) {
        uint16_t time = f->stamp_time, date = f->stamp_date;
        if (!f->stamped) s = with_critical(f->drive, [&] { return f->file->get_time(time, date); });
        if (!s.ok()) return r.fail(s.error);
        r.cx = time;
        r.dx = date;
        return r.ok();
    }
    s = with_critical(f->drive, [&] { return f->file->set_time(r.cx, r.dx); });
    if (!s.ok()) return r.fail(s.error);
    f->stamped = true;
    f->stamp_time = r.cx;
    f->stamp_date = r.dx;
    r.ok();
}

// 67h: BX the handles the program may have open. A count below 20 leaves the 20 of the PSP.
void set_handle_count(Regs& r) {
    if (uint8_t e = handle_table_resize(r.bx)) return r.fail(e);
    r.ok();
}

}  // namespace

void dos_files(Regs& r) {
    switch (r.ah()) {
    case 0x3C: create(r, false); break;
    case 0x5B: create(r, true); break;
    case 0x3D: open(r); break;
    case 0x3E: close(r); break;
    case 0x3F: read(r); break;
    case 0x40: write(r); break;
    case 0x42: seek(r); break;
    case 0x44: ioctl(r); break;
    case 0x45: duplicate(r); break;
    case 0x46: force_duplicate(r); break;
    case 0x57: file_time(r); break;
    case 0x67: set_handle_count(r); break;
    default: r.set_al(0); break;
    }
}

Status handle_read(OpenHandle& f, uint8_t* to, uint32_t n, uint32_t& done) {
    done = 0;
    if (n == 0 || (f.device && f.device != CON)) return {};  // NUL and the other devices give nothing
    if (f.device == CON) {
        done = console_read(to, n);
        return {};
    }
    bool ignored = false;
    Status s = with_critical(f.drive, [&] {
        Status st = f.file->read(f.position, to, n, done);
        ignored = st.device != deverr::NONE;
        return st;
    });
    if (!s.ok()) return s;
    if (ignored) done = n;  // DOS goes on as if the transfer had worked
    f.position += done;
    return {};
}

Status handle_write(OpenHandle& f, const uint8_t* data, uint32_t n, uint32_t& done) {
    done = 0;
    if (f.device) {
        if (f.device == CON && n) console_write(data, n);
        done = n;
        return {};
    }
    bool ignored = false;
    Status s;
    if (n == 0) {
        s = with_critical(f.drive, [&] { return f.file->truncate(f.position); });
    } else {
        s = with_critical(f.drive, [&] {
            Status st = f.file->write(f.position, data, n, done);
            ignored = st.device != deverr::NONE;
            return st;
        });
    }
    if (!s.ok()) return s;
    if (ignored) done = n;
    mark_written(f);
    f.position += done;
    return {};
}

bool redirected_input(uint8_t& c) {
    OpenHandle* in = handle_get(0);
    if (!in || in->device) return false;
    uint32_t done = 0;
    if (!handle_read(*in, &c, 1, done).ok() || done == 0) c = 0x1A;
    return true;
}

void standard_output(const uint8_t* data, uint32_t n) {
    OpenHandle* out = handle_get(1);
    uint32_t done = 0;
    if (!out) console_write(data, n);
    else handle_write(*out, data, n, done);
}

}  // namespace pc
