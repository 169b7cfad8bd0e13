#include "disklib/diskid.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskerr.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "disklib/module_table.h"
#include "disklib/set_identity.h"
#include "pc/program.h"

namespace orvan {

namespace {

constexpr int COLUMNS = 80;
constexpr int16_t NOT_IN_SET_SHOWN = 91;
constexpr int16_t NO_ROOM = -9999;
constexpr int16_t NO_NUMBER = -32768;  // refused without a number, or just exchanged
constexpr double ROOM_PER_CAPACITY = 1.25;
constexpr int32_t DIRECTORY_ENTRIES_NEEDED = 100;

void blank_row(int row) { write_repeated_at(row, 1, ' ', COLUMNS, current_attribute()); }

// The text variable on row 25 in the current colours, a beep, the wait for Enter or Escape, then
// row 25 blank in the screen colours.
void status_message_and_wait() {
    LOCATE(25, 1);
    show_text_on_this_row();
    BEEP();
    wait_enter_or_escape();
    screen_colours();
    blank_row(25);
}

// The not-in-set message: RC, 0 when the stamps differ, 258 when the identity file is missing.
void NOT_IN_SET() {
    message_colours();
    lib.TEXT = "(" + NUMBER_TEXT(lib.RC) + ") This diskette is not part of the set.  Press <Enter>.";
    status_message_and_wait();
    lib.IORC = NOT_IN_SET_SHOWN;
}

// The label message of a CHECK.LABEL result (1 to 3).
void LABEL_MESSAGE(int result) {
    std::string text;
    if (result == 1) text = "Not an Orvan diskette.  ";
    if (result == 2) text = "This disk from a different set.  ";
    if (result == 3) text = "Must be disk #" + NUMBER_TEXT(disk.DISK_NO + 1) + " of the set.  ";
    alert_colours();
    lib.TEXT = text + "Press <Esc>.";
    status_message_and_wait();
}

// The exchange request after a refused diskette. Enter leaves IORC -32768, so that the new
// diskette is read without asking again; after Escape the diskette request asks.
void EXCHANGE_REQUEST() {
    if (lib.IORC == NO_ROOM) {
        lib.RC = NO_ROOM;
        lib.IORC = 0;
        return;
    }
    std::string text;
    if (lib.IORC == NO_NUMBER) {
        text = "Remove this diskette";
        lib.IORC = -1;
    } else {
        text = "Remove diskette #" + NUMBER_TEXT(-long(lib.IORC));
    }
    text += " and replace with #" + NUMBER_TEXT(disk.DISK_NO + 1) + ", then press <Enter>.";
    message_colours();
    lib.TEXT = text;
    status_message_and_wait();
    if (lib.KEY == "\r") lib.IORC = NO_NUMBER;
}

// The room check of a diskette with the right label.
void ROOM_CHECK() {
    lib.TEXT = disk.FLOPPY;
    DISK_FREE();
    double needed = ROOM_PER_CAPACITY * disk.TOTAL_BYTES;
    lib.TEXT = disk.PGM_DIR;
    DISK_FREE();
    if (disk.FREE_BYTES >= 0) {
        if (disk.FREE_BYTES < needed) {
            lib.IORC = NO_ROOM;
            disk.SPACE_SHORT = TRUE;
        }
        return;
    }
    // DOS tells no free space for that drive, as some NetWare shells answer for their volumes:
    // the volume's free directory entries are what can be checked
    if (lib.MU != 1) return;
    lib.TEXT = disk.PGM_DIR;
    NET_VOLINFO();
    if (!disk.NET_VOLUME.empty() && disk.NET_FREEDIR < DIRECTORY_ENTRIES_NEEDED) {
        lib.IORC = NO_ROOM;
        disk.DIRENT_SHORT = TRUE;
    }
}

// The bytes of the data segment's transfer area.
std::string transfer_bytes(size_t n) {
    std::string bytes(n, '\0');
    pc::memory().read(pc::DATA_SEGMENT, dataseg::TRANSFER, bytes.data(), n);
    return bytes;
}

}  // namespace

void NEXT_DISK() {
    if (disk.DISK_IN) {
        disk.DISK_IN = FALSE;
        disk.ID_PENDING = TRUE;
        lib.RC = 0;
        return;
    }
    // Each identity read moves PART.TO$ into PART.FROM$: every diskette read here starts from
    // the last accepted diskette's PART.TO$, so that a refused diskette cannot take the name of
    // the file it continues from the next one.
    std::string accepted_to = disk.PART_TO;
    lib.IORC = -1;
    while (lib.IORC != 0) {
        if (lib.IORC != NO_NUMBER) {
            DISK_PROMPT();
            if (lib.RC == 1) return;
        }
        disk.PART_TO = accepted_to;
        READ_ID();
        if (lib.IORC != 0 && lib.IORC != NOT_IN_SET_SHOWN) DEVICE_ERROR_REPORT();
        if (lib.IORC == 0) {
            CHECK_DISK();
            // a refused diskette's last-diskette mark is none of the set's (a diskette without
            // a label is refused with LABEL.READ's code, and asked for again)
            if (lib.IORC != 0) disk.SET_END = FALSE;
            if (lib.IORC < 0) EXCHANGE_REQUEST();
        }
    }
    if (lib.RC == NO_ROOM) return;
    ++disk.DISK_NO;
    lib.RC = 0;
}

void DISK_PROMPT() {
    alert_colours();
    blank_row(25);
    std::string word = "diskette";
    int column = 20;
    if (!disk.SET_NAME.empty()) {
        word = disk.SET_NAME + " " + "diskette";
        column = std::max(1, 20 - int(disk.SET_NAME.size()) / 2);
    }
    LOCATE(25, column);
    PRINT("Press <Enter> when " + word + " #");
    COLOR(lib.ALERT_FG <= 15 ? lib.ALERT_FG + 16 : lib.ALERT_FG, lib.ALERT_BG);
    PRINT(NUMBER_TEXT(disk.DISK_NO + 1));
    alert_colours();
    PRINT(" is loaded.");
    LOCATE(21, 30);
    PRINT("(press <Esc> to quit)");
    SOUND(1200, 0.5);
    wait_enter_or_escape();
    screen_colours();
    blank_row(21);
    blank_row(25);
    lib.RC = lib.KEY == lib.ESC ? 1 : 0;
}

void READ_ID() {
    lib.IORC = 0;
    if (disk.SRC.empty() || disk.SET_HICAP) return;
    disk.PART_PREV = disk.PART_TO;
    disk.PART_TO.clear();
    std::string name = disk.SRC + "\\" + std::string(SET_ID_FILE) + '\0';
    int16_t mode = 0, access = 0, attribute = 0;
    FILE_OPEN(mode, name, access, attribute, disk.AUX_HANDLE, lib.RC);
    if (lib.RC >= 1 && lib.RC <= 255) {
        lib.IORC = lib.RC;
        return;
    }
    if (lib.RC != 0) {
        NOT_IN_SET();
        return;
    }

    std::string zeros(SET_ID_READ, '\0');
    pc::memory().write(pc::DATA_SEGMENT, dataseg::TRANSFER, zeros.data(), zeros.size());
    int16_t operation = 0, segment = -1, offset = int16_t(dataseg::TRANSFER), count = int16_t(SET_ID_READ);
    int32_t position = 0;
    FILE_IO(disk.AUX_HANDLE, operation, position, segment, offset, count, lib.RC);
    if (lib.RC < RC_DOS) lib.IORC = lib.RC;
    bool read = lib.RC == 0;
    size_t came = read ? size_t(std::clamp<int>(count, 0, int(SET_ID_READ))) : 0;
    std::string buffer = transfer_bytes(SET_ID_READ);
    if (read && came > SET_LAST_AT) {
        size_t from = SET_CONTINUED_AT - 1;
        disk.PART_TO = buffer.substr(from, buffer.find('\0', from) - from);
    }
    disk.PART_FROM = disk.PART_PREV;
    if (read && disk.DISK_NO == 0) disk.SET_ID = buffer.substr(0, came);
    if (read && came >= SET_LAST_AT && buffer[SET_LAST_AT - 1] == SET_LAST_MARK) disk.SET_END = TRUE;

    std::string none;
    FILE_OPEN(mode, none, access, attribute, disk.AUX_HANDLE, lib.RC);
    disk.AUX_HANDLE = 0;
    // A device error while reading is told by the device-error report; the stamp of bytes never
    // read says nothing about the diskette.
    bool device_error = lib.IORC >= 1 && lib.IORC <= 255;
    std::string stamp(buffer.substr(0, SET_STAMP_LENGTH));
    if (!device_error && disk.SET_ID.substr(0, SET_STAMP_LENGTH) != stamp) {
        NOT_IN_SET();
        disk.SET_END = FALSE;
    }
}

void CHECK_DISK() {
    disk.SPACE_SHORT = FALSE;
    disk.DIRENT_SHORT = FALSE;
    lib.TEXT = disk.FLOPPY;
    LABEL_READ();
    int result = CHECK_LABEL();
    if (result == 0) {
        // the right diskette: it is refused only for want of room
        ROOM_CHECK();
        return;
    }
    LABEL_MESSAGE(result);
    if (lib.IORC == 0) lib.IORC = NO_NUMBER;
}

int CHECK_LABEL() {
    const std::string& label = disk.LABEL;
    if (label.size() < SET_LABEL_MIN || label.compare(0, SET_MARKER.size(), SET_MARKER) != 0 ||
        label[SET_MARKER.size() + 2] != SET_NUMBER_MARKER)
        return 1;
    if (disk.DISK_NO < 1) disk.SET_LABEL = label;
    std::string_view code = disk.SET_MOD >= 0 && disk.SET_MOD < MODULE_ROWS ? MODULE_TABLE[disk.SET_MOD].MOD_CODE : "";
    if (disk.SET_LABEL.substr(0, 6) != label.substr(0, 6) || label.substr(3, 2) != code) return 2;
    std::string expected = NUMBER_TEXT(disk.DISK_NO + 1);
    std::string found = label.substr(label.size() - std::min(expected.size(), label.size()));
    if (found != expected) {
        lib.IORC = int16_t(-std::min(std::abs(VAL(found)), 32767.0));
        return 3;
    }
    return 0;
}

}  // namespace orvan
