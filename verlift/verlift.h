// VERLIFT: moves one installation of Orvan from release 2 to release 3. It finds the program
// directory and the data directories, locally or on a NetWare server, verifies every data
// directory, has AUDITR confirm that the modules' files may be converted, loads the conversion
// tools from the Conversion diskettes, and converts and re-indexes the data through the batch
// files it writes into each data directory; then it loads the release-3 programs set by set from
// the program diskettes (with a restart for the modules not yet loaded), prepares the data files'
// attributes and installs the start batch file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disklib/module_table.h"

namespace orvan {

constexpr int DATA_DIRS = 10;     // DATA0 to DATA9

// VERLIFT's program-wide variables.
struct VerliftVars {
    // the main flow
    double MEM_NEED = 240000;         // the free memory the program requires
    int16_t NOT_DONE = 1;             // 0 once the programs are loaded and the data prepared
    int16_t SAVED_VERIFY = 0;         // DOS's write-verify flag as found at start
    bool VERIFY_CHANGED = false;      // VERLIFT has switched verify on
    int FATAL_COUNT = 0;              // entries into the error exit

    // the module table, rows 0 (System) to 12 (the Conversion set)
    int MOD_LAST = 12;
    std::array<std::string, MODULE_ROWS> MOD_NAME, MOD_CODE;
    std::array<double, MODULE_ROWS> MOD_SIZE{};
    std::array<bool, MODULE_ROWS> MOD_SEL{}, MOD_DONE{};

    // where the installation is: directories each ending in "\", volumes in ":" (network only);
    // PGM.DIR$ itself is the disk library's disk.PGM_DIR, as the set loading needs it
    std::string PGM_VOL;
    std::array<std::string, DATA_DIRS> DATA_DIR;  // entry k: DATAk when it holds ORVAN.DAT
    std::string FIRST_DATA, DATA_VOL;

    // the floppy drive (FLOPPY$ itself is the disk library's disk.FLOPPY)
    bool HI_CAP = false;              // the diskette in it holds more than 600000 bytes

    // the restart and the program loading
    bool RESTART = false;             // only the modules not yet loaded are loaded
    double SEL_SIZE = 0;              // program space of the modules selected from the data
    bool COPY_OK = true;              // no diskette-set copy has failed (KEEP.ATTR is disk's)

    // the data preparation: the parent of the first data directory followed by "\DATA" (data
    // set k is DATA.BASE$ + k + "\"), and which data sets exist and may be prepared
    std::string DATA_BASE;
    std::array<bool, DATA_DIRS> DATASET_OK{};

    // the verification
    bool NOT_BACKED = false;
    bool PGM_SPACE_DONE = false;
    double CLUSTER = 0, PGM_SIZE = 0, PGM_FREE = 0, DATA_SIZE = 0, DATA_FREE = 0;
};

extern VerliftVars vl;

// main_flow.cpp: the main flow and what its phases share
int verlift_main();
void VERLIFT_MAIN();
void MODULE_TABLE_CREATE();
void MODULE_NAMES_READ();
void MEMORY_CHECK();
void NOVELL_QUESTION();
void INTRODUCTION();
void RUN_BEFORE();
void VERIFY_SAVE();
void VERIFY_ON();
void VERIFY_RESTORE();
void VERLIFT_ERROR_EXIT();
// The bytes of memory still free for the program's data.
double FREE_MEMORY();
// DOS's select disk: the drive of a letter ("C" or "C:\...") becomes the current drive.
void DRIVE_SELECT(const std::string& drive);
// Whether a file or directory of that name is there (PATH.EXISTS answers 0).
bool exists(std::string name);

// locate.cpp: where the program and data directories are, the rights to them, the confirmation
void LOCATE_DIRS();
void LOCAL_PROGRAM_SEARCH();
void LOCAL_DATA_SEARCH();
void NET_PROGRAM_SEARCH();
void NET_DATA_SEARCH();
void RIGHTS_CHECK();
void CONFIRM_DIRS();

// verify.cpp: the conversion proper and the checks before it
void CONVERSION_PROPER();
void BACKUP_CHECK(const std::string& d);
void DATA_SPACE_CHECK(const std::string& d);
void PGM_SPACE_CHECK();
void DIR_LIST_WRITE();
// The size a file of length bytes takes on a drive with allocation units of CLUSTER bytes.
double CLUSTER_ROUNDING(double length);

// batches.cpp: the batch files of a data directory, its conversion and its re-indexing
std::vector<std::string> UNARC_LINES(const std::string& d);
std::vector<std::string> FINCONV_LINES();
std::vector<std::string> CONVERT3_LINES();
void UNARC_WRITE(const std::string& d);
void FINCONV_WRITE(const std::string& d);
void CONVERT3_WRITE(const std::string& d);
void DIR_CONVERT(const std::string& d);
void DIR_REINDEX(const std::string& d);

// floppy.cpp: the floppy drive and the conversion tools
void FLOPPY_CHOOSE();
void FLOPPY_MEASURE();
void TOOLS_LOAD();
void BAD_DISK(const std::string& missing);

// programs.cpp: the restart, the load-progress record, the old programs, the program phase
void RESTART_ASK();
void PROGRESS_WRITE();
void PROGRESS_MARK();
void OLD_PROGRAMS_REMOVE();
void PROGRAM_PHASE();

// prepare.cpp: the data sets' attributes for the new release, and the control files' on a server
void DATA_PREPARE();

// batch_install.cpp: the start batch file ORVAN.BAT, and its copy where the operators find it
void BATCH_INSTALL();

// screen.cpp: VERLIFT's ways of showing and asking
// Text at row, column in the current colours, the cursor after it; never wraps or scrolls (the
// text is cut at column 80).
void show_at(int row, int column, const std::string& text);
// Text centred in the working box: from column INT(40 - length / 2) + 2 (1 at least).
void show_centred(int row, const std::string& text);
// count blanks from row, column on.
void blank_at(int row, int column, int count);
// The cursor in the program's shape (CURSOR.START, CURSOR.STOP).
void cursor_on();
// Flush the keyboard, then wait for any key.
void press_a_key_wait();
// Waits for Y, N or Escape, upper-casing each key and ignoring every other; gives the key.
std::string YES_NO_KEY();
// The answer to a Y/N question just shown: its tone, the key waited for with the cursor showing,
// then echoed; Escape ends the program with the cursor at end_row, end_column.
std::string answer_yes_no(int tone, int end_row, int end_column);
// One line typed after the prompt already shown, with the cursor showing.
std::string LINE_READ();
// The decimal text of a count of bytes, without a leading blank.
std::string number_text(double value);

}  // namespace orvan
