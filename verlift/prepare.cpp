// The data prepared for the new release, once its programs are loaded: every file of every data
// set DATA0 to DATA9 beside the first data directory gets the attribute that lets the programs
// open it for writing and share it on a file server; on a file server the data volume must have
// room for new directory entries, the operator's rights to each data set are tested, and a few
// control files of the program directory get their final attributes.
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/parmblock.h"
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

constexpr int32_t DIRECTORY_ENTRIES_NEEDED = 60;
constexpr int16_t ALL_RIGHTS = 255;
constexpr int16_t DIRECTORY = 0x10;
constexpr int16_t SHAREABLE = 128, SHAREABLE_READ_ONLY = 129;

// What the data preparation returns in RC besides 0.
constexpr int16_t TOO_FEW_DIRECTORY_ENTRIES = 1, NO_DATA_SET = 5;

// The control files of the program directory and their attributes on a file server, in order.
struct ControlFile {
    const char* name;
    int16_t attribute;
};
const ControlFile CONTROL_FILES[] = {
    {"ORVANTRM.DAT", SHAREABLE},          {"ORVANTRM.IDX", SHAREABLE},          {"INTEST.BAT", SHAREABLE_READ_ONLY},
    {"COMPANY.MST", SHAREABLE_READ_ONLY}, {"TRAINING.YES", SHAREABLE_READ_ONLY}, {"TRAINING.NO", SHAREABLE_READ_ONLY},
    {"ORVAN.BAT", SHAREABLE},
};

// A text on a status row from column 1, through the status-row routine.
void status_row(int row, const std::string& text) {
    LOCATE(row, 1);
    lib.TEXT = text;
    show_text_on_this_row();
}

std::string data_set(int k) { return vl.DATA_BASE + char('0' + k) + "\\"; }

// The parent of a data directory followed by "\DATA": C:\ORVAN\DATA2\ gives C:\ORVAN\DATA.
std::string data_base_of(std::string dir) {
    while (!dir.empty() && dir.back() == '\\') dir.pop_back();
    size_t last = dir.rfind('\\');
    if (last != std::string::npos) dir.erase(last);
    return dir + "\\DATA";
}

// A data set the operator lacks a right to is left out, after the warning.
void DATASET_RIGHTS_CHECK(int k) {
    lib.TEXT = data_set(k);
    NET_RIGHTS();
    if (disk.SCRATCH < 0 || disk.SCRATCH >= ALL_RIGHTS) return;
    screen_colours();
    status_row(21, data_set(k));
    status_row(23, "Warning.  You do not have full RIGHTS to this directory.");
    status_row(25, "Control files will NOT be updated here.  Press <Esc>.");
    SOUND(1000, 0.4);
    wait_enter_or_escape();
    for (int row : {21, 23, 25}) blank_at(row, 1, 80);
    vl.DATASET_OK[size_t(k)] = false;
}

// Every file of a data set, not its subdirectories, shareable and writable, each listed.
void DATASET_ATTRIBUTES(const std::string& dir) {
    lib.FILE_NAME = dir + "*.*";
    FIND_FIRST();
    while (!lib.FILE_NAME.empty()) {
        if (!(disk.ATTR & DIRECTORY)) {
            disk.ATTR_NAME = dir + lib.FILE_NAME + '\0';
            disk.ATTR = SHAREABLE;
            ATTR_SET();
            lib.RC = 0;
            LIST_LINE();
        }
        FIND_NEXT();
    }
}

}  // namespace

void DATA_PREPARE() {
    disk.KEEP_ATTR = TRUE;
    screen_with_header();
    screen_colours();
    BOX_OPEN();
    for (const std::string& d : vl.DATA_DIR) {
        if (d.empty()) continue;
        shared.DATADRV = d;
        break;
    }
    bool server = lib.MU == 1;
    if (server) {
        lib.TEXT = shared.DATADRV;
        NET_VOLINFO();
        if (!disk.NET_VOLUME.empty() && disk.NET_FREEDIR < DIRECTORY_ENTRIES_NEEDED) {
            screen_colours();
            status_row(25, "At least 60 directory entries must be available.  Press <Esc>.");
            BEEP();
            wait_enter_or_escape();
            blank_at(25, 1, 80);
            lib.RC = TOO_FEW_DIRECTORY_ENTRIES;
            return;
        }
    }
    vl.DATA_BASE = data_base_of(shared.DATADRV);
    for (int k = 0; k < DATA_DIRS; ++k) vl.DATASET_OK[size_t(k)] = exists(data_set(k) + "ORVAN.DAT");
    if (server)
        for (int k = 0; k < DATA_DIRS; ++k)
            if (vl.DATASET_OK[size_t(k)]) DATASET_RIGHTS_CHECK(k);
    status_row(25, "Preparing...");
    bool any = false;
    for (bool ok : vl.DATASET_OK) any = any || ok;
    if (!any) {
        lib.RC = NO_DATA_SET;
        return;
    }
    std::string label = "Setting files to " + std::string(server ? "shareable " : "") + "read/write in ";
    for (int k = 0; k < DATA_DIRS; ++k) {
        if (!vl.DATASET_OK[size_t(k)]) continue;
        status_row(25, label + data_set(k));
        DATASET_ATTRIBUTES(data_set(k));
    }
    screen_colours();
    blank_at(25, 1, 80);
    screen_with_header();
    BOX_OPEN();
    screen_colours();
    // on a single PC RC is 0 now: the last file listed set it
    if (!server) return;
    status_row(25, "Preparing...");
    for (const ControlFile& f : CONTROL_FILES) {
        lib.FILE_NAME = disk.PGM_DIR + f.name;
        disk.ATTR_NAME = lib.FILE_NAME;
        disk.ATTR = f.attribute;
        ATTR_SET();
    }
    lib.RC = 0;
}

}  // namespace orvan
