// The release-3 programs: the restart question and the modules to load, the load-progress record
// IUNEWMST.NM3 in the program directory, the removal of the old program files before the
// conversion, and the program-diskette phase the main flow runs: the conversion (unless this is a
// restart), the programs loaded set by set, each module marked in the record once its set is in,
// then the data prepared and the start batch file installed.
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/datafile.h"
#include "common/files.h"
#include "common/process.h"
#include "common/runerror.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskerr.h"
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
constexpr int SYSTEM_ROW = 0;
constexpr int QP_LINK_ROW = 11;
// The program sets go up to the QP link's row, which is never selected; the Conversion set is
// no program set.
constexpr int LAST_PROGRAM_SET = 11;
constexpr int16_t COPY_BUFFER = 15360;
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

// The screen before the program diskettes: what a bad diskette means, then any key.
void READY_TO_MOUNT() {
    screen_with_header();
    BOX_OPEN();
    for (int row = 7; row <= 16; ++row) blank_at(row, 4, 69);
    const char* const lines[] = {" You are now ready to mount the Orvan3 program diskettes.",
                                 " ",
                                 " If you encounter a bad diskette during this part of the ",
                                 " conversion, you will be able to restart the conversion ",
                                 " when you get the new diskettes.  A restart of the ",
                                 " conversion will only copy the Orvan 3 programs and ",
                                 " will not affect your converted data. ",
                                 " ",
                                 " ",
                                 " Press any key to continue."};
    int row = 7;
    for (const char* line : lines) {
        LOCATE(row++, 4);
        PRINT_LINE(line);
    }
    press_a_key_wait();
    screen_with_header();
    BOX_OPEN();
}

// One pass of a module's set into the program directory: true when the whole set was copied;
// otherwise the load-failure report has been shown and COPY.OK is false.
bool PROGRAM_SET_LOAD(int m, const std::string& source, bool diskette_in) {
    disk.SET_SRC = source;
    disk.SET_DEST = disk.PGM_DIR.substr(0, disk.PGM_DIR.size() - 1);
    disk.SET_BUFSIZE = COPY_BUFFER;
    disk.SET_NAME = vl.MOD_NAME[size_t(m)];
    disk.SET_MOD = int16_t(m);
    disk.DISK_IN = diskette_in ? TRUE : FALSE;
    disk.PGMS_PASS = diskette_in ? TRUE : FALSE;
    LOAD_SET();
    disk.PGMS_PASS = FALSE;
    if (lib.RC == 0) return true;
    LOAD_FAILURE_REPORT();
    vl.COPY_OK = false;
    return false;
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
        // A record whose flags are not all there (a run cut short between making the file and
        // writing it leaves it empty) tells nothing of what was loaded: the modules then come
        // from the data file, none of them loaded, rather than System alone.
        bool whole = record.find_first_not_of("YN") >= size_t(2 * (vl.MOD_LAST + 1));
        if (whole) {
            for (int i = 0; i <= vl.MOD_LAST; ++i) {
                vl.MOD_SEL[size_t(i)] = MID(record, 2 * i + 1, 1) == "Y";
                vl.MOD_DONE[size_t(i)] = MID(record, 2 * i + 2, 1) == "Y";
            }
        }
        vl.MOD_SEL[0] = true;
        screen_colours();
        LOCATE(25, 1);
        PRINT("Is this a restart for mounting program diskettes (Y/N) ?");
        std::string key = answer_yes_no(1400, 22, 1);
        vl.RESTART = key == "Y";
        blank_at(25, 1, 80);
        if (vl.RESTART && whole) return;
    }
    MODULES_FROM_DATA();
}

void PROGRESS_MARK() {
    std::string name = record_file();
    lib.FILE_NAME = name;
    int number = FREEFILE();
    OPEN(FileMode::random, number, name, RECORD_LENGTH);
    GET(number, 1);
    MID_SET(FIELD(number), 2 * disk.SET_MOD + 2, "Y");
    PUT(number, 1);
    CLOSE(number);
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
    PROGRESS_WRITE();
    try {
        MKDIR(disk.PGM_DIR + "IFF");
    } catch (const RunError&) {
        // the directory is there already, or cannot be made: neither stops the loading
    }
    READY_TO_MOUNT();
    vl.COPY_OK = true;
    disk.KEEP_ATTR = FALSE;
    vl.MOD_LAST = LAST_PROGRAM_SET;
    for (int m = 0; m <= LAST_PROGRAM_SET; ++m) {
        if (!vl.MOD_SEL[size_t(m)] || vl.MOD_DONE[size_t(m)]) continue;
        bool system = m == SYSTEM_ROW;
        // the System set's root first; the diskette it ends with begins the set's PGMS pass
        if (system && !PROGRAM_SET_LOAD(m, disk.FLOPPY + "\\*.*", false)) break;
        if (!PROGRAM_SET_LOAD(m, disk.FLOPPY + "\\PGMS\\*.*", system)) break;
        PROGRESS_MARK();
    }
    if (!vl.COPY_OK) return;
    DATA_PREPARE();
    vl.NOT_DONE = lib.RC;
    screen_with_header();
    BATCH_INSTALL();
    // The record goes only now that nothing of the phase is left to do: a preparation that
    // could not be done (too few directory entries on the server), or a run cut short while it
    // prepares the data or installs the start batch file, is finished by the restart, which
    // loads no set again. Without the record the next start would convert again, and stop as
    // converted before.
    if (vl.NOT_DONE == 0) {
        std::string record = record_file();
        FILE_DELETE(record, lib.RC);
    }
}

}  // namespace orvan
