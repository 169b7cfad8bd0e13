#include "disklib/setload.h"

#include <algorithm>
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskerr.h"
#include "disklib/diskid.h"
#include "disklib/diskvars.h"
#include "disklib/filecopy.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "disklib/workbox.h"

namespace orvan {

namespace {

constexpr int16_t BUFFER_LARGEST = 30000, BUFFER_SMALLEST = 128;
constexpr long FREE_KEPT = 1024;  // what the copy buffer leaves free when memory is short
constexpr int16_t READ_ONLY_SHAREABLE = 129, SHAREABLE = 128;

// "A:" for a text that begins with a drive ("a:\PGMS\*.*"), else empty.
std::string drive_prefix(const std::string& text) {
    if (text.size() < 2 || text[1] != ':') return "";
    return UCASE(text.substr(0, 1)) + ":";
}

// DOS's current drive (19h): "C:".
std::string current_drive() {
    int16_t result = 0, interrupt = 33, es = -1, si = 0, di = 0, ah = 0x19, al = 0, bh = 0, bl = 0, ch = 0,
            cl = 0, dh = 0, dl = 0;
    INT_CALL(result, interrupt, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
    return std::string(1, char('A' + al)) + ":";
}

// The bytes of memory still free for the program's data: the largest block DOS could allocate
// (48h for more than there is gives the largest block in BX).
long free_memory() {
    int16_t result = 0, interrupt = 33, es = -1, si = 0, di = 0, ah = 0x48, al = 0, bh = 0xFF, bl = 0xFF, ch = 0,
            cl = 0, dh = 0, dl = 0;
    INT_CALL(result, interrupt, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
    long paragraphs = (bh & 0xFF) * 256L + (bl & 0xFF);
    return paragraphs * 16;
}

// The set-up of a load: the state reset, the drive prefixes and directory parts of the source and
// the destination, the copy buffer's size. RC = -12 for no usable set-up, -14 when source and
// destination are one directory (DOS's names are the same in any case).
void LOAD_SETUP() {
    disk.DISK_NO = 0;
    disk.LOAD_QUIT = disk.LOAD_DONE = disk.SET_END = FALSE;
    disk.NEED_DISK = TRUE;
    disk.ID_PENDING = FALSE;
    disk.SOURCE_HANDLE = disk.DEST_HANDLE = disk.AUX_HANDLE = 0;
    disk.SRC = drive_prefix(disk.SET_SRC);
    if (!disk.SET_DEST.empty() && disk.SET_DEST.back() != ':' && disk.SET_DEST.back() != '\\') disk.SET_DEST += '\\';
    disk.DEST = drive_prefix(disk.SET_DEST);
    if (disk.DEST.empty()) disk.DEST = current_drive();
    lib.TEXT = disk.SET_DEST;
    PATH_DIR();
    disk.DEST_DIR = lib.TEXT;
    lib.TEXT = disk.SET_SRC;
    PATH_DIR();
    disk.SRC_DIR = lib.TEXT;

    long size = std::min<long>(disk.SET_BUFSIZE, BUFFER_LARGEST);
    long available = free_memory();
    if (available <= BUFFER_LARGEST && available + FREE_KEPT < size) size = available - FREE_KEPT;
    disk.BUF_SIZE = int16_t(std::max<long>(size, 0));

    lib.RC = 0;
    if (size < BUFFER_SMALLEST || disk.SET_SRC.empty() || disk.DEST.empty()) lib.RC = -12;
    if (disk.SRC == disk.DEST && UCASE(disk.SRC_DIR) == UCASE(disk.DEST_DIR)) lib.RC = -14;
}

// The first search of a diskette, with the pattern in FILE.NAME$. Its identity is read again
// (a device error or another stamp ends the load), with what NEXT.DISK's read found of the split
// files kept; a diskette taken without a request (DISK.IN) has had no read before this one, and
// what this read finds stands.
void FIRST_SEARCH() {
    bool first_read = disk.ID_PENDING != FALSE;
    disk.ID_PENDING = FALSE;
    FIND_FIRST();
    disk.NEED_DISK = FALSE;
    if (disk.FIND_FAIL) {
        lib.FILE_NAME.clear();
        return;
    }
    std::string from = disk.PART_FROM, to = disk.PART_TO, prev = disk.PART_PREV;
    READ_ID();
    if (!first_read) {
        disk.PART_FROM = from;
        disk.PART_TO = to;
        disk.PART_PREV = prev;
    }
    if (lib.IORC != 0) disk.SET_END = TRUE;
}

void delete_file(const std::string& name) {
    std::string dos_name = name + '\0';
    int16_t result = 0;
    FILE_DELETE(dos_name, result);
}

}  // namespace

void LOAD_SET() {
    LOAD_SETUP();
    if (lib.RC != 0) return;
    disk.PART_FROM.clear();
    disk.PART_TO.clear();
    int16_t copy_code = 0;
    while (!disk.LOAD_DONE && !disk.LOAD_QUIT) {
        lib.RC = 0;
        if (disk.NEED_DISK) {
            NEXT_DISK();
            if (lib.RC != 0) {
                lib.RC = 1;
                return;
            }
        }
        std::string head = disk.SRC + disk.SRC_DIR;
        lib.FILE_NAME = head + MID(disk.SET_SRC, int(head.size()) + 1);
        if (disk.NEED_DISK) FIRST_SEARCH();
        else FIND_NEXT();
        if (lib.IORC >= 1 && lib.IORC <= 255) {
            DEVICE_ERROR_REPORT();
            // the load did not copy the set: never 0 here
            if (lib.RC == 0) lib.RC = lib.IORC;
            return;
        }
        if (lib.FILE_NAME.empty() && disk.SET_HICAP) disk.SET_END = TRUE;
        if (lib.FILE_NAME.empty() && disk.SET_END) disk.LOAD_DONE = TRUE;
        if (!lib.FILE_NAME.empty()) {
            std::string name = lib.FILE_NAME;
            COPY_FILE();
            copy_code = lib.RC;
            if (copy_code != 0) {
                disk.LOAD_DONE = TRUE;
                delete_file(disk.DEST + disk.DEST_DIR + name);
            }
        } else if (!disk.SET_END) {
            disk.NEED_DISK = TRUE;  // the diskette is exhausted
        }
    }
    if (copy_code != 0) {
        lib.IORC = copy_code;
        lib.RC = -7;
    } else {
        lib.RC = disk.LOAD_QUIT ? 1 : 0;
    }
}

void LIST_LINE() {
    std::string listed = UCASE(lib.FILE_NAME);
    int16_t code = lib.RC;
    if (disk.LIST_ROW == LIST_LAST_ROW) {
        if (disk.LIST_SCROLLED) scroll_window_up(LIST_FIRST_ROW, LIST_LAST_ROW, LIST_COLUMN - 1, LIST_COLUMN + LIST_WIDTH - 2);
        else disk.LIST_SCROLLED = TRUE;
    }
    LOCATE(disk.LIST_ROW, LIST_COLUMN);
    std::string line = lib.FILE_NAME;
    if (code != 0) line += " not copied!" + STR(code);
    PRINT(LSET(line, LIST_WIDTH));
    if (code != 0) BEEP();
    if (disk.LIST_ROW < LIST_LAST_ROW) ++disk.LIST_ROW;
    if (lib.MU == 1) {
        disk.ATTR_NAME = disk.PGM_DIR + listed + '\0';
        bool data = listed.find(".DAT") != std::string::npos || listed.find(".IDX") != std::string::npos;
        disk.ATTR = data ? SHAREABLE : READ_ONLY_SHAREABLE;
        ATTR_SET();
    }
    lib.FILE_NAME = listed;
    // the System diskette already in the drive for the second pass counts as diskette 1
    if (disk.SET_MOD == 0 && disk.DISK_NO < 1 && disk.PGMS_PASS) {
        disk.SET_END = FALSE;
        disk.DISK_NO = 1;
    }
}

}  // namespace orvan
