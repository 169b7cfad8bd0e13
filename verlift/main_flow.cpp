// VERLIFT's main flow: the start-up checks, the Novell question, the fixed order of the phases,
// the completion, and the error exit every reported run-time error ends in.
#include <string>

#include "common/basic.h"
#include "common/console.h"
#include "common/errortrap.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/process.h"
#include "common/runerror.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "pc/program.h"
#include "pc/regs.h"
#include "verlift/verlift.h"

namespace orvan {

// The state the phases share: LOCATE_DIRS fills in the directories and volumes that RIGHTS_CHECK,
// CONFIRM_DIRS and BATCH_INSTALL read later, so the order of calls in VERLIFT_MAIN matters. The
// error exit uses it too, to know whether the DOS verify flag has to be put back.
VerliftVars vl;

namespace {

// In bytes, like the result of FREE_MEMORY it is compared with.
constexpr double DEFAULT_MEM_NEED = 240000;

}  // namespace

double FREE_MEMORY() {
    // DOS's answer to a request for all of memory is the largest block it has
    pc::Regs r;
    r.ax = 0x4800;
    // FFFF paragraphs of 16 bytes is more than DOS can normally give, so the call fails with carry
    // set and leaves the largest free block in BX: 9000 hex there gives 16 * 36864 = 589824 bytes.
    r.bx = 0xFFFF;
    pc::intr(0x21, r);
    if (!r.carry()) {
        // The request was granted after all, so the block is handed back by its segment before its
        // size is reported; otherwise it would stay allocated.
        pc::Regs back;
        back.ax = 0x4900;
        back.es = r.ax;
        pc::intr(0x21, back);
        return 16.0 * 0xFFFF;
    }
    return 16.0 * r.bx;
}

// Overwrites lib.RC, so a caller that needs the result of an earlier call, such as NET_MAP, must
// test it first.
bool exists(std::string name) {
    lib.RC = 0;
    PATH_EXISTS(name, lib.RC);
    return lib.RC == 0;
}

void DRIVE_SELECT(const std::string& drive) {
    pc::Regs r;
    r.ax = 0x0E00;
    // DOS counts drives from 0 for A:, so "C:\ORVAN\" gives 2. The text must begin with a drive
    // letter; the rest is ignored, and the current directory has to be set separately with CHDIR.
    r.dx = uint8_t(UCASE(drive.substr(0, 1))[0] - 'A');
    pc::intr(0x21, r);
}

void MODULE_TABLE_CREATE() {
    vl.MOD_LAST = 12;
    for (int i = 0; i < MODULE_ROWS; ++i) {
        vl.MOD_SIZE[size_t(i)] = MODULE_TABLE[i].MOD_SIZE;
        vl.MOD_SEL[size_t(i)] = vl.MOD_DONE[size_t(i)] = false;
    }
    shared.PROG_NAME = "VERLIFT";
    shared.PROG_TITLE = "Orvan2 to Orvan3 Conversion and Disk Loading Program";
}

// Must run before TOOLS_LOAD and BATCH_INSTALL, which take the set name from MOD_NAME.
void MODULE_NAMES_READ() {
    for (int i = 0; i < MODULE_ROWS; ++i) {
        vl.MOD_NAME[size_t(i)] = std::string(MODULE_TABLE[i].MOD_NAME);
        vl.MOD_CODE[size_t(i)] = std::string(MODULE_TABLE[i].MOD_CODE);
    }
}

void MEMORY_CHECK() {
    double free = FREE_MEMORY();
    // Exactly the needed amount passes. On a shortage both figures go into lib.FILE_NAME before
    // the error is raised.
    if (free < vl.MEM_NEED) {
        lib.FILE_NAME = "BAD\\" + number_text(free) + " " + number_text(vl.MEM_NEED);
        raise_error(err::OUT_OF_MEMORY);
    }
}

void NOVELL_QUESTION() {
    lib.RC = 0;
    NET_DETECT(lib.RC);
    if (lib.RC != 1) {
        lib.MU = 0;
        return;
    }
    screen_colours();
    LOCATE(25, 1);
    PRINT("Novell detected.  Is Orvan on a Novell file server (Y/N) ?");
    std::string key = answer_yes_no(1200, 22, 1);
    // LOCATE_DIRS, RIGHTS_CHECK and BATCH_INSTALL choose between server and single PC by this
    // value.
    lib.MU = key == "Y" ? 1 : 0;
    blank_at(25, 1, 80);
}

void INTRODUCTION() {
    BEEP();
    COLOR(15, 0);
    for (const std::string& line : {std::string(" "), std::string(" "),
                                    std::string(" This program will convert files used by the ORVAN2 system to ORVAN3 files. "),
                                    " It could take about " + std::string("2 hours ") + " to complete. ", std::string(" "),
                                    std::string(" Your printer printer MUST be connected and ready to print."), std::string(" "),
                                    std::string(" **YOU MUST COMPLETE THE CONVERSION CHECK LIST BEFORE YOU BEGIN.**"),
                                    std::string("  "),
                                    std::string(" If you do NOT want to convert now press the Escape Key Now!!!"),
                                    std::string(" Otherwise press any key to begin the conversion."), std::string(" ")})
        PRINT_LINE(line);
    press_a_key_wait();
    if (lib.KEY == lib.ESC) END();
}

void RUN_BEFORE() {
    BEEP();
    screen_with_header();
    PRINT_LINE("   It appears the conversion program has run before.");
    PRINT_LINE("   Do Not Continue !!!   Call Orvan Support at Once.");
    PRINT_LINE("   Press any key to end.");
    press_a_key_wait();
    // A "~" returns to the caller instead of ending the program, as in BAD_DISK.
    if (lib.KEY != "~") END();
}

void VERIFY_SAVE() { VERIFY_GET(vl.SAVED_VERIFY); }

void VERIFY_ON() {
    int16_t on = 1;
    VERIFY_SET(on);
    vl.VERIFY_CHANGED = true;
}

void VERIFY_RESTORE() {
    // The flag makes a second call harmless and keeps an error that comes before VERIFY_ON from
    // setting a value that was never saved.
    if (!vl.VERIFY_CHANGED) return;
    VERIFY_SET(vl.SAVED_VERIFY);
    vl.VERIFY_CHANGED = false;
}

void VERLIFT_ERROR_EXIT() {
    // Counted before the cleanup, so that an error raised by the cleanup itself cannot repeat it
    // endlessly: from the third entry on, the program ends without trying it.
    ++vl.FATAL_COUNT;
    if (vl.FATAL_COUNT <= 2) {
        VERIFY_RESTORE();
        CLOSE_ALL();
        LOCATE(22, 1);
        END(1);
    }
    PRINT_LINE("*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***");
    LOCATE(22, 1);
    END(1);
}

void VERLIFT_MAIN() {
    // the free memory the command line asks for
    std::string argument = TRIM(COMMAND_LINE());
    // Only the first word counts: "300000 X" asks for 300000, while an empty line, zero or a
    // negative number falls back to the default.
    double asked = VAL(argument.substr(0, argument.find(' ')));
    vl.MEM_NEED = asked > 0 ? asked : DEFAULT_MEM_NEED;
    MODULE_TABLE_CREATE();
    MEMORY_CHECK();
    // child programs are found in the current directory only
    if (!ENVIRON_TEXT("PATH").empty()) ENVIRON("PATH=");
    SHELL("PRIMER");
    screen_with_header();
    NOVELL_QUESTION();
    MODULE_NAMES_READ();
    LOCATE_DIRS();
    RIGHTS_CHECK();
    FLOPPY_CHOOSE();
    // FLOPPY_CHOOSE leaves 2 here when the operator pressed Escape at the warning about missing
    // drives. Verify is still untouched, so nothing has to be restored.
    if (lib.RC != 0) {
        LOCATE(22, 1);
        END();
    }
    FLOPPY_MEASURE();
    screen_with_header();
    RESTART_ASK();
    VERIFY_SAVE();
    VERIFY_ON();
    // Assumed unfinished until proved otherwise: the success message and the deletion below need a
    // 0 here.
    vl.NOT_DONE = 1;
    PROGRAM_PHASE();
    DRIVE_SELECT(disk.FLOPPY);
    VERIFY_RESTORE();
    LOCATE(20, 1);
    if (vl.NOT_DONE == 0) {
        PRINT("Conversion from Orvan 2 to Orvan 3 has completed successfully." + std::string(80, ' '));
        // The old menu goes only after success, because the program search recognises the
        // directory by this file or by ORVMENU$.EXE.
        std::string old_menu = disk.PGM_DIR + "ORVMENU$.QX2";
        lib.RC = 0;
        PATH_EXISTS(old_menu, lib.RC);
        if (lib.RC == 0) FILE_DELETE(old_menu, lib.RC);
    }
    LOCATE(21, 1);
    END();
}

int verlift_main() {
    return run_trapped(
        [] {
            // Runs inside the trap, so an error during start-up also reaches VERLIFT_ERROR_EXIT.
            STARTUP();
            VERLIFT_MAIN();
        },
        VERLIFT_ERROR_EXIT);
}

}  // namespace orvan
