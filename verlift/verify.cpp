// The conversion proper: every data directory verified (not converted before, backed up, room
// for the data and the programs), AUDITR's verdict on the modules' files, then the conversion
// tools loaded, the old programs removed, the data files made writable, and every data directory
// converted and re-indexed.
#include <cmath>
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/files.h"
#include "common/parmblock.h"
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

// The master file of each module, by module row.
const std::string MASTER[] = {"",         "PBMASTER", "MBMASTER", "ARMASTER", "THMASTER", "PRMAST",
                              "APMASTER", "GLMASTER", "JTMASTER", "MOPARAMS", "JEMASTER"};
constexpr int FIRST_MASTER = 1, LAST_MASTER = 10;

const std::string VERDICT_FILE = "OK.OK";
constexpr int16_t ARCHIVE = 0x20, DIRECTORY = 0x10;
const std::string F1 = std::string("\0;", 2);

// The bytes of an allocation unit of the drive a path begins with (DOS 36h through INT.CALL):
// sectors per cluster times bytes per sector; 0 for a drive DOS does not answer for.
double cluster_of(const std::string& path) {
    int16_t result = 0, interrupt = 33, es = -1, si = 0, di = 0, ah = 0x36, al = 0, bh = 0, bl = 0, ch = 0, cl = 0,
            dh = 0, dl = int16_t(UCASE(path.substr(0, 1))[0] - 64);
    INT_CALL(result, interrupt, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
    uint16_t sectors = uint16_t((ah & 0xFF) << 8 | (al & 0xFF));
    uint16_t bytes = uint16_t((ch & 0xFF) << 8 | (cl & 0xFF));
    if (result != 0 || sectors == 0xFFFF) return 0;
    return double(sectors) * bytes;
}

// The length of a file, opened for reading and closed again; FILE.NAME$ names it meanwhile.
double file_length(const std::string& name) {
    lib.FILE_NAME = name;
    int number = FREEFILE();
    OPEN(FileMode::input, number, name);
    double length = LOF(number);
    CLOSE(number);
    return length;
}

// The cluster-rounded size of the files a pattern finds in a directory, each listed as it is
// measured.
double files_size(const std::string& dir, const std::string& pattern) {
    double size = 0;
    lib.FILE_NAME = dir + pattern;
    FIND_FIRST();
    while (!lib.FILE_NAME.empty()) {
        std::string name = lib.FILE_NAME;
        lib.RC = 0;
        LIST_LINE();
        size += CLUSTER_ROUNDING(file_length(dir + name));
        FIND_NEXT();
    }
    return size;
}

// "Checking File Size on ..." on row 25, blinking.
void checking_size(const std::string& text) {
    blank_at(25, 1, 79);
    COLOR(31, 0);
    show_centred(25, "Checking File Size on " + text);
    COLOR(15, 0);
}

// A stop that "~" overrides.
void override_or_end() {
    if (lib.KEY != "~") END();
}

// The AUDITR that the command interpreter would start: with PATH empty, from the current
// directory.
bool checker_present() { return exists("AUDITR.COM") || exists("AUDITR.EXE") || exists("AUDITR.BAT"); }

}  // namespace

double CLUSTER_ROUNDING(double length) {
    if (vl.CLUSTER <= 0) return length;
    return std::ceil(length / vl.CLUSTER) * vl.CLUSTER;
}

void CONVERSION_PROPER() {
    for (const std::string& d : vl.DATA_DIR) {
        if (d.empty()) continue;
        screen_with_header();
        BOX_OPEN();
        if (exists(d + "CONVERT.TMP")) RUN_BEFORE();
        BACKUP_CHECK(d);
        if (vl.NOT_BACKED) END();
        DATA_SPACE_CHECK(d);
        SOUND(600, 0.5);
    }
    DIR_LIST_WRITE();
    // AUDITR leaves OK.OK when every directory passed. Without an AUDITR to run, nobody has
    // checked anything: the list just written is no verdict.
    if (checker_present()) {
        SHELL("AUDITR");
    } else {
        std::string verdict = VERDICT_FILE;
        FILE_DELETE(verdict, lib.RC);
    }
    if (!exists(VERDICT_FILE)) {
        BEEP();
        show_centred(20, "Corrective action is needed.  Call Orvan Support.  Press a key.");
        LOCATE(22, 6);
        wait_any_key();
        override_or_end();
    }
    for (int row = 7; row <= 16; ++row) blank_at(row, 4, 69);
    TOOLS_LOAD();
    BOX_OPEN();
    LOCATE(6, 6);
    COLOR(15, 0);
    OLD_PROGRAMS_REMOVE();
    screen_with_header();
    BOX_OPEN();
    // every data file made normal: not read-only, hidden, system or archive
    for (const std::string& d : vl.DATA_DIR) {
        if (d.empty()) continue;
        LOCATE(25, 1);
        lib.TEXT = "Setting data files to read-write in " + d;
        show_text_on_this_row();
        lib.FILE_NAME = d + "*.*";
        FIND_FIRST();
        while (!lib.FILE_NAME.empty()) {
            if (!(disk.ATTR & DIRECTORY)) {
                disk.ATTR_NAME = d + lib.FILE_NAME + '\0';
                disk.ATTR = 0;
                ATTR_SET();
                lib.RC = 0;
                LIST_LINE();
            }
            FIND_NEXT();
        }
    }
    screen_colours();
    blank_at(25, 1, 80);
    BEEP();
    BOX_OPEN();
    for (const std::string& d : vl.DATA_DIR)
        if (!d.empty()) DIR_CONVERT(d);
    for (const std::string& d : vl.DATA_DIR)
        if (!d.empty()) DIR_REINDEX(d);
    BEEP();
    LOCATE(6, 19);
}

