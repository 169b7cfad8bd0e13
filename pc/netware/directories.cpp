// The NetWare shell's directory services: E9h, the directory handle of a drive, and E2h, whose
// request (DS:SI) and reply (ES:DI) each start with a length word, low byte first, that counts
// the bytes after it. Bytes are counted from 1, the length word included; words inside are high
// byte first, as NetWare sends them.
//
//   E9h DX = drive index (0 = A:, up to 31): AL = the drive's directory handle, 0 when it has
//       none (a local drive, a drive of no server); AH = 01h permanent, 02h temporary, 80h a
//       local drive, 00h neither.                          "netware directory-handle M: 3"
//
//   E2h 03h, effective directory rights. Request: 03h, handle, path length, path. Reply byte 3:
//       the rights mask.                                   "netware rights M:\ORVAN 255"
//   E2h 12h, allocate a permanent directory handle; 13h, a temporary one. Request: 12h/13h,
//       base handle, drive letter (A to Z; 13h also the six letters after Z), path length,
//       path. Reply bytes 3 and 4: the drive's handle and the rights in its directory.
//                                                          "netware map M: SYS:\ORVAN"
//   E2h 15h, volume information with a handle. Request: 15h, handle. Reply: bytes 3-4 sectors
//       per block (8), 5-6 total blocks, 7-8 free blocks, 9-10 zero, 11-12 free directory
//       entries, 13-28 the volume's name with zero bytes after it.
//                                                          "netware volume-info 3 SYS 5000"
//
// AL is the completion code: 0 done, 98h no such volume, 9Bh bad directory handle, 9Ch invalid
// path (also a directory that does not exist, or one deeper than a drive's 64 characters), FFh
// a malformed request or a drive letter that cannot be mapped. A failed call changes nothing and
// is recorded with its code: "netware map-failed M: SYS:\NOPE 156", "netware rights-failed M:
// \NOPE 156", "netware volume-info-failed 7 155". A request is malformed when its length word
// is 0, more than 512, or runs past the end of its segment, or when it is too short for its
// fields and its path; a reply when its length word is too short for what the reply holds, or
// when the reply would run past the end of its segment. Those are "netware bad-request 12h"
// (the subfunction, when there is one). Other subfunctions answer FFh.
//
// A temporary handle lasts as long as a permanent one here, until the next boot: NetWare frees
// temporary handles at the end of a job, which this shell does not track across programs.
#include <cstdio>
#include <string>
#include <vector>

#include "pc/dos/paths.h"
#include "pc/dos/services.h"
#include "pc/machine.h"
#include "pc/netware/server.h"

