// The release-3 programs: the restart question and the modules to load, the load-progress record
// IUNEWMST.NM3 in the program directory, the removal of the old program files before the
// conversion, and the program-diskette phase the main flow runs.
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/datafile.h"
#include "common/files.h"
#include "common/process.h"
#include "common/runerror.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "disklib/setload.h"
#include "disklib/workbox.h"
#include "verlift/verlift.h"

namespace orvan {

namespace {

const std::string RECORD_FILE = "IUNEWMST.NM3";
constexpr int RECORD_LENGTH = 50;
constexpr int16_t NO_CONTROL_RECORD = 98;
constexpr int QP_LINK_ROW = 11;
constexpr int16_t DIRECTORY = 0x10;

// The extensions of the old program files, in the order they are removed.
const char* const PROGRAM_EXTENSIONS[] = {"EXE", "COM", "DFN", "HLP", "BAT"};

std::string record_file() { return disk.PGM_DIR + RECORD_FILE; }

// The modules in use, from the marks of the control record "CL" of the System data file.
void MODULES_FROM_DATA() {
    vl.SEL_SIZE = 0;
    lib.FILE_OP = OP_OPEN;
    FILE_ACCESS();
    data.FILE_KEY = "CL";
    lib.FILE_OP = OP_READKEY;
    FILE_ACCESS();
    if (lib.RC != 0) raise_error(NO_CONTROL_RECORD);
    for (int i = 1; i <= vl.MOD_LAST; ++i) {
        vl.MOD_SEL[size_t(i)] = MOD_MARK(i) == i;
        if (vl.MOD_SEL[size_t(i)]) vl.SEL_SIZE += vl.MOD_SIZE[size_t(i)];
        vl.MOD_DONE[size_t(i)] = false;
    }
    vl.MOD_SEL[0] = true;
    vl.MOD_DONE[0] = false;
    vl.MOD_SEL[QP_LINK_ROW] = false;
    lib.FILE_OP = OP_CLOSE;
    FILE_ACCESS();
}

}  // namespace

void RESTART_ASK() {
    vl.RESTART = false;
    std::string name = record_file();
    lib.RC = 0;
    PATH_EXISTS(name, lib.RC);
    if (lib.RC == 0) {
        lib.FILE_NAME = name;
        int number = FREEFILE();
        OPEN(FileMode::random, number, name, RECORD_LENGTH);
        GET(number, 1);
        std::string record = UCASE(FIELD(number));
        CLOSE(number);
        for (int i = 0; i <= vl.MOD_LAST; ++i) {
            vl.MOD_SEL[size_t(i)] = MID(record, 2 * i + 1, 1) == "Y";
            vl.MOD_DONE[size_t(i)] = MID(record, 2 * i + 2, 1) == "Y";
        }
        vl.MOD_SEL[0] = true;
        screen_colours();
        LOCATE(25, 1);
        PRINT("Is this a restart for mounting program diskettes (Y/N) ?");
        SOUND(1400, 0.3);
        cursor_on();
        std::string key = YES_NO_KEY();
        if (key == lib.ESC) {
            LOCATE(22, 1);
            END();
        }
        hide_cursor();
        PRINT(key);
        vl.RESTART = key == "Y";
        blank_at(25, 1, 80);
        if (vl.RESTART) return;
    }
    MODULES_FROM_DATA();
}

void PROGRESS_WRITE() {
    std::string flags;
    for (int i = 0; i <= vl.MOD_LAST; ++i) {
        flags += vl.MOD_SEL[size_t(i)] ? 'Y' : 'N';
        flags += vl.MOD_DONE[size_t(i)] ? 'Y' : 'N';
    }
    std::string name = record_file();
    lib.FILE_NAME = name;
    int number = FREEFILE();
    OPEN(FileMode::random, number, name, RECORD_LENGTH);
    FIELD(number) = LSET(flags, RECORD_LENGTH);
    PUT(number, 1);
    CLOSE(number);
}

void OLD_PROGRAMS_REMOVE() {
    std::string menu = disk.PGM_DIR + "ORVMENU$.EXE";
    lib.RC = 0;
    PATH_EXISTS(menu, lib.RC);
    if (lib.RC == 0) SHELL("COPY " + menu + " " + disk.PGM_DIR + "ORVMENU$.QX2 >NUL:");
    screen_with_header();
    BOX_OPEN();
    screen_colours();
    LOCATE(25, 1);
    lib.TEXT = "Removing existing program files...";
    show_text_on_this_row();
    BOX_OPEN();
    for (const char* extension : PROGRAM_EXTENSIONS) {
        lib.FILE_NAME = disk.PGM_DIR + "*." + extension;
        FIND_FIRST();
        while (!lib.FILE_NAME.empty()) {
            std::string found = lib.FILE_NAME;
            if (!(disk.ATTR & DIRECTORY) && found != "PKXARC.COM") {
                std::string name = disk.PGM_DIR + found;
                disk.ATTR_NAME = name;
                disk.ATTR = 0;
                ATTR_SET();
                FILE_DELETE(name, lib.RC);
                lib.RC = 0;
                lib.FILE_NAME = found;
                LIST_LINE();
            }
            FIND_NEXT();
        }
    }
    blank_at(25, 1, 80);
}

void PROGRAM_PHASE() {
    vl.COPY_OK = true;
    if (!vl.RESTART) {
        screen_with_header();
        INTRODUCTION();
        CONFIRM_DIRS();
        CONVERSION_PROPER();
    }
    // Still to come here: the load-progress record written, the IFF directory made, the
    // release-3 programs loaded set by set from the program diskettes (System first, root and
    // PGMS), each module marked in the record as it is loaded, the record deleted once all are,
    // the data prepared for single-user or network use and the start batch file installed.
    // NOT_DONE becomes 0 only when the loading succeeded and the data preparation returned 0;
    // until then a run ends after the conversion without the completion message.
}

}  // namespace orvan