void DIR_LIST_WRITE() {
    lib.FILE_NAME = VERDICT_FILE;
    int number = FREEFILE();
    OPEN(FileMode::output, number, VERDICT_FILE);
    for (const std::string& d : vl.DATA_DIR)
        if (!d.empty()) PRINT_FILE(number, d);
    CLOSE(number);
}

void BACKUP_CHECK(const std::string& d) {
    vl.NOT_BACKED = false;
    for (int m = FIRST_MASTER; m <= LAST_MASTER; ++m) {
        if (!vl.MOD_SEL[size_t(m)]) continue;
        show_centred(25, "Checking for backup on " + d + ".");
        lib.FILE_NAME = d + MASTER[m] + ".DAT";
        lib.RC = 0;
        LIST_LINE();
        // a master file that is missing, or whose attributes cannot be read, counts as changed
        disk.ATTR_NAME = d + MASTER[m] + ".DAT";
        ATTR_GET();
        if ((disk.ATTR & ARCHIVE) == ARCHIVE) vl.NOT_BACKED = true;
    }
    if (!vl.NOT_BACKED) return;
    const std::string NOT_BACKED_UP = " Your data files have not been backed up!  Press a key.";
    BEEP();
    show_centred(23, NOT_BACKED_UP);
    flush_keyboard();
    if (lib.MU == 1) show_centred(24, "If you know you have a GOOD backup press the F1 key.");
    wait_any_key();
    if (lib.KEY == F1) vl.NOT_BACKED = false;
    blank_at(23, 4, 77);
    blank_at(24, 4, 77);
    if (lib.MU == 1 && vl.NOT_BACKED) {
        BEEP();
        BEEP();
        show_centred(23, NOT_BACKED_UP);
        press_a_key_wait();
        if (lib.KEY == F1) vl.NOT_BACKED = false;
        blank_at(23, 4, 77);
    }
}

void DATA_SPACE_CHECK(const std::string& d) {
    BOX_OPEN();
    PGM_SPACE_CHECK();
    shared.DATADRV = d;
    // A drive whose free space DOS does not tell (a NetWare shell may answer for its drives as for
    // an invalid drive: DISK.FREE gives -1) has no room known to compare with, and does not stop
    // the conversion; the program loading's room check counts the server's directory entries.
    bool known;
    if (!disk.PGM_DIR.empty() && disk.PGM_DIR[0] == d[0]) {
        vl.DATA_FREE = vl.PGM_FREE + vl.PGM_SIZE;
        known = vl.PGM_FREE >= 0;
    } else {
        lib.TEXT = d;
        DISK_FREE();
        vl.DATA_FREE = disk.FREE_BYTES;
        known = disk.FREE_BYTES >= 0;
    }
    checking_size(d + "  ");
    vl.CLUSTER = std::floor(cluster_of(d));
    vl.DATA_SIZE = 0;
    for (const char* pattern : {"*.DAT", "*.IDX", "*.KEY"}) vl.DATA_SIZE += files_size(d, pattern);
    double needed = std::round(vl.DATA_SIZE * 1.4);
    double available = vl.DATA_SIZE + vl.DATA_FREE;
    BOX_OPEN();
    show_centred(23, "  Data Space needed " + number_text(needed) + " Free space " + number_text(vl.DATA_FREE) + " .");
    if (known && needed > available) {
        show_centred(23, "You need " + number_text(needed) + " free Disk Space but only have " +
                             number_text(std::floor(available)) + " bytes Free!");
        BEEP();
        show_centred(24, "Press a key.");
        press_a_key_wait();
        override_or_end();
    }
    screen_with_header();
    BOX_OPEN();
}

void PGM_SPACE_CHECK() {
    if (vl.PGM_SPACE_DONE) return;
    vl.PGM_SPACE_DONE = true;
    checking_size(disk.PGM_DIR + " .");
    vl.CLUSTER = cluster_of(disk.PGM_DIR);
    vl.PGM_SIZE = files_size(disk.PGM_DIR, "*.EXE");
    blank_at(23, 1, 79);
    lib.TEXT = disk.PGM_DIR;
    DISK_FREE();
    vl.PGM_FREE = disk.FREE_BYTES;
    double new_size = vl.MOD_SIZE[0] + vl.SEL_SIZE;
    double needed = new_size - vl.PGM_SIZE;
    double available = vl.PGM_SIZE + vl.PGM_FREE;
    show_centred(22, "Program Space needed " + number_text(needed) + " Free space " + number_text(available));
    // no stop for a drive that tells no free space (see DATA.SPACE.CHECK)
    if (vl.PGM_FREE >= 0 && needed > available) {
        show_centred(23, "You need " + number_text(std::floor(needed)) + " free disk space but only have " +
                             number_text(std::floor(vl.PGM_FREE)) + " bytes Free!");
        BEEP();
        show_centred(24, "Press a key.");
        press_a_key_wait();
        blank_at(23, 1, 78);
        blank_at(24, 1, 78);
        override_or_end();
    }
    screen_with_header();
    BOX_OPEN();
}

}  // namespace orvan
