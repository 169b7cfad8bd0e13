#include "disklib/filecopy.h"

#include <algorithm>
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "disklib/set_identity.h"
#include "disklib/setload.h"
#include "pc/program.h"

namespace orvan {

namespace {

constexpr int COLUMNS = 80;
constexpr int BAR_CELLS = 78;
constexpr char COPIED_CELL = '\xB0', TO_COPY_CELL = '\xB2';  // light and dark shade
constexpr uint8_t DIRECTORY_OR_LABEL = 0x18;
constexpr size_t COPYING_TEXT_LONGEST = 52;

void blank_row(int row) { write_repeated_at(row, 1, ' ', COLUMNS, current_attribute()); }

// FILE.OPEN of name (a zero byte is put after it) into handle.
int16_t open_file(int16_t mode, const std::string& name, int16_t& handle) {
    std::string dos_name = name + '\0';
    int16_t access = mode == 2 ? 2 : 0, attribute = 0, result = 0;
    FILE_OPEN(mode, dos_name, access, attribute, handle, result);
    return result;
}

// FILE.OPEN with an empty name: closes handle.
int16_t close_file(int16_t& handle) {
    std::string none;
    int16_t mode = 0, access = 0, attribute = 0, result = 0;
    FILE_OPEN(mode, none, access, attribute, handle, result);
    return result;
}

// INT.CALL of DOS with AH, AL, BX = handle and CX, DX; the registers come back in them.
struct Dos {
    int16_t ah = 0, al = 0, bh = 0, bl = 0, ch = 0, cl = 0, dh = 0, dl = 0;
    int16_t call(int16_t handle) {
        int16_t result = 0, interrupt = 33, es = -1, si = 0, di = 0;
        bh = int16_t((handle >> 8) & 0xFF), bl = int16_t(handle & 0xFF);
        INT_CALL(result, interrupt, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
        return result;
    }
};

int word_of(int16_t high, int16_t low) { return (high & 0xFF) << 8 | (low & 0xFF); }

// 42h AL=2: the file pointer to the end of the file; DX:AX its size.
int16_t to_end(int16_t handle, double& size) {
    Dos r;
    r.ah = 0x42, r.al = 2;
    int16_t result = r.call(handle);
    if (result == 0) size = word_of(r.dh, r.dl) * 65536.0 + word_of(r.ah, r.al);
    return result;
}

// Closes what the copy has open (the close code the last close's result), then blanks the rows
// of the progress bar and the "Copying" line.
void CLOSE_BOTH() {
    disk.CLOSE_CODE = 0;
    if (disk.SOURCE_HANDLE > 0) {
        disk.CLOSE_CODE = close_file(disk.SOURCE_HANDLE);
        disk.SOURCE_HANDLE = 0;
    }
    if (disk.DEST_HANDLE > 0) {
        disk.CLOSE_CODE = close_file(disk.DEST_HANDLE);
        disk.DEST_HANDLE = 0;
    }
    screen_colours();
    blank_row(23);
    blank_row(24);
}

void CREATE_DESTINATION(const std::string& name) {
    lib.IORC = open_file(1, name, disk.DEST_HANDLE);
    if (lib.IORC != 0) {
        CLOSE_BOTH();
        lib.RC = -4;
        return;
    }
    lib.RC = 0;
}

// The destination opened for appending the rest of a split file, or created when it is missing.
void OPEN_FOR_APPEND(const std::string& name) {
    int16_t handle = 0;
    if (open_file(2, name, handle) != 0) {
        CREATE_DESTINATION(name);
        return;
    }
    disk.DEST_HANDLE = handle;
    double size = 0;
    lib.RC = to_end(disk.DEST_HANDLE, size);
    if (lib.RC != 0) {
        lib.IORC = lib.RC;
        CLOSE_BOTH();
    }
}

void PROGRESS_BAR() {
    if (disk.COPY_SIZE < 1) return;
    int n = int(round_even(std::min<double>(BAR_CELLS, disk.COPY_DONE * BAR_CELLS / disk.COPY_SIZE)));
    alert_colours();
    write_repeated_at(23, 2, COPIED_CELL, n, current_attribute());
    write_repeated_at(23, 2 + n, TO_COPY_CELL, BAR_CELLS - n, current_attribute());
    screen_colours();
}

void COPYING_LINE(const std::string& name) {
    screen_colours();
    LOCATE(24, 1);
    std::string text = disk.SRC + disk.SRC_DIR + name + " to " + disk.DEST + disk.DEST_DIR;
    if (text.size() > COPYING_TEXT_LONGEST) text = name + " to " + disk.DEST;
    lib.TEXT = "Copying " + text + "  Please wait.";
    show_text_on_this_row();
}

// FILE.IO of count bytes between the file and the copy buffer at the current position.
int16_t transfer(int16_t handle, int16_t operation, int16_t& count) {
    int16_t segment = -1, offset = int16_t(dataseg::TRANSFER), result = 0;
    int32_t position = 0;
    FILE_IO(handle, operation, position, segment, offset, count, result);
    return result;
}

void zero_buffer() {
    static const std::string zeros(dataseg::TRANSFER_SIZE, '\0');
    pc::memory().write(pc::DATA_SEGMENT, dataseg::TRANSFER, zeros.data(), size_t(disk.BUF_SIZE));
}

}  // namespace

void COPY_FILE() {
    disk.COPY_DONE = 0;
    lib.RC = 0;
    std::string name = lib.FILE_NAME;
    if (name == "." || name == ".." || (disk.ATTR & DIRECTORY_OR_LABEL) || name == SET_ID_FILE) return;
    PGM_ATTR_CLEAR();
    std::string destination = disk.DEST + disk.DEST_DIR + name;
    if (disk.PART_FROM != name) CREATE_DESTINATION(destination);
    else OPEN_FOR_APPEND(destination);
    if (lib.RC != 0) return;

    std::string source = disk.SRC + disk.SRC_DIR + name;
    lib.IORC = open_file(2, source, disk.SOURCE_HANDLE);
    if (lib.IORC != 0) {
        CLOSE_BOTH();
        lib.RC = -3;
        return;
    }
    lib.FILE_NAME = source;
    FILE_SIZE();
    FILE_STAMP(Stamp::read);
    PROGRESS_BAR();
    COPYING_LINE(name);

    for (;;) {
        zero_buffer();
        int16_t block = disk.BUF_SIZE;
        lib.IORC = transfer(disk.SOURCE_HANDLE, 0, block);
        if (lib.IORC != 0) {
            CLOSE_BOTH();
            lib.RC = -6;
            return;
        }
        if (block > 0) {
            int16_t written = block;
            lib.IORC = transfer(disk.DEST_HANDLE, 1, written);
            disk.COPY_DONE += written;
            // a full destination stores what fits without an error from DOS: the copy is not whole
            if (lib.IORC != 0 || written < block) {
                CLOSE_BOTH();
                lib.RC = -7;
                return;
            }
        }
        PROGRESS_BAR();
        if (INKEY() == lib.ESC) {
            disk.LOAD_QUIT = TRUE;
            break;
        }
        if (block == 0) break;
    }

    CLOSE_BOTH();
    if (disk.CLOSE_CODE != 0) {
        lib.IORC = disk.CLOSE_CODE;
        lib.RC = -8;
        return;
    }
    lib.FILE_NAME = destination;
    FILE_STAMP(Stamp::set);
    lib.FILE_NAME = name;
    lib.RC = 0;
    LIST_LINE();
    lib.RC = 0;
}

void PGM_ATTR_CLEAR() {
    if (disk.KEEP_ATTR) return;
    std::string name = lib.FILE_NAME;
    disk.ATTR_NAME = disk.PGM_DIR + name;
    disk.ATTR = 0;
    ATTR_SET();
    lib.RC = 0;
    lib.FILE_NAME = name;
}

void FILE_SIZE() {
    disk.COPY_SIZE = 0;
    if (open_file(0, lib.FILE_NAME, disk.AUX_HANDLE) != 0) return;
    to_end(disk.AUX_HANDLE, disk.COPY_SIZE);
    close_file(disk.AUX_HANDLE);
    disk.AUX_HANDLE = 0;
}

void FILE_STAMP(Stamp mode) {
    int16_t open_mode = mode == Stamp::read ? 0 : 2;
    if (open_file(open_mode, lib.FILE_NAME, disk.AUX_HANDLE) != 0) return;
    Dos r;
    r.ah = 0x57, r.al = int16_t(mode);
    if (mode == Stamp::set) {
        r.ch = int16_t((disk.SAVED_TIME >> 8) & 0xFF), r.cl = int16_t(disk.SAVED_TIME & 0xFF);
        r.dh = int16_t((disk.SAVED_DATE >> 8) & 0xFF), r.dl = int16_t(disk.SAVED_DATE & 0xFF);
    }
    if (r.call(disk.AUX_HANDLE) == 0 && mode == Stamp::read) {
        disk.SAVED_DATE = int16_t(word_of(r.dh, r.dl));
        disk.SAVED_TIME = int16_t(word_of(r.ch, r.cl));
    }
    close_file(disk.AUX_HANDLE);  // DOS writes a date and time that was set when it closes the file
    disk.AUX_HANDLE = 0;
}

}  // namespace orvan
