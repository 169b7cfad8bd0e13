// Directories and names: make, remove and change directory (39h, 3Ah, 3Bh), the current directory
// (47h), delete (41h), attributes (43h), rename and move (56h), find first and next (4Eh, 4Fh).
#include <cstring>
#include <vector>

#include "pc/dos/critical.h"
#include "pc/dos/directories.h"
#include "pc/dos/handles.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

Memory& mem() { return machine().mem; }

// The entry a path names; a missing directory on the way is "path not found".
Status stat_entry(int drive, Drive* d, const DosPath& path, DirEntry& e) {
    return with_critical(drive, [&] { return d->stat(path, e); });
}

// 39h, 3Ah, 3Bh, 41h, 43h take a name at DS:DX.
uint8_t named(const Regs& r, ResolvedPath& where, Drive*& d) {
    return resolve_for_service(mem().read_asciiz(r.ds, r.dx, NAME_BUFFER), where, d);
}

// A device's name ("PRN", "AUX", "LPT1.X", with or without a directory before it) names the
// device in every directory, so no directory may have it.
bool names_a_device(const ResolvedPath& where) { return !where.parts.empty() && device_name(where.parts.back()); }

void make_dir(Regs& r) {
    ResolvedPath where;
    Drive* d = nullptr;
    if (uint8_t e = named(r, where, d)) return r.fail(e);
    if (where.parts.empty() || names_a_device(where)) return r.fail(doserr::ACCESS_DENIED);
    Status s = with_critical(where.drive, [&] { return d->make_dir(where.parts); });
    if (!s.ok()) return r.fail(s.error);
    r.ok();
}

void remove_dir(Regs& r) {
    ResolvedPath where;
    Drive* d = nullptr;
    if (uint8_t e = named(r, where, d)) return r.fail(e);
    if (where.parts.empty()) return r.fail(doserr::ACCESS_DENIED);
    if (path_from_root(where.parts) == machine().kernel->drives[where.drive].cwd)
        return r.fail(doserr::CURRENT_DIRECTORY);
    Status s = with_critical(where.drive, [&] { return d->remove_dir(where.parts); });
    if (!s.ok()) return r.fail(s.error);
    r.ok();
}

void change_dir(Regs& r) {
    ResolvedPath where;
    Drive* d = nullptr;
    if (uint8_t e = named(r, where, d)) return r.fail(e);
    if (names_a_device(where)) return r.fail(doserr::PATH_NOT_FOUND);
    if (!where.parts.empty()) {
        DirEntry e;
        Status s = stat_entry(where.drive, d, where.parts, e);
        if (s.error == doserr::FILE_NOT_FOUND || (s.ok() && !(e.attr & attr::DIRECTORY)))
            return r.fail(doserr::PATH_NOT_FOUND);
        if (!s.ok()) return r.fail(s.error);
    }
    set_slot_text(machine().kernel->drives[where.drive].cwd, path_from_root(where.parts));
    r.ok();
}

// 47h: DL the drive (0 the current one), DS:SI 64 bytes for the path without drive and first "\".
void current_dir(Regs& r) {
    int drive = r.dl() == 0 ? machine().kernel->current_drive : r.dl() - 1;
    if (!machine().drive(drive)) return r.fail(doserr::INVALID_DRIVE);
    const char* cwd = machine().kernel->drives[drive].cwd;
    mem().write_asciiz(r.ds, r.si, std::string(cwd[0] == '\\' ? cwd + 1 : cwd));
    r.ax = 0x0100;
    r.ok();
}

void delete_file(Regs& r) {
    std::string name = mem().read_asciiz(r.ds, r.dx, NAME_BUFFER);
    if (device_of(name)) return r.fail(doserr::ACCESS_DENIED);
    ResolvedPath where;
    Drive* d = nullptr;
    if (uint8_t e = resolve_for_service(name, where, d)) return r.fail(e);
    if (where.parts.empty()) return r.fail(doserr::FILE_NOT_FOUND);
    // The drive refuses directories and read-only files itself.
    Status s = with_critical(where.drive, [&] { return d->remove(where.parts); });
    if (!s.ok()) return r.fail(s.error);
    r.ok();
}