namespace pc {

namespace {

constexpr size_t REQUEST_MAX = 512;
constexpr uint8_t TEMPORARY_LETTERS = 6;  // [ \ ] ^ _ ` after Z

Memory& mem() { return machine().mem; }

// A request's bytes after its length word; false when the length word is no request's.
bool take_request(const Regs& r, std::vector<uint8_t>& body) {
    uint16_t length = mem().read16(r.ds, r.si);
    if (length == 0 || length > REQUEST_MAX || uint32_t(r.si) + 2 + length > 0x10000u) return false;
    body.resize(length);
    mem().read(r.ds, uint16_t(r.si + 2), body.data(), length);
    return true;
}

// The path whose length byte is body[at]; false when the request is too short to hold it.
bool path_at(const std::vector<uint8_t>& body, size_t at, std::string& path) {
    if (at >= body.size() || at + 1 + body[at] > body.size()) return false;
    path.assign(body.begin() + long(at) + 1, body.begin() + long(at) + 1 + body[at]);
    return true;
}

// True when the reply buffer's length word holds n bytes, and they stay in its segment.
bool reply_fits(const Regs& r, size_t n) {
    return mem().read16(r.es, r.di) >= n && uint32_t(r.di) + 2 + n <= 0x10000u;
}

void put_reply(const Regs& r, const std::vector<uint8_t>& bytes) {
    mem().write(r.es, uint16_t(r.di + 2), bytes.data(), bytes.size());
}

// "M:" for a drive index, "[:" for the temporary letters, the number beyond them.
std::string drive_name(unsigned index) {
    if (index < unsigned(NETWARE_DRIVES)) return std::string(1, char('A' + index)) + ":";
    return std::to_string(index);
}

// A drive letter as a request gives it, for the event record.
std::string letter_shown(uint8_t letter) {
    return (letter > ' ' && letter < 0x7F ? std::string(1, char(letter)) : "?") + ":";
}

std::string hex2(uint8_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", v);
    return buf;
}

void bad_request(Regs& r, const std::string& subfunction) {
    machine().event("netware bad-request" + (subfunction.empty() ? "" : " " + subfunction));
    r.set_al(nwerr::FAILURE);
}

void rights(Regs& r, const std::vector<uint8_t>& body) {
    std::string path;
    if (body.size() < 2 || !path_at(body, 2, path) || !reply_fits(r, 1)) return bad_request(r, "03h");
    int drive = 0;
    const DirectoryHandle* base = directory_handle(body[1], &drive);
    VolumeDirectory dir;
    uint8_t code = base ? resolve_directory(path, base, dir) : nwerr::BAD_DIRECTORY_HANDLE;
    if (code != nwerr::NONE) {
        std::string asked = base ? drive_name(unsigned(drive)) : "handle " + std::to_string(body[1]);
        machine().event("netware rights-failed " + asked + " " + path + " " + std::to_string(code));
        return r.set_al(code);
    }
    uint8_t mask = effective_rights(dir);
    put_reply(r, {mask});
    std::string shown = dir.volume == base->volume ? drive_name(unsigned(drive)) + path_from_root(dir.parts) : dir.text();
    machine().event("netware rights " + shown + " " + std::to_string(mask));
    r.set_al(nwerr::NONE);
}

void map(Regs& r, const std::vector<uint8_t>& body) {
    bool temporary = body[0] == 0x13;
    std::string path;
    if (body.size() < 3 || !path_at(body, 3, path) || !reply_fits(r, 2)) return bad_request(r, hex2(body[0]));
    uint8_t letter = body[2];
    int drive = letter - 'A';
    int letters = DRIVE_COUNT + (temporary ? TEMPORARY_LETTERS : 0);
    VolumeDirectory dir;
    uint8_t handle = 0;
    uint8_t code = drive < 0 || drive >= letters ? nwerr::FAILURE : resolve_directory(path, directory_handle(body[1]), dir);
    if (code == nwerr::NONE) code = map_drive(drive, temporary, dir, handle);
    if (code != nwerr::NONE) {
        machine().event("netware map-failed " + letter_shown(letter) + " " + path + " " + std::to_string(code));
        return r.set_al(code);
    }
    put_reply(r, {handle, effective_rights(dir)});
    machine().event("netware map " + drive_name(unsigned(drive)) + " " + dir.text());
    r.set_al(nwerr::NONE);
}

void volume_info(Regs& r, const std::vector<uint8_t>& body) {
    constexpr size_t REPLY_SIZE = 26, BLOCKS_AT = 2, FREE_AT = 4, ENTRIES_AT = 8, NAME_AT = 10, NAME_SIZE = 16;
    if (body.size() < 2 || !reply_fits(r, REPLY_SIZE)) return bad_request(r, "15h");
    const DirectoryHandle* h = directory_handle(body[1]);
    const VolumeSlot* v = h ? netware_volume(h->volume) : nullptr;
    if (!v) {
        machine().event("netware volume-info-failed " + std::to_string(body[1]) + " " +
                        std::to_string(nwerr::BAD_DIRECTORY_HANDLE));
        return r.set_al(nwerr::BAD_DIRECTORY_HANDLE);
    }
    SpaceInfo space;
    uint16_t free_blocks = volume_drive(*v)->space(space).ok() ? space.free_clusters : 0;
    std::vector<uint8_t> reply(REPLY_SIZE, 0);
    auto word = [&](size_t at, uint16_t value) {
        reply[at] = uint8_t(value >> 8);
        reply[at + 1] = uint8_t(value);
    };
    word(0, uint16_t(NETWARE_BLOCK / 512));
    word(BLOCKS_AT, v->blocks);
    word(FREE_AT, free_blocks);
    word(ENTRIES_AT, v->free_directory_entries);
    std::string name = slot_text(v->name);
    name.copy(reinterpret_cast<char*>(reply.data() + NAME_AT), NAME_SIZE - 1);
    put_reply(r, reply);
    machine().event("netware volume-info " + std::to_string(body[1]) + " " + name + " " +
                    std::to_string(v->free_directory_entries));
    r.set_al(nwerr::NONE);
}

}  // namespace

void netware_directory_handle(Regs& r) {
    const Kernel& k = *machine().kernel;
    unsigned index = r.dx;
    uint8_t handle = 0, status = 0;
    if (index < unsigned(NETWARE_DRIVES)) {
        const DirectoryHandle& h = k.netware_handles[index];
        if (h.number) {
            handle = h.number;
            status = h.temporary ? 0x02 : 0x01;
        } else if (index < unsigned(DRIVE_COUNT) && k.drives[index].kind != DriveKind::none && !k.drives[index].network) {
            status = 0x80;
        }
    }
    machine().event("netware directory-handle " + drive_name(index) + " " + std::to_string(handle));
    r.ax = uint16_t(status << 8 | handle);
}

void netware_directory_services(Regs& r) {
    std::vector<uint8_t> body;
    if (!take_request(r, body)) return bad_request(r, "");
    switch (body[0]) {
    case 0x03: return rights(r, body);
    case 0x12: case 0x13: return map(r, body);
    case 0x15: return volume_info(r, body);
    default: r.set_al(nwerr::FAILURE);
    }
}

}  // namespace pc
