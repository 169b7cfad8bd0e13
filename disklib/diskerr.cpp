#include "disklib/diskerr.h"

#include <cstdlib>
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/rtext.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskvars.h"

namespace orvan {

namespace {

constexpr int COLUMNS = 80;
constexpr int DIRECTORY_ENTRIES_NEEDED = 100;

std::string device_description(int16_t code) {
    switch (code) {
    case 2: return "drive not ready";
    case 4: return "CRC error";
    case 6: return "seek error";
    case 7: return "disk media error";
    case 8:
    case 11: return "disk read error";
    case 10: return "disk write error";
    case 12: return "general disk failure";
    case 255: return "disk is write protected";
    default: return "";
    }
}

// The explanation of a failed load's RC: the rules in this order, the last that matches wins.
std::string load_explanation(int16_t rc, int16_t iorc) {
    std::string text = "*ERROR*";
    if (rc == -1) text = "Unable to locate " + disk.SET_SRC + ".";
    if (rc == -3 || rc == -4) text = "Change CONFIG.SYS to have FILES=50 (see Orvan or DOS manual).";
    if (rc == -5) text = "Invalid floppy drive (" + disk.FLOPPY + ").";
    if (std::abs(rc) >= 9 && std::abs(rc) <= 13) text = "Possible bad diskette.  Reformat and try again.";
    if (rc == -6 || rc == -7 || rc == -8) text = "R/W error SRC='" + disk.SRC + "' DEST='" + disk.DEST + "'.";
    // A set load whose copy could not open its source or make its copy ends with -7 and the copy's
    // -3 or -4 in IORC: the advice those two codes have, for a copy that ran out of files is the
    // usual reason (the load never gives -3 or -4 as RC itself).
    if (rc == -7 && (iorc == -3 || iorc == -4)) text = "Change CONFIG.SYS to have FILES=50 (see Orvan or DOS manual).";
    if (rc == -12 || rc == -14) text = "Internal error.";
    if (rc == -9999) text = "Not enough disk space.";
    if (rc == -9998) text = "Not enough directory entries, need " + NUMBER_TEXT(DIRECTORY_ENTRIES_NEEDED) + ".";
    return text;
}

// 80 blanks over a row in the current colours.
void blank_row(int row) { LINE_SHOW(row, std::string(COLUMNS, ' ')); }

// The text variable on row 25, a beep, and the wait.
void show_on_status_row_and_wait() {
    LOCATE(25, 1);
    show_text_on_this_row();
    BEEP();
    wait_enter_or_escape();
}

void end_on_screen_colours() {
    screen_colours();
    LOCATE(25, 1);
    blank_row(25);
}

}  // namespace

void DEVICE_ERROR_REPORT() {
    message_colours();
    lib.TEXT = "Error " + STR(lib.IORC) + " has occurred (" + device_description(lib.IORC) + ").  Press <Esc>.";
    show_on_status_row_and_wait();
    end_on_screen_colours();
}

void LOAD_FAILURE_REPORT() {
    if (lib.RC == 1) {
        if (disk.SPACE_SHORT == 0 && disk.DIRENT_SHORT == 0) return;
        lib.RC = disk.DIRENT_SHORT != 0 ? -9998 : -9999;
    }
    if (lib.RC == -9) return;
    message_colours();
    LOCATE(23, 1);
    lib.TEXT = "(RC =" + STR(lib.RC) + "   IORC =" + STR(lib.IORC) + ")";
    show_text_on_this_row();
    lib.TEXT = load_explanation(lib.RC, lib.IORC) + "  Press <Esc>.";
    blank_row(24);
    show_on_status_row_and_wait();
    end_on_screen_colours();
}

}  // namespace orvan