// 43h: AL 0 gets the attributes into CX, AL 1 sets CX's. The directory and volume bits are the
// entry's own; the shareable bit 80h is kept for network volumes.
void attributes(Regs& r) {
    if (r.al() > 1) return r.fail(doserr::INVALID_FUNCTION);
    ResolvedPath where;
    Drive* d = nullptr;
    if (uint8_t e = named(r, where, d)) return r.fail(e);
    if (where.parts.empty()) return r.fail(doserr::PATH_NOT_FOUND);
    if (r.al() == 0) {
        DirEntry e;
        Status s = stat_entry(where.drive, d, where.parts, e);
        if (!s.ok()) return r.fail(s.error);
        r.cx = e.attr;
        return r.ok();
    }
    if (r.cx & (attr::VOLUME | attr::DIRECTORY)) return r.fail(doserr::ACCESS_DENIED);
    uint8_t bits = uint8_t(r.cx & (attr::READ_ONLY | attr::HIDDEN | attr::SYSTEM | attr::ARCHIVE | 0x80));
    Status s = with_critical(where.drive, [&] { return d->set_attributes(where.parts, bits); });
    if (!s.ok()) return r.fail(s.error);
    r.ok();
}

// 56h: DS:DX the old name, ES:DI the new one, on the same drive; a file may move to another
// directory, a directory keeps its parent.
void rename(Regs& r) {
    std::string old_name = mem().read_asciiz(r.ds, r.dx, NAME_BUFFER);
    std::string new_name = mem().read_asciiz(r.es, r.di, NAME_BUFFER);
    if (device_of(old_name) || device_of(new_name)) return r.fail(doserr::ACCESS_DENIED);
    ResolvedPath from, to;
    Drive* d = nullptr;
    Drive* d_to = nullptr;
    if (uint8_t e = resolve_for_service(old_name, from, d)) return r.fail(e);
    if (uint8_t e = resolve_for_service(new_name, to, d_to)) return r.fail(e);
    if (from.drive != to.drive) return r.fail(doserr::NOT_SAME_DEVICE);
    if (from.parts.empty() || to.parts.empty()) return r.fail(doserr::ACCESS_DENIED);
    // The drive refuses a missing source, an existing target and a directory's move.
    Status s = with_critical(from.drive, [&] { return d->rename(from.parts, to.parts); });
    if (!s.ok()) return r.fail(s.error);
    r.ok();
}

// ---- Find first and next --------------------------------------------------------------------
//
// The 43-byte find record at the transfer area:
//   0      drive + 1             1-11  the pattern, 11 characters as in a directory entry
//   12     the attribute mask    13    what the search gives next (Next)
//   14-15  directory number      16-19 the drive's note of where the entry found last is
//   20     0
//   21     attribute of the found entry, 22-23 its time, 24-25 its date, 26-29 its size,
//   30-42  its name with a zero byte.
// The record is the whole search, as DOS keeps a search in its reserved bytes: any number of
// searches go on side by side, and a record copied away and put back later goes on where it
// was. A search goes on after the entry whose name the record holds, from the drive's listing,
// so that removing that entry (or any other) never makes it skip one still there.

constexpr size_t RECORD = 43;
constexpr uint8_t DEVICE = 0x40;  // the attribute DOS gives a device a search finds
constexpr size_t DIRECTORIES = 65535;

// What a search gives next: a search of the root with the volume bit starts at the label, one
// of a directory below it with the directory bit at "." and "..".
enum class Next : uint8_t { over = 0, label = 1, dot = 2, dot_dot = 3, first = 4, after_found = 5 };

struct Search {
    int drive = 0;
    std::string pattern;  // 11 characters
    uint8_t mask = 0;
    Next next = Next::over;
    uint16_t dir = 0;
    EntryPlace place;     // after_found: the entry found last
};

Searches& searches() { return machine().searches; }

uint16_t dir_number(int drive, const DosPath& path) {
    Searches& s = searches();
    std::string key = char('A' + drive) + path_from_root(path);
    auto known = s.dir_numbers.find(key);
    if (known != s.dir_numbers.end()) return known->second;
    if (s.dirs.size() >= DIRECTORIES) {  // a program that searched this many: records start over
        s.dirs.clear();
        s.dir_numbers.clear();
    }
    s.dirs.push_back({drive, path});
    return s.dir_numbers[key] = uint16_t(s.dirs.size() - 1);
}

// DOS's match of two 11-character names: '?' in the pattern stands for any character.
bool fcb_match(const std::string& pattern, const std::string& name11) {
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name11[i]) return false;
    return true;
}

