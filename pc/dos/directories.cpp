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
//   12     the attribute mask    13-16 index of the next entry (FFFFFFFFh: the search is over)
//   17-18  directory number      19-20 snapshot number
//   21     attribute of the found entry, 22-23 its time, 24-25 its date, 26-29 its size,
//   30-42  its name with a zero byte.
// The first 21 bytes are the whole search: a record copied away and put back later goes on.
// The entries a search finds are listed once, at its 4Eh, into a snapshot of a small table; a
// search whose snapshot was taken by later ones lists its directory again and goes on at its
// index.

constexpr size_t RECORD = 43;
constexpr uint8_t DEVICE = 0x40;  // the attribute DOS gives a device a search finds
constexpr uint32_t SEARCH_OVER = 0xFFFFFFFF;
constexpr size_t DIRECTORIES = 65535;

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

SearchSnapshot& new_snapshot() {
    Searches& s = searches();
    if (s.next_serial == 0) s.next_serial = 1;
    uint16_t serial = s.next_serial++;
    SearchSnapshot& snap = s.snapshots[serial % SEARCH_SNAPSHOTS];
    snap = SearchSnapshot{};
    snap.serial = serial;
    return snap;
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

// Every entry of the directory that the search finds, in the order it finds them: the volume
// label (root only), "." and "..", then the directory's entries.
Status list_matches(const SearchDir& where, const std::string& pattern, uint8_t mask, std::vector<DirEntry>& out) {
    out.clear();
    Drive* d = machine().drive(where.drive);
    if (!d) return Status::refused(doserr::PATH_NOT_FOUND);
    int drive = where.drive;
    const DosPath& dir = where.path;
    DirEntry self;
    if (!dir.empty()) {
        Status s = stat_entry(drive, d, dir, self);
        if (s.error == doserr::FILE_NOT_FOUND || (s.ok() && !(self.attr & attr::DIRECTORY)))
            return Status::refused(doserr::PATH_NOT_FOUND);
        if (!s.ok()) return s;
    }
    if ((mask & attr::VOLUME) && dir.empty()) {
        std::string label;
        Status s = with_critical(drive, [&] { return d->label(label); });
        if (!s.ok()) return s;
        if (!label.empty() && fcb_match(pattern, padded(label, 11))) {
            // DOS shows a label longer than eight characters with a dot after the eighth.
            std::string shown = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
            out.push_back({shown, attr::VOLUME, 0, 0, 0});
        }
    }
    if (mask == attr::VOLUME) return {};
    if (!dir.empty() && (mask & attr::DIRECTORY)) {
        for (const char* dots : {".", ".."})
            if (fcb_match(pattern, padded(dots, 11))) out.push_back({dots, attr::DIRECTORY, self.time, self.date, 0});
    }
    if (pattern.find('?') == std::string::npos) {
        std::string one = dotted_name(pattern);
        // A device is in every directory there is, as DOS finds it: "IF EXIST C:\KIT\NUL" tells
        // whether C:\KIT exists.
        if (device_name(one)) {
            DirEntry device{one, DEVICE, 0, 0, 0};
            dos_stamp_now(device.time, device.date);
            out.push_back(device);
            return {};
        }
        // One name: look it up rather than list a directory that may hold thousands.
        DosPath path = dir;
        path.push_back(one);
        DirEntry e;
        Status s = stat_entry(drive, d, path, e);
        if (s.ok() && wanted(e, mask)) out.push_back(e);
        return s.ok() || s.error == doserr::FILE_NOT_FOUND ? Status{} : s;
    }
    std::vector<DirEntry> entries;
    Status s = with_critical(drive, [&] { return d->list(dir, entries); });
    if (!s.ok()) return s;
    for (DirEntry& e : entries)
        if (wanted(e, mask) && wildcard_match(pattern, e.name)) out.push_back(std::move(e));
    return {};
}

void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, uint16_t(v)), put16(p + 2, uint16_t(v >> 16)); }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | uint32_t(get16(p + 2)) << 16; }

