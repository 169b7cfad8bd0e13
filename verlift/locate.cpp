// Where the installation is: the program directory (the one holding the menu program) and the
// data directories DATA0 to DATA9 holding ORVAN.DAT, searched on the local drives C: to Z:, or
// on every volume of a NetWare server through the drive mappings M: (programs) and N: (data);
// the operator's rights to them on a server; and the operator's confirmation.
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/parmblock.h"
#include "common/runerror.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "disklib/workbox.h"
#include "verlift/verlift.h"

namespace orvan {

namespace {

// Results are passed on in shared globals: disk.PGM_DIR, the vl.DATA_DIR slots, vl.FIRST_DATA with
// its copy shared.DATADRV, and the two volume names. LOCATE_DIRS fills them by a local or a server
// search, RIGHTS_CHECK and CONFIRM_DIRS then read them. Directories are stored with a trailing
// backslash, so a file name can be appended directly. A search that finds nothing asks the
// operator or ends the program, so later steps can count on a program and a data directory.
const std::string ORVAN = "ORVAN";
// What attributes_of gives when the directory part of a name does not exist; a file missing from
// an existing directory gives another value. Probing a name such as TEST therefore tests the
// directory alone.
constexpr int16_t PATH_NOT_FOUND = -3;
constexpr int16_t ALL_RIGHTS = 255;

// Goes through the shared disk.ATTR_NAME and disk.ATTR, so each call overwrites the previous
// result. A negative value means the attributes could not be read.
int16_t attributes_of(const std::string& name) {
    disk.ATTR_NAME = name;
    ATTR_GET();
    return disk.ATTR;
}

std::string drive_root(char letter) { return std::string(1, letter) + ":\\"; }

std::string without_trailing_backslashes(std::string text) {
    while (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

// The answer to a location prompt printed at row 12, column 2; an empty one ends the program.
std::string location_asked(const std::string& prompt) {
    screen_colours();
    LOCATE(12, 2);
    PRINT(prompt);
    std::string line = LINE_READ();
    if (line.empty()) {
        LOCATE(22, 1);
        END();
    }
    // Never empty, which callers rely on when they look at the last character; upper case, so it
    // can be compared with the volume names.
    return UCASE(line);
}

// A typed local directory must exist (the file TEST in it need not).
void typed_directory_check(const std::string& dir) {
    if (attributes_of(dir + "\\TEST") != PATH_NOT_FOUND) return;
    LOCATE(20, 1);
    PRINT_LINE("'" + dir + "' path not found.");
    BEEP();
    END();
}

// M: or N: mapped to a directory of a volume; RC 0 when it was.
void drive_map(const std::string& letter, const std::string& path) {
    disk.MAP_DRIVE = letter;
    disk.MAP_PATH = path;
    NET_MAP();
}

// The operator's rights to a directory: every one, or the program ends after the message.
void all_rights_check(const std::string& dir, const std::string& volume) {
    lib.TEXT = dir;
    NET_RIGHTS();
    // Only a value from 0 to 254, a partial set of rights, goes on to the message.
    if (disk.SCRATCH < 0 || disk.SCRATCH >= ALL_RIGHTS) return;
    message_colours();
    LOCATE(23, 1);
    lib.TEXT = dir + " (" + volume + ")";
    show_text_on_this_row();
    LOCATE(25, 1);
    lib.TEXT = " You do NOT have all RIGHTS to this directory. Press <Esc>. ";
    show_text_on_this_row();
    BEEP();
    wait_enter_or_escape();
    LOCATE(20, 1);
    END();
}

}  // namespace

void LOCATE_DIRS() {
    vl.PGM_VOL.clear();
    vl.DATA_VOL.clear();
    // The program search must run first on a server: it reads the volume list that the data search
    // walks through. The volume names stay empty on a single PC.
    if (lib.MU == 1) {
        NET_PROGRAM_SEARCH();
        NET_DATA_SEARCH();
    } else {
        LOCAL_PROGRAM_SEARCH();
        LOCAL_DATA_SEARCH();
    }
}

void LOCAL_PROGRAM_SEARCH() {
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        std::string dir = drive_root(letter) + ORVAN;
        // Either form of the menu program marks the directory; a drive is passed over only when
        // both are missing.
        if (attributes_of(dir + "\\ORVMENU$.QX2") < 0 && attributes_of(dir + "\\ORVMENU$.EXE") < 0) continue;
        disk.PGM_DIR = dir + "\\";
        return;
    }
    std::string line = location_asked("Unable to locate Orvan PROGRAMS.  Enter drive >");
    if (line.size() == 1) line += ":\\" + ORVAN;
    else if (line.size() == 2 && line[1] == ':') line += "\\" + ORVAN;
    line = without_trailing_backslashes(line);
    typed_directory_check(line);
    screen_with_header();
    disk.PGM_DIR = line + "\\";
}

void LOCAL_DATA_SEARCH() {
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        std::string base = drive_root(letter) + ORVAN;
        if (attributes_of(base + "\\TEST") == PATH_NOT_FOUND) continue;
        for (int k = 0; k < DATA_DIRS; ++k) {
            std::string dir = base + "\\DATA" + char('0' + k) + "\\";
            if (attributes_of(dir + "ORVAN.DAT") < 0) continue;
            // The slot number is the directory's digit, so gaps stay empty: with DATA0 and DATA2
            // present, slot 1 is an empty string that every reader of DATA_DIR must skip.
            vl.DATA_DIR[size_t(k)] = dir;
            if (vl.FIRST_DATA.empty()) vl.FIRST_DATA = dir;
        }
        shared.DATADRV = vl.FIRST_DATA;
        // The first drive with any data directory ends the search, so the directories found all
        // lie on one drive.
        if (!shared.DATADRV.empty()) return;
    }
    std::string line = without_trailing_backslashes(location_asked("Unable to locate Orvan DATA.  Enter drive/path >"));
    typed_directory_check(line);
    screen_with_header();
    // A typed directory takes slot 0 whatever its name, and is the only one entered.
    shared.DATADRV = vl.FIRST_DATA = vl.DATA_DIR[0] = line + "\\";
}

void NET_PROGRAM_SEARCH() {
    disk.PGM_DIR.clear();
    NET_VOLUMES();
    if (disk.VOL_COUNT == 0) {
        message_colours();
        LOCATE(25, 1);
        lib.TEXT = "Unable to locate any file server volumes.  Press <Esc>.";
        show_text_on_this_row();
        BEEP();
        wait_enter_or_escape();
        LOCATE(22, 1);
        END();
    }
    for (int v = 0; v < disk.VOL_COUNT; ++v) {
        const std::string& volume = disk.VOL_NAME[size_t(v)];
        drive_map("M", volume + "\\" + ORVAN);
        if (lib.RC != 0) continue;
        if (!exists("M:ORVMENU$.QX2") && !exists("M:ORVMENU$.EXE")) continue;
        // M: stays mapped to this volume after the break, and later steps reach the programs
        // through it.
        disk.PGM_DIR = "M:\\" + ORVAN + "\\";
        vl.PGM_VOL = volume;
        break;
    }
    if (!disk.PGM_DIR.empty()) return;

    std::string volume = location_asked("Unable to locate Orvan PROGRAMS.  Enter volume >");
    // Listed names carry the colon, so SYS is completed to SYS: before the comparison.
    if (volume.back() != ':') volume += ':';
    bool known = false;
    for (int v = 0; v < disk.VOL_COUNT; ++v) known = known || disk.VOL_NAME[size_t(v)] == volume;
    if (!known) {
        LOCATE(22, 1);
        PRINT_LINE("Unknown volume '" + volume + "'.");
        BEEP();
        END();
    }
    LOCATE(14, 2);
    PRINT("Enter directory >");
    std::string dir = UCASE(LINE_READ());
    if (dir.empty()) END();
    if (dir[0] != '\\') dir = "\\" + dir;
    dir = without_trailing_backslashes(dir);
    drive_map("M", volume + dir);
    if (lib.RC != 0) {
        LOCATE(22, 1);
        PRINT_LINE("Unable to MAP '" + volume + dir + "'.");
        BEEP();
        END();
    }
    disk.PGM_DIR = "M:" + dir + "\\";
    vl.PGM_VOL = volume;
    screen_with_header();
}

void NET_DATA_SEARCH() {
    shared.DATADRV.clear();
    vl.FIRST_DATA.clear();
    for (int v = 0; v < disk.VOL_COUNT; ++v) {
        const std::string& volume = disk.VOL_NAME[size_t(v)];
        drive_map("N", volume + "\\" + ORVAN);
        // a volume N: cannot be mapped to is passed over: N: still names the last one mapped
        if (lib.RC == 0) {
            for (int k = 0; k < DATA_DIRS; ++k) {
                std::string dir = "N:\\" + ORVAN + "\\DATA" + char('0' + k) + "\\";
                if (attributes_of(dir + "ORVAN.DAT") < 0) continue;
                vl.DATA_DIR[size_t(k)] = dir;
                vl.DATA_VOL = volume;
                if (vl.FIRST_DATA.empty()) vl.FIRST_DATA = dir;
            }
        }
        shared.DATADRV = vl.FIRST_DATA;
        // Stopping at the first volume with data keeps N: mapped to it, and lets one DATA_VOL
        // stand for all the directories found.
        if (!shared.DATADRV.empty()) return;
    }
    screen_colours();
    LOCATE(12, 2);
    PRINT_LINE("Unable to locate Orvan DATA.");
    BEEP();
    END();
}

void RIGHTS_CHECK() {
    if (lib.MU != 1) return;
    all_rights_check(disk.PGM_DIR, vl.PGM_VOL);
    // every data directory the conversion writes into, the first (DATADRV$) first
    all_rights_check(shared.DATADRV, vl.DATA_VOL);
    for (const std::string& dir : vl.DATA_DIR)
        if (!dir.empty() && dir != shared.DATADRV) all_rights_check(dir, vl.DATA_VOL);
}

void CONFIRM_DIRS() {
    vl.COPY_OK = true;
    disk.KEEP_ATTR = FALSE;
    BOX_OPEN();
    screen_colours();
    LOCATE(6, 5);
    COLOR(15, 0);
    std::string program_volume, data_volume;
    if (!vl.PGM_VOL.empty()) {
        program_volume = " (" + vl.PGM_VOL + ") ";
        data_volume = " (" + vl.DATA_VOL + ") ";
    }
    PRINT_LINE("Your Orvan Programs are  located on volumn " + program_volume + disk.PGM_DIR);
    LOCATE(7, 5);
    PRINT(" Your Data files are on volumn " + data_volume);
    int column = POS();
    int row = 7;
    for (const std::string& dir : vl.DATA_DIR) {
        if (dir.empty()) continue;
        LOCATE(row++, column);
        PRINT_LINE(dir);
    }
    LOCATE(23, 6);
    SOUND(600, 0.5);
    PRINT("Is this information correct (Y/N) ?");
    flush_keyboard();
    std::string key = answer_yes_no(1400, 23, 6);
    if (key == "N") {
        LOCATE(23, 6);
        END();
    }
}

}  // namespace orvan