std::string padded(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

// Hidden, system and directory entries only when the mask asks for them; the others always.
bool wanted(const DirEntry& e, uint8_t mask) {
    uint8_t special = e.attr & (attr::HIDDEN | attr::SYSTEM | attr::DIRECTORY | attr::VOLUME);
    return (special & ~mask) == 0 && !(e.attr & attr::VOLUME);
}

// The volume label as a search finds it: DOS shows a label longer than eight characters with a
// dot after the eighth. False when the drive has none or the pattern does not take it.
bool label_entry(Drive* d, const Search& s, DirEntry& out, Status& failure) {
    std::string label;
    failure = with_critical(s.drive, [&] { return d->label(label); });
    if (!failure.ok() || label.empty() || !fcb_match(s.pattern, padded(label, 11))) return false;
    std::string shown = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
    out = {shown, attr::VOLUME, 0, 0, 0};
    return true;
}

// The one entry a pattern without wildcards names: looked up, not listed, in a directory that
// may hold thousands. A device is in every directory there is, as DOS finds it: "IF EXIST
// C:\KIT\NUL" tells whether C:\KIT exists.
Status exact_entry(Drive* d, const Search& s, const DosPath& dir, DirEntry& out) {
    std::string one = dotted_name(s.pattern);
    if (device_name(one)) {
        if (!dir.empty()) {
            DirEntry self;
            Status st = stat_entry(s.drive, d, dir, self);
            if (st.error == doserr::FILE_NOT_FOUND || (st.ok() && !(self.attr & attr::DIRECTORY)))
                return Status::refused(doserr::PATH_NOT_FOUND);
            if (!st.ok()) return st;
        }
        out = {one, DEVICE, 0, 0, 0};
        dos_stamp_now(out.time, out.date);
        return {};
    }
    DosPath path = dir;
    path.push_back(one);
    Status st = stat_entry(s.drive, d, path, out);
    if (st.ok() && !wanted(out, s.mask)) return Status::refused(doserr::NO_MORE_FILES);
    return st.error == doserr::FILE_NOT_FOUND ? Status::refused(doserr::NO_MORE_FILES) : st;
}

// The next entry of a search, in the order DOS finds them: the volume label (root only), "."
// and "..", then the directory's entries. NO_MORE_FILES when there is none; the search has then
// ended. A missing directory is PATH_NOT_FOUND.
Status advance(Search& s, DirEntry& out) {
    Drive* d = machine().drive(s.drive);
    if (!d || s.dir >= searches().dirs.size()) return Status::refused(doserr::PATH_NOT_FOUND);
    const DosPath dir = searches().dirs[s.dir].path;  // a handler of int 24h may search more directories
    for (;;) {
        switch (s.next) {
        case Next::over: return Status::refused(doserr::NO_MORE_FILES);
        case Next::label: {
            s.next = Next::first;
            Status failure;
            if (label_entry(d, s, out, failure)) return {};
            if (!failure.ok()) return failure;
            break;
        }
        case Next::dot:
        case Next::dot_dot: {
            const char* dots = s.next == Next::dot ? "." : "..";
            s.next = s.next == Next::dot ? Next::dot_dot : Next::first;
            if (!fcb_match(s.pattern, padded(dots, 11))) break;
            DirEntry self;
            Status st = stat_entry(s.drive, d, dir, self);
            if (st.error == doserr::FILE_NOT_FOUND || (st.ok() && !(self.attr & attr::DIRECTORY)))
                return Status::refused(doserr::PATH_NOT_FOUND);
            if (!st.ok()) return st;
            out = {dots, attr::DIRECTORY, self.time, self.date, 0};
            return {};
        }
        case Next::first:
        case Next::after_found: {
            if (s.next == Next::first) s.place = {};
            if (s.mask == attr::VOLUME) {
                // The label alone: a directory below the root has none, if it is there at all.
                s.next = Next::over;
                DirEntry self;
                Status st = dir.empty() ? Status{} : stat_entry(s.drive, d, dir, self);
                if (st.error == doserr::FILE_NOT_FOUND || (st.ok() && !dir.empty() && !(self.attr & attr::DIRECTORY)))
                    return Status::refused(doserr::PATH_NOT_FOUND);
                if (!st.ok()) return st;
                break;
            }
            if (s.pattern.find('?') == std::string::npos) {
                s.next = Next::over;
                return exact_entry(d, s, dir, out);
            }
            auto name_wanted = [&](const std::string& name) { return wildcard_match(s.pattern, name); };
            for (;;) {
                Status st = with_critical(s.drive, [&] { return d->next_entry(dir, s.place, name_wanted, out); });
                if (!st.ok()) {
                    if (st.error == doserr::NO_MORE_FILES) s.next = Next::over;
                    return st;
                }
                s.next = Next::after_found;
                if (wanted(out, s.mask)) return {};
            }
        }
        }
    }
}

void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, uint16_t(v)), put16(p + 2, uint16_t(v >> 16)); }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | uint32_t(get16(p + 2)) << 16; }