// Writes the record of a found entry at the transfer area. The search ends with the last entry
// of its snapshot, which is then freed.
void found(SearchSnapshot& snap, uint32_t index) {
    const DirEntry& e = snap.entries[index];
    const SearchDir& dir = searches().dirs[snap.dir];
    uint8_t rec[RECORD] = {};
    rec[0] = uint8_t(dir.drive + 1);
    std::memcpy(rec + 1, snap.pattern.data(), 11);
    rec[12] = snap.mask;
    bool last = index + 1 >= snap.entries.size();
    put32(rec + 13, last ? SEARCH_OVER : index + 1);
    put16(rec + 17, snap.dir);
    put16(rec + 19, last ? 0 : snap.serial);
    rec[21] = e.attr;
    put16(rec + 22, e.time);
    put16(rec + 24, e.date);
    put32(rec + 26, e.size);
    std::memcpy(rec + 30, e.name.data(), std::min<size_t>(e.name.size(), 12));
    FarPtr dta = machine().dta;
    mem().write(dta.seg, dta.off, rec, RECORD);
    if (last) snap.serial = 0, snap.entries.clear();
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
    std::string pattern;
    if (last == "." || last == "..") {
        // The directory's own entries, which the path folding would take for directories.
        std::string dir = (cut == std::string::npos ? "" : name.substr(0, cut + 1)) + ".";
        if (uint8_t e = resolve_for_service(dir, where, d)) return r.fail(e);
        pattern = padded(last, 11);
    } else {
        if (uint8_t e = resolve_for_service(name, where, d, true)) return r.fail(e);
        if (where.parts.empty()) return r.fail(doserr::PATH_NOT_FOUND);
        pattern = fcb_name(where.parts.back());
        where.parts.pop_back();
    }
    uint8_t mask = uint8_t(r.cx);
    SearchSnapshot& snap = new_snapshot();
    snap.dir = dir_number(where.drive, where.parts);
    snap.pattern = pattern;
    snap.mask = mask;
    Status s = list_matches(searches().dirs[snap.dir], pattern, mask, snap.entries);
    if (!s.ok() || snap.entries.empty()) {
        snap = SearchSnapshot{};
        return r.fail(s.ok() ? doserr::FILE_NOT_FOUND : s.error);
    }
    found(snap, 0);
    r.ok();
}

// 4Fh: goes on with the search in the record at the transfer area.
void find_next(Regs& r) {
    uint8_t rec[RECORD];
    FarPtr dta = machine().dta;
    mem().read(dta.seg, dta.off, rec, RECORD);
    Searches& all = searches();
    int drive = rec[0] - 1;
    std::string pattern(reinterpret_cast<const char*>(rec + 1), 11);
    uint8_t mask = rec[12];
    uint32_t index = get32(rec + 13);
    uint16_t dir = get16(rec + 17), serial = get16(rec + 19);
    if (index == SEARCH_OVER || drive < 0 || dir >= all.dirs.size() || all.dirs[dir].drive != drive)
        return r.fail(doserr::NO_MORE_FILES);
    SearchSnapshot* snap = &all.snapshots[serial % SEARCH_SNAPSHOTS];
    if (serial == 0 || snap->serial != serial || snap->dir != dir || snap->pattern != pattern || snap->mask != mask) {
        snap = &new_snapshot();
        snap->dir = dir;
        snap->pattern = pattern;
        snap->mask = mask;
        Status s = list_matches(all.dirs[dir], pattern, mask, snap->entries);
        if (!s.ok() && s.error != doserr::FILE_NOT_FOUND && s.error != doserr::PATH_NOT_FOUND) {
            *snap = SearchSnapshot{};
            return r.fail(s.error);
        }
    }
    if (index >= snap->entries.size()) {
        *snap = SearchSnapshot{};
        return r.fail(doserr::NO_MORE_FILES);
    }
    found(*snap, index);
    r.ok();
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
