/*
 * Answers questions about directories, volumes and attributes by loading registers for int 21h and
 * unpacking the reply into the shared lib and disk variables. Searches keep their state in DTA$
 * between FIND_FIRST and FIND_NEXT, which makes them independent of other users of the transfer
 * address. The NetWare operations first turn a drive letter into a directory handle, then exchange
 * a length-prefixed request and a zero-filled reply through shell_request. NET_RIGHTS leaves its
 * handle in NET.HANDLE, which NET_MAP takes as its base. Since many variables are both input and
 * result, a caller must set them again before repeating an operation.
 */
#include "disklib/fileutil.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/basic.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "pc/program.h"

namespace orvan {

namespace {

constexpr size_t FIND_RECORD = 43, FOUND_ATTRIBUTE = 21, FOUND_NAME_AT = 30, FOUND_NAME = 12;
// 16h is directory 10h + system 04h + hidden 02h; the label bit 08h is left out, so a volume label
// does not turn up as a file.
constexpr uint16_t SEARCHED = 0x16;  // normal, hidden, system and directory entries
constexpr uint8_t LABEL_ENTRY = 0x08;
constexpr size_t VOLUME_REPLY = 64;
constexpr size_t RIGHTS_PATH = 67, MAP_PATH_LONGEST = 64;
constexpr size_t RIGHTS_REQUEST = 80, MAP_REQUEST = 86, SHORT_REPLY = 8;
constexpr uint8_t GET_RIGHTS = 0x03, PERMANENT_HANDLE = 0x12, TEMPORARY_HANDLE = 0x13, VOLUME_INFO = 0x15;

pc::Memory& mem() { return pc::memory(); }

// The registers are passed by value: the caller's set stays as it was, and only the returned one
// holds the answer.
pc::Regs int21(pc::Regs r) {
    pc::intr(0x21, r);
    return r;
}


// The text up to its first zero byte.
std::string up_to_zero(const std::string& text) { return text.substr(0, text.find('\0')); }

// The upper-cased first character of the text variable, 0 when it is empty.
uint8_t drive_letter() { return lib.TEXT.empty() ? 0 : uint8_t(UCASE(lib.TEXT.substr(0, 1))[0]); }

// The end of a search step: FILE.NAME$, FIND.FAIL and, when an entry was found, DTA$ from the
// current transfer address, the name and ATTR from it.
void take_found_entry(const pc::Regs& r) {
    // The name is cleared before the outcome is known, so a failed search leaves it empty, while
    // DTA$ and ATTR keep the values of the last entry found.
    lib.FILE_NAME.clear();
    disk.FIND_FAIL = r.carry() ? 1 : 0;
    if (r.carry()) return;
    // The address is asked for each time (2Fh gives ES:BX) because PATH.EXISTS and FILE.FIND leave
    // it pointing at areas of their own.
    pc::Regs where;
    where.ax = 0x2F00;
    where = int21(where);
    disk.DTA.assign(FIND_RECORD, '\0');
    mem().read(where.es, where.bx, disk.DTA.data(), FIND_RECORD);
    lib.FILE_NAME = up_to_zero(disk.DTA.substr(FOUND_NAME_AT, FOUND_NAME));
    disk.ATTR = static_cast<uint8_t>(disk.DTA[FOUND_ATTRIBUTE]);
}

// E9h: the NetWare directory handle of a drive (0: none).
uint8_t directory_handle(int drive_index) {
    // Drives count from 0 here (A = 0), unlike DISK_FREE, where A is 1.
    pc::Regs r;
    r.ax = 0xE900;
    r.dx = uint16_t(drive_index);
    return int21(r).al();
}

// E2h with the request at DS:SI and the reply at ES:DI, each in the data segment's NetWare buffer
// as prepared (the reply's area zero-filled beyond the bytes given); AL, and the reply's bytes.
uint8_t shell_request(const std::string& request, const std::string& reply, std::string& answer) {
    mem().write(pc::DATA_SEGMENT, dataseg::NET_REQUEST, request.data(), request.size());
    // The whole reply area is written, so bytes the shell does not fill read as zero and not as
    // remains of an earlier reply.
    std::string area(dataseg::NET_REPLY_SIZE, '\0');
    area.replace(0, reply.size(), reply);
    mem().write(pc::DATA_SEGMENT, dataseg::NET_REPLY, area.data(), area.size());
    pc::Regs r;
    r.ax = 0xE200;
    r.ds = r.es = pc::DATA_SEGMENT;
    r.si = dataseg::NET_REQUEST;
    r.di = dataseg::NET_REPLY;
    uint8_t code = int21(r).al();
    mem().read(pc::DATA_SEGMENT, dataseg::NET_REPLY, area.data(), area.size());
    // Callers pass one string as both reply and answer; that works because reply was copied into
    // area before this assignment. The answer is 1024 bytes long, which keeps the fixed positions
    // read from it in range.
    answer = area;
    return code;
}

// Byte n (from 1) of a reply.
uint8_t byte_at(const std::string& reply, size_t n) { return static_cast<uint8_t>(reply[n - 1]); }

// A volume name of a reply (16 bytes from byte n, up to the first zero), ending with ":".
std::string volume_name(const std::string& reply, size_t n) {
    std::string name = up_to_zero(reply.substr(n - 1, 16));
    // An empty name gets no colon, so callers can still test it for "no volume".
    if (!name.empty() && name.back() != ':') name += ':';
    return name;
}

void end_with_zero(std::string& name) {
    if (name.empty() || name.back() != '\0') name += '\0';
}

}  // namespace

void FIND_FIRST() {
    // The extension goes on before the zero byte, since DOS would not see anything behind it:
    // "README" becomes "README.*".
    if (lib.FILE_NAME.find('.') == std::string::npos) lib.FILE_NAME += ".*";
    lib.FILE_NAME += '\0';
    pc::Regs r = on_name(0x4E00, lib.FILE_NAME);
    r.cx = SEARCHED;
    take_found_entry(int21(r));
}

void FIND_NEXT() {
    // DOS continues from the record at the transfer address, not from a pattern, so the saved
    // record must be back there before 4Fh. At most 43 bytes are written, the size of a find
    // record.
    if (!disk.DTA.empty()) {
        pc::Regs where;
        where.ax = 0x2F00;
        where = int21(where);
        mem().write(where.es, where.bx, disk.DTA.data(), std::min(disk.DTA.size(), FIND_RECORD));
    }
    pc::Regs r;
    r.ax = 0x4F00;
    take_found_entry(int21(r));
}

void LABEL_READ() {
    std::string pattern = (lib.TEXT.empty() ? "" : lib.TEXT.substr(0, 1) + ":") + "*.*" + '\0';
    disk.LABEL.assign(13, ' ');
    int16_t attribute = LABEL_ENTRY, operation = 1;
    FILE_FIND(pattern, attribute, disk.LABEL, operation, lib.RC);
    lib.IORC = lib.RC;
    // A failed FILE_FIND leaves attribute at 08h, so its own code survives this test; -1 replaces
    // only a success that found something other than a label.
    if (!(attribute & LABEL_ENTRY)) lib.RC = -1;
    if (lib.RC != 0) {
        disk.LABEL.clear();
        return;
    }
    disk.LABEL = up_to_zero(disk.LABEL);
    size_t dot = disk.LABEL.find('.');
    // DOS returns a label in file-name form, with a dot after the eighth character: "BACKUPDI.SK1"
    // becomes "BACKUPDISK1".
    if (dot != std::string::npos) disk.LABEL.erase(dot, 1);
}

void DISK_FREE() {
    pc::Regs r;
    r.ax = 0x3600;
    // Function 36h counts drives from 1 and takes 0 as the current one: "C" is 67 - 64 = 3.
    r.dx = lib.TEXT.empty() ? 0 : uint8_t(drive_letter() - 64);
    r = int21(r);
    if (r.ax == 0xFFFF) {
        disk.FREE_BYTES = -1;
        return;
    }
    // The first factor is made double so that the product cannot overflow: 4 sectors per cluster *
    // 60000 free clusters * 512 bytes = 122880000. The total uses DX, all clusters, in place of
    // BX.
    disk.FREE_BYTES = double(r.ax) * r.bx * r.cx;
    disk.TOTAL_BYTES = double(r.ax) * r.cx * r.dx;
}

void NET_VOLUMES() {
    disk.VOL_COUNT = 0;
    for (int number = 0; number < NET_VOLUMES_MAX; ++number) {
        std::string reply(VOLUME_REPLY, '\0');
        // Cleared on each pass; otherwise a reply without a name would show the previous volume's
        // name and the loop would not stop there.
        mem().write(pc::DATA_SEGMENT, dataseg::NET_REPLY, reply.data(), reply.size());
        pc::Regs r;
        r.ax = 0xDA00;
        r.dx = uint16_t(number);
        r.es = pc::DATA_SEGMENT;
        r.di = dataseg::NET_REPLY;
        if (int21(r).al() != 0) return;
        mem().read(pc::DATA_SEGMENT, dataseg::NET_REPLY, reply.data(), reply.size());
        std::string name = volume_name(reply, 11);
        if (name.empty()) return;
        disk.VOL_NAME[size_t(number)] = name;
        // NetWare sends the high byte first: 1 and 2Ch make 300.
        disk.VOL_BLOCKS[size_t(number)] = int16_t(byte_at(reply, 9) << 8 | byte_at(reply, 10));
        ++disk.VOL_COUNT;
    }
}

void NET_VOLINFO() {
    // Cleared first, so that each early return below leaves the "no network drive" result.
    disk.NET_VOLUME.clear();
    disk.NET_FREEDIR = 0;
    if (lib.TEXT.empty() || drive_letter() < 'A') return;
    uint8_t handle = directory_handle(drive_letter() - 'A');
    if (handle == 0) return;
    std::string request = {4, 0, char(VOLUME_INFO), char(handle)};
    std::string reply = std::string{1, 2} + std::string(64, '\0');
    if (shell_request(request, reply, reply) != 0) return;
    disk.NET_VOLUME = UCASE(volume_name(reply, 13));
    disk.NET_FREEDIR = byte_at(reply, 11) * 256 + byte_at(reply, 12);
}

void NET_RIGHTS() {
    std::string path = UCASE(lib.TEXT.substr(0, RIGHTS_PATH));
    // A root such as "M:\" has only three characters and therefore gives -1.
    if (path.size() < 4) path.clear();
    uint8_t first = path.empty() ? 0 : uint8_t(path[0]);
    // 96 is the character after 31 places from "A", so the drives run from 0 to 31, beyond the
    // letter Z.
    if (first < 'A' || first > 96 || path.substr(1, 2) != ":\\") {
        disk.SCRATCH = -1;
        return;
    }
    disk.NET_HANDLE = directory_handle(first - 'A');
    if (disk.NET_HANDLE == 0) {
        disk.SCRATCH = -2;
        return;
    }
    std::string asked = path.substr(2);
    std::string request(RIGHTS_REQUEST, '\0');
    // The length word counts what follows it: subfunction, handle, path length and path. "\ORVAN\"
    // has 7 characters, giving 10, stored low byte first.
    size_t length = asked.size() + 3;
    request[0] = char(length & 0xFF), request[1] = char(length >> 8);
    request[2] = char(GET_RIGHTS), request[3] = char(disk.NET_HANDLE), request[4] = char(asked.size());
    request.replace(5, asked.size(), asked);
    std::string reply = std::string{1} + std::string(SHORT_REPLY - 1, '\0');
    disk.SCRATCH = shell_request(request, reply, reply) != 0 ? -3 : byte_at(reply, 3);
}

void NET_MAP() {
    lib.RC = 0;
    uint8_t subfunction = PERMANENT_HANDLE;
    // A zero byte after the letter asks for a temporary mapping; the letter alone asks for a
    // permanent one.
    if (disk.MAP_DRIVE.size() > 1 && disk.MAP_DRIVE.back() == '\0') subfunction = TEMPORARY_HANDLE;
    char letter = disk.MAP_DRIVE.empty() ? '\0' : UCASE(disk.MAP_DRIVE.substr(0, 1))[0];
    // An empty MAP.DRIVE$ gives 0 - 65, a negative index, and so ends with -99.
    int index = static_cast<uint8_t>(letter) - 'A';
    if (index < 0 || index > 31) {
        lib.RC = -99;
        return;
    }
    // Drives past Z are mapped as temporary whatever the caller asked for.
    if (index >= 26) subfunction = TEMPORARY_HANDLE;
    if (disk.MAP_PATH.empty()) {
        lib.RC = -98;
        return;
    }
    directory_handle(index);
    std::string path = disk.MAP_PATH.substr(0, MAP_PATH_LONGEST);
    std::string request(MAP_REQUEST, '\0');
    // 84 is the request's 86 bytes less the length word itself.
    request[0] = 84, request[1] = 0;
    request[2] = char(subfunction), request[3] = char(disk.NET_HANDLE & 0xFF), request[4] = letter;
    request[5] = char(path.size());
    request.replace(6, path.size(), path);
    std::string reply = std::string{2} + std::string(SHORT_REPLY - 1, '\0');
    lib.RC = shell_request(request, reply, reply);
}

void PATH_DIR() {
    std::string& text = lib.TEXT;
    if (text.find('\\') == std::string::npos) {
        text.clear();
        return;
    }
    size_t colon = text.find(':');
    if (colon != std::string::npos) text.erase(0, colon + 1);
    size_t last = text.rfind('\\');
    // The backslash is looked for again because the one found above may have stood before the
    // colon and been cut off with it.
    text = last == std::string::npos ? "" : text.substr(0, last + 1);
}

void ATTR_GET() {
    end_with_zero(disk.ATTR_NAME);
    pc::Regs r = int21(on_name(0x4300, disk.ATTR_NAME));
    // The sign separates the two outcomes: 0 is a file without attributes, -2 is DOS error 2, file
    // not found.
    disk.ATTR = r.carry() ? int16_t(-r.al()) : int16_t(r.cx & 0xFF);
}

void ATTR_SET() {
    end_with_zero(disk.ATTR_NAME);
    pc::Regs r = on_name(0x4301, disk.ATTR_NAME);
    // ATTR is overwritten with the outcome below, so it must be loaded again before the next file.
    r.cx = uint16_t(std::abs(int(disk.ATTR)));
    r = int21(r);
    disk.ATTR = r.carry() ? int16_t(-r.al()) : int16_t(0);
}

}  // namespace orvan