// The search part of the record (its first 21 bytes), and, once an entry was found, the entry.
void write_search(const Search& s, uint8_t* rec) {
    rec[0] = uint8_t(s.drive + 1);
    std::memcpy(rec + 1, s.pattern.data(), 11);
    rec[12] = s.mask;
    rec[13] = uint8_t(s.next);
    put16(rec + 14, s.dir);
    put32(rec + 16, s.place.token);
    rec[20] = 0;
}

void write_found(const DirEntry& e, uint8_t* rec) {
    rec[21] = e.attr;
    put16(rec + 22, e.time);
    put16(rec + 24, e.date);
    put32(rec + 26, e.size);
    std::memset(rec + 30, 0, RECORD - 30);
    std::memcpy(rec + 30, e.name.data(), std::min<size_t>(e.name.size(), 12));
}

// A search as a record holds it; false when the record holds none this program could go on with.
bool read_search(const uint8_t* rec, Search& s) {
    s.drive = rec[0] - 1;
    s.pattern.assign(reinterpret_cast<const char*>(rec + 1), 11);
    s.mask = rec[12];
    s.next = Next(rec[13]);
    s.dir = get16(rec + 14);
    s.place.token = get32(rec + 16);
    s.place.name = std::string(reinterpret_cast<const char*>(rec + 30), strnlen(reinterpret_cast<const char*>(rec + 30), 13));
    const auto& dirs = searches().dirs;
    return rec[13] <= uint8_t(Next::after_found) && s.dir < dirs.size() && dirs[s.dir].drive == s.drive;
}

// One step of a search into the record at the transfer area. A search that failed with its
// last entry behind it is over, so that every later 4Fh of the record says so.
Status step(Search& s) {
    FarPtr dta = machine().dta;
    uint8_t rec[RECORD];
    mem().read(dta.seg, dta.off, rec, RECORD);
    DirEntry e;
    Status st = advance(s, e);
    if (st.ok()) write_found(e, rec);
    else s.next = Next::over;
    write_search(s, rec);
    mem().write(dta.seg, dta.off, rec, RECORD);
    return st;
}

// 4Eh: DS:DX the pattern, CX the attribute mask. No match is "file not found", a missing
// directory "path not found".
void find_first(Regs& r) {
    std::string name = mem().read_asciiz(r.ds, r.dx, NAME_BUFFER);
    size_t cut = name.find_last_of("\\/:");
    std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    if (last.empty()) return r.fail(doserr::PATH_NOT_FOUND);
    ResolvedPath where;
    Drive* d = nullptr;
    Search s;
    if (last == "." || last == "..") {
        // The directory's own entries, which the path folding would take for directories.
        std::string dir = (cut == std::string::npos ? "" : name.substr(0, cut + 1)) + ".";
        if (uint8_t e = resolve_for_service(dir, where, d)) return r.fail(e);
        s.pattern = padded(last, 11);
    } else {
        if (uint8_t e = resolve_for_service(name, where, d, true)) return r.fail(e);
        if (where.parts.empty()) return r.fail(doserr::PATH_NOT_FOUND);
        s.pattern = fcb_name(where.parts.back());
        where.parts.pop_back();
    }
    s.drive = where.drive;
    s.mask = uint8_t(r.cx);
    s.dir = dir_number(where.drive, where.parts);
    bool root = where.parts.empty();
    s.next = root && (s.mask & attr::VOLUME) ? Next::label : !root && (s.mask & attr::DIRECTORY) ? Next::dot : Next::first;
    Status st = step(s);
    if (!st.ok()) return r.fail(st.error == doserr::NO_MORE_FILES ? doserr::FILE_NOT_FOUND : st.error);
    r.ok();
}

// 4Fh: goes on with the search in the record at the transfer area.
void find_next(Regs& r) {
    uint8_t rec[RECORD];
    FarPtr dta = machine().dta;
    mem().read(dta.seg, dta.off, rec, RECORD);
    Search s;
    if (!read_search(rec, s) || s.next == Next::over) return r.fail(doserr::NO_MORE_FILES);
    Status st = step(s);
    if (st.ok()) return r.ok();
    bool gone = st.error == doserr::FILE_NOT_FOUND || st.error == doserr::PATH_NOT_FOUND;
    r.fail(gone ? doserr::NO_MORE_FILES : st.error);
}

}  // namespace

void dos_directories(Regs& r) {
    switch (r.ah()) {
    case 0x39: make_dir(r); break;
    case 0x3A: remove_dir(r); break;
    case 0x3B: change_dir(r); break;
    case 0x41: delete_file(r); break;
    case 0x43: attributes(r); break;
    case 0x47: current_dir(r); break;
    case 0x4E: find_first(r); break;
    case 0x4F: find_next(r); break;
    case 0x56: rename(r); break;
    default: r.set_al(0); break;
    }
}

}  // namespace pc
