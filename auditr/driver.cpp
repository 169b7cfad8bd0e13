// AUDITR's main flow: every directory of OK.OK in turn, until one fails; OK.OK deleted when any
// did.
#include "auditr/auditr.h"

#include <algorithm>

#include "common/basic.h"
#include "common/console.h"
#include "common/datafile.h"
#include "common/errortrap.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/runerror.h"
#include "common/screen.h"
#include "common/startup.h"

namespace orvan {

AuditrVars au;

namespace {

const std::string RESULT_FILE = "OK.OK";
constexpr int RESULT_FILE_NO = 1;
constexpr int FIRST_BLANK_ROW = 8, LAST_BLANK_ROW = 14, BLANK_COLUMN = 4, BLANK_WIDTH = 69;

// The module flags from the system record of the directory in DATADRV$.
void read_module_flags() {
    lib.FILE_OP = OP_OPEN;
    FILE_ACCESS();
    data.FILE_KEY = "CL";
    lib.FILE_OP = OP_READKEY;
    FILE_ACCESS();
    std::string present = MOD_PRESENT();
    for (int n = 1; n <= MODULES; ++n) au.MOD_FLAG[size_t(n)] = MID(present, n, 1) == "1" ? 1 : 0;
    lib.FILE_OP = OP_CLOSE;
    FILE_ACCESS();
}

bool present(int module) { return au.MOD_FLAG[size_t(module)] == 1; }

}  // namespace

void AUDITR_MAIN() {
    shared.PROG_NAME = "AUDITR";
    COLOR(15, 0);
    au.DIR_INDEX = 0;
    lib.FILE_NAME = RESULT_FILE;
    OPEN(FileMode::input, RESULT_FILE_NO, RESULT_FILE);
    au.CHECK_STOP = 0;
    do {
        if (!FILE_EOF(RESULT_FILE_NO)) DIR_CHECK(LINE_INPUT_FILE(RESULT_FILE_NO));
        ++au.DIR_INDEX;
    } while (au.CHECK_STOP == 0 && !FILE_EOF(RESULT_FILE_NO));
    CLOSE(RESULT_FILE_NO);
    if (std::find(au.DIR_FAILED.begin(), au.DIR_FAILED.end(), true) != au.DIR_FAILED.end()) KILL(RESULT_FILE);
}

void DIR_CHECK(const std::string& line) {
    // every line has its flag, however many lines OK.OK holds
    if (au.DIR_FAILED.size() <= size_t(au.DIR_INDEX)) au.DIR_FAILED.resize(size_t(au.DIR_INDEX) + 1, false);
    for (int row = FIRST_BLANK_ROW; row <= LAST_BLANK_ROW; ++row) show_at(row, BLANK_COLUMN, std::string(BLANK_WIDTH, ' '));
    shared.DATADRV = line;
    show_centred(8, "Checking Orvan Files on " + shared.DATADRV);
    read_module_flags();
    au.CHECK_STOP = 0;

    bool none = std::none_of(au.MOD_FLAG.begin() + 1, au.MOD_FLAG.end(), [](int16_t f) { return f == 1; });
    if (none) {
        BEEP();
        BEEP();
        au.DIR_FAILED[size_t(au.DIR_INDEX)] = true;
        show_centred(10, "ORVAN.DAT is an Empty file.  Press a key.");
        press_a_key_wait();
        au.CHECK_STOP = 1;
        BEEP();
    }
    if (present(mod::GL)) GL_CHECK();
    if (au.CHECK_STOP == 0 && present(mod::PB)) PB_CHECK();
    if (au.CHECK_STOP == 0 && present(mod::AR)) AR_CHECK();
    if (au.CHECK_STOP == 0 && present(mod::PR)) PR_CHECK();
    if (au.CHECK_STOP == 0 && present(mod::AP)) {
        AP_INVOICE_CHECK();
        AP_JOURNAL_CHECK();
    }
    if (au.CHECK_STOP != 0) au.DIR_FAILED[size_t(au.DIR_INDEX)] = true;
}

// After a reported error: the checks did not run to their end, so OK.OK must not stay behind
// as if every directory had passed (VERLIFT would go on converting). An OK.OK that is missing, or
// cannot be deleted, stays as it is.
void AUDITR_ERROR_EXIT() {
    CLOSE_ALL();
    try {
        KILL(RESULT_FILE);
    } catch (const RunError&) {
    }
    end_after_error();
}

int auditr_main() {
    return run_trapped(
        [] {
            STARTUP();
            AUDITR_MAIN();
        },
        AUDITR_ERROR_EXIT);
}

}  // namespace orvan
