/*
 * Turns NetWare path text into a checked directory on a volume and ties drive letters to such
 * directories. resolve_directory splits a path into upper-cased pieces, starting from a handle's
 * directory when the path is relative, and fills a VolumeDirectory; effective_rights and map_drive
 * take that result. Volumes, handles, rights and drives all live in the kernel's slot tables, so
 * what map_drive writes is what the next directory_handle lookup reads.
 */
#include "pc/netware/server.h"
#include "pc/text.h"

#include <cctype>

#include "pc/dos/paths.h"
#include "pc/drives/open_drive.h"
#include "pc/machine.h"

namespace pc {

namespace {

// The longest current directory DOS keeps for a drive, "\" included.
constexpr size_t DOS_DIRECTORY_LIMIT = 64;

Kernel& kernel() { return *machine().kernel; }

// The pieces of a path between its separators, leading, trailing and doubled ones adding none.
std::vector<std::string> pieces(const std::string& path) {
    std::vector<std::string> out;
    std::string piece;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
        } else {
            piece += upper(c);
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return out;
}

DosPath parts_of(const char* text) { return pieces(text); }

// The comparison is exact, so the caller upper-cases the name first. Unused slots are skipped, so
// an empty name, as in ":ORVAN", gives -1 and not a free slot.
int volume_named(const std::string& name) {
    for (int n = 0; n < NETWARE_VOLUMES; ++n)
        if (netware_volume(n) && slot_text(kernel().netware_volumes[n].name) == name) return n;
    return -1;
}

// Compares whole pieces, so \ORV is no prefix of \ORVAN; the empty root path is a prefix of any
// path.
bool starts_with(const DosPath& path, const DosPath& prefix) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

std::string VolumeDirectory::text() const {
    const VolumeSlot* v = netware_volume(volume);
    return (v ? slot_text(v->name) : std::string()) + ":" + path_from_root(parts);
}

const VolumeSlot* netware_volume(int number) {
    if (number < 0 || number >= NETWARE_VOLUMES) return nullptr;
    const VolumeSlot& v = kernel().netware_volumes[number];
    // An empty name marks an unused slot.
    return v.name[0] ? &v : nullptr;
}

std::unique_ptr<Drive> volume_drive(const VolumeSlot& volume) {
    return open_host_folder(slot_text(volume.host), uint64_t(volume.blocks) * NETWARE_BLOCK, NETWARE_BLOCK, "");
}

const DirectoryHandle* directory_handle(uint8_t n, int* drive) {
    // Number 0 marks a drive without a handle, so looking it up would match the first free slot.
    if (n == 0) return nullptr;
    for (int d = 0; d < NETWARE_DRIVES; ++d) {
        const DirectoryHandle& h = kernel().netware_handles[d];
        if (h.number == n) {
            if (drive) *drive = d;
            return &h;
        }
    }
    return nullptr;
}

uint8_t resolve_directory(const std::string& path, const DirectoryHandle* base, VolumeDirectory& out) {
    VolumeDirectory dir;
    std::string rest = path;
    size_t colon = path.find(':');
    if (colon != std::string::npos) {
        std::string name = path.substr(0, colon);
        name = upper(name);
        dir.volume = volume_named(name);
        if (dir.volume < 0) return nwerr::NO_SUCH_VOLUME;
        rest = path.substr(colon + 1);
    } else {
        if (!base) return nwerr::BAD_DIRECTORY_HANDLE;
        dir.volume = base->volume;
        // The base's volume must exist, since its slot is dereferenced for the stat below.
        if (!netware_volume(dir.volume)) return nwerr::BAD_DIRECTORY_HANDLE;
        if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) dir.parts = parts_of(base->path);
    }
    // Works on the text alone: a piece that a later ".." removes is not looked up on disk.
    // "SYS:ORVAN\..\DATA" goes ORVAN, root, DATA, and only \DATA has to exist.
    for (const std::string& piece : pieces(rest)) {
        if (piece == ".") continue;
        if (piece == "..") {
            if (dir.parts.empty()) return nwerr::INVALID_PATH;
            dir.parts.pop_back();
            continue;
        }
        if (!valid_83(piece)) return nwerr::INVALID_PATH;
        dir.parts.push_back(piece);
    }
    if (path_from_root(dir.parts).size() > size_t(NETWARE_PATH_MAX)) return nwerr::INVALID_PATH;
    DirEntry e;
    if (!volume_drive(*netware_volume(dir.volume))->stat(dir.parts, e).ok() || !(e.attr & attr::DIRECTORY))
        return nwerr::INVALID_PATH;
    // Written only on success, so a refused path leaves the caller's out as it was.
    out = std::move(dir);
    return nwerr::NONE;
}

uint8_t effective_rights(const VolumeDirectory& dir) {
    const Kernel& k = kernel();
    uint8_t mask = 255;
    int nearest = -1;  // depth of the directory whose rights hold
    for (int i = 0; i < k.netware_rights_count && i < NETWARE_RIGHTS; ++i) {
        const RightsSlot& r = k.netware_rights[i];
        DosPath at = parts_of(r.path);
        if (r.volume != dir.volume || !starts_with(dir.parts, at) || int(at.size()) <= nearest) continue;
        mask = r.mask;
        nearest = int(at.size());
    }
    return mask;
}

uint8_t map_drive(int drive, bool temporary, const VolumeDirectory& dir, uint8_t& handle) {
    Kernel& k = kernel();
    const VolumeSlot* volume = netware_volume(dir.volume);
    if (drive < 0 || drive >= NETWARE_DRIVES || !volume) return nwerr::FAILURE;
    std::string path = path_from_root(dir.parts);
    if (path.size() > DOS_DIRECTORY_LIMIT) return nwerr::INVALID_PATH;
    // The last refusal: the writes start below it, so a failed call changes neither handle nor
    // drive.
    if (drive < DRIVE_COUNT && k.drives[drive].kind != DriveKind::none && !k.drives[drive].network)
        return nwerr::FAILURE;

    DirectoryHandle& h = k.netware_handles[drive];
    if (h.number == 0) {
        // Takes the lowest free number: with 1 and 3 in use, the new handle is 2.
        uint8_t n = 1;
        while (directory_handle(n)) ++n;  // at most 32 are taken
        h.number = n;
    }
    h.temporary = temporary;
    h.volume = uint8_t(dir.volume);
    set_slot_text(h.path, path);
    handle = h.number;

    if (drive < DRIVE_COUNT) {
        DriveSlot& s = k.drives[drive];
        // odd while it changes, so that a program never opens a half-written drive
        s.generation.fetch_add(1);
        s.kind = DriveKind::folder;
        s.network = 1;
        s.free_space_invalid = volume->free_space_invalid;
        s.cluster = uint16_t(NETWARE_BLOCK);
        // Blocks become kilobytes: 20000 blocks of 4096 bytes are 20000 * 4 = 80000 KB.
        s.capacity_kb = uint32_t(volume->blocks) * (NETWARE_BLOCK / 1024);
        s.floppy_type = 0;
        set_slot_text(s.label, "");
        set_slot_text(s.host, slot_text(volume->host));
        set_slot_text(s.cwd, path);
        s.generation.fetch_add(1);
    }
    return nwerr::NONE;
}

}  // namespace pc
