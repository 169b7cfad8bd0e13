// The floppy drive every diskette set is read from: the operator names it, its diskette is
// measured, and during the conversion proper the Conversion set is copied from it into every
// data directory and the conversion tools are looked for in the last one.
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/runerror.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskerr.h"
#include "disklib/diskid.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "disklib/setload.h"
#include "pc/memory.h"
#include "pc/program.h"
#include "verlift/verlift.h"

namespace orvan {

namespace {

constexpr double HIGH_CAPACITY = 600000;
constexpr int16_t COPY_BUFFER = 15360;

// The conversion tools, in the order they are looked for.
const char* const TOOLS[] = {"VLXRTM.EXE", "RB4.COM", "VLXREIDX.EXE", "START.EXE", "REINDX.ARC", "223.ARC", "PKXARC.COM"};

// Diskette drives as the equipment byte reports them: none when bit 0 is clear.
int floppy_count() {
    uint8_t equipment = pc::memory().read8(pc::bda::EQUIPMENT);
    return (equipment & 1) ? equipment / 64 + 1 : 0;
}

}  // namespace

void FLOPPY_CHOOSE() {
    screen_with_header();
    if (floppy_count() == 0) {
        screen_colours();
        LOCATE(25, 1);
        lib.TEXT = "WARNING. 0 disk drives detected. Press <Enter> to continue or <Esc> for menu.";
        show_text_on_this_row();
        BEEP();
        wait_enter_or_escape();
        blank_at(25, 1, 80);
        if (lib.KEY == lib.ESC) {
            lib.RC = 2;
            return;
        }
    }
    disk.FLOPPY.clear();
    while (disk.FLOPPY.empty()) {
        screen_colours();
        blank_at(25, 1, 80);
        LOCATE(25, 2);
        PRINT("Enter letter <A> or <B> of the floppy drive to load starting data from >");
        // one character and Enter
        std::string buffer = std::string(1, '\x02') + std::string(3, '\0');
        cursor_on();
        KEY_LINE(buffer);
        hide_cursor();
        std::string answer = UCASE(buffer.substr(2, static_cast<uint8_t>(buffer[1])));
        if (answer == "A" || answer == "B") disk.FLOPPY = answer;
        else BEEP();
    }
    disk.FLOPPY += ":";
    blank_at(25, 1, 80);
    lib.RC = 0;
}

void FLOPPY_MEASURE() {
    // a drive DOS reports as invalid (an empty drive, as the run time fails the call for it)
    // keeps the capacity 0
    disk.TOTAL_BYTES = 0;
    lib.TEXT = disk.FLOPPY;
    DISK_FREE();
    double capacity = disk.FREE_BYTES < 0 ? 0 : disk.TOTAL_BYTES;
    vl.HI_CAP = capacity > HIGH_CAPACITY;
}

void TOOLS_LOAD() {
    disk.SET_MOD = CONVERSION_ROW;
    for (const std::string& d : vl.DATA_DIR) {
        if (d.empty()) continue;
        // the set's PGMS directory, then its root (the current directory of the floppy drive)
        for (const std::string& source : {disk.FLOPPY + "\\PGMS\\*.*", disk.FLOPPY + "*.*"}) {
            disk.SET_SRC = source;
            lib.RC = 0;
            lib.FILE_NAME = d;
            LIST_LINE();
            disk.SET_DEST = d.substr(0, d.size() - 1);
            disk.SET_BUFSIZE = COPY_BUFFER;
            disk.SET_NAME = vl.MOD_NAME[CONVERSION_ROW];
            if (vl.HI_CAP) {
                disk.DISK_IN = TRUE;
                disk.SET_HICAP = TRUE;
            }
            LOAD_SET();
            if (lib.RC != 0) {
                LOAD_FAILURE_REPORT();
                vl.COPY_OK = false;
                break;
            }
        }
        if (!vl.COPY_OK) break;
    }
    if (!vl.COPY_OK) BAD_DISK("");
    for (const char* tool : TOOLS) {
        std::string name = disk.SET_DEST + tool;
        lib.RC = 0;
        PATH_EXISTS(name, lib.RC);
        if (lib.RC != 0) BAD_DISK(name);
    }
    if (!vl.HI_CAP) {
        disk.DISK_NO = 0;
        NEXT_DISK();
    }
    disk.SET_HICAP = FALSE;
}

void BAD_DISK(const std::string& missing) {
    BEEP();
    if (vl.COPY_OK) show_centred(20, missing);
    show_centred(21, "You have a bad conversion disk.  Call Orvan Support.  Press a key.");
    LOCATE(23, 6);
    wait_any_key();
    if (lib.KEY != "~") END();
}

}  // namespace orvan
