// The start batch file: the package's batch-file maker MAKEBAT writes a fresh ORVAN.BAT into the
// program directory, and a copy goes where the operators' command interpreter finds it: the root
// of the program drive on a single PC, SYS:PUBLIC on a file server, where an ORVAN.BAT is only
// ever replaced, never created.
#include <string>

#include "common/console.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/process.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskid.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "disklib/module_table.h"
#include "verlift/verlift.h"

namespace orvan {

namespace {

constexpr int16_t SHAREABLE = 128, SHAREABLE_READ_ONLY = 129;
const std::string PUBLIC_COPY = "K:ORVAN.BAT";

void attribute_give(const std::string& name, int16_t attribute) {
    disk.ATTR_NAME = name;
    disk.ATTR = attribute;
    ATTR_SET();
}

// A message on row 12 that stays when the program ends.
void row_12(const std::string& text) {
    LOCATE(12, 1);
    lib.TEXT = text;
    show_text_on_this_row();
}

}  // namespace

void BATCH_INSTALL() {
    // the Conversion set's first diskette, as the operator had it at the start
    disk.SET_MOD = CONVERSION_ROW;
    disk.SET_NAME = vl.MOD_NAME[CONVERSION_ROW];
    disk.DISK_NO = 0;
    NEXT_DISK();

    // MAKEBAT writes ORVAN.BAT into the current directory: the program directory
    std::string dir = disk.PGM_DIR.substr(0, disk.PGM_DIR.size() - 1);
    lib.FILE_NAME = dir;
    CHDIR(dir);
    DRIVE_SELECT(disk.PGM_DIR);
    bool server = lib.MU == 1;
    std::string batch = disk.PGM_DIR + "ORVAN.BAT";
    std::string command;
    if (server) {
        attribute_give(batch, SHAREABLE);  // an earlier one is replaced
        command = "MAKEBAT   " + vl.PGM_VOL + " " + vl.DATA_VOL + " N";
    } else {
        command = "MAKEBAT   " + disk.PGM_DIR.substr(0, 2) + " " + vl.FIRST_DATA.substr(0, 2) + " P";
    }
    lib.FILE_NAME = command;
    SHELL(command);
    if (!server) {
        SHELL("COPY ORVAN.BAT " + disk.PGM_DIR.substr(0, 1) + ":\\  >NUL:");
        return;
    }

    attribute_give(batch, SHAREABLE_READ_ONLY);
    disk.MAP_DRIVE = "K";
    disk.MAP_PATH = "SYS:\\PUBLIC";
    NET_MAP();
    if (lib.RC != 0) return;
    if (!exists(PUBLIC_COPY)) {
        row_12("ORVAN.BAT is not on SYS:PUBLIC ! You must copy it from " + vl.PGM_VOL + ".");
        return;
    }
    attribute_give(PUBLIC_COPY, SHAREABLE);
    if (disk.ATTR != 0) {
        row_12("ORVAN.BAT Can't be copied to SYS:PUBLIC ! You must copy it from " + vl.PGM_VOL + ".");
        return;
    }
    SHELL("COPY ORVAN.BAT K: >NUL:");
    attribute_give(PUBLIC_COPY, SHAREABLE_READ_ONLY);
}

}  // namespace orvan
