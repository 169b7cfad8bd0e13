// The start-up every program runs before its own work: the hand-over record or the default block,
// the working values copied from the block, the colour scheme, the RB4 check, and the constants
// of the library.
#pragma once
#include <cstdint>
#include <string>

#include "common/parmblock.h"

namespace orvan {

constexpr int16_t TRUE = -1;
constexpr int16_t FALSE = 0;

// The operation codes of the data-file access.
constexpr int16_t OP_OPEN = 0, OP_CLOSE = 1, OP_APPEND = 2, OP_UPDATE = 3, OP_DELETE = 4, OP_READKEY = 5,
                  OP_NEXT = 6, OP_PREV = 7, OP_FIRST = 12, OP_LAST = 13, OP_CREATE = 14, OP_LOGNAME = 19,
                  OP_ATTACH = 28;

constexpr int DEFAULT_RB4_INTERRUPT = 124;

// How the default block chooses the RB4 interrupt from the command line: every program's way, or
// PRIMER's (first word only, not upper-cased, below 256).
enum class InterruptRule { standard, primer };

// The library's program-wide variables: the working values of the start-up, the error trap's
// flags, the key and text variables of the screen routines, and the result codes and file that
// the error report shows.
struct Library {
    int16_t MU = 0;
    std::string OP_ID;
    std::string MOD_FLAGS;
    int16_t HEADER_FG = 7, HEADER_BG = 0, BOX_FG = 7, BOX_BG = 0, BORDER = 0, SCREEN_FG = 7, SCREEN_BG = 0,
            SECOND_FG = 0, SECOND_BG = 7, MESSAGE_FG = 0, MESSAGE_BG = 7, ALERT_FG = 7, ALERT_BG = 0;
    int16_t FLAG106 = 0;
    int16_t RB4_WORD = 0;
    int16_t CURSOR_START = 6, CURSOR_STOP = 7;
    std::string BLANK_LINE = std::string(79, ' ');
    std::string ESC = "\x1B";
    int16_t ESC_CODE = 27;
    int16_t RB4_MISSING = 0;     // 9 when the default block found no RB4
    int RB4_INTERRUPT = DEFAULT_RB4_INTERRUPT;
    InterruptRule RULE = InterruptRule::standard;
    RecordState RECORD = RecordState::none;
    std::string RECORD_BYTES;    // the hand-over record as it came, for diagnostics

    // the error trap
    bool BLOCK_BUILT = false, FIRST_START_PENDING = false;
    int16_t ERR = 0;             // the run-time error being handled

    // the screen routines' key variable and text variable
    std::string KEY, TEXT;

    // the device error code that the run time's own critical-error handler recorded last: a
    // device error of a DOS call that no file service captures for itself
    int16_t DEVICE_ERROR = 0;

    // what the error report shows besides the error
    int16_t RC = 0, IORC = 0, FILE_OP = 0;
    std::string FILE_NAME;
};

extern Library lib;

// The start-up (the error trap is the program's main around it, see errortrap.h): the record or
// the default block, the working values, the cursor, the constants, the function keys, the work
// array.
// Takes the hand-over record first: a program started from the command line, or with a damaged
// record, has an empty SEL$ and builds the default block.
void STARTUP(InterruptRule rule = InterruptRule::standard);

// The run time's own critical-error handler (int 24h), in force from the start-up to the end of
// the program: it records the device error in lib.DEVICE_ERROR and fails the DOS call, so that
// DOS's own prompt never appears. The file services install handlers of their own over it for the
// length of their calls.
void INSTALL_CRITICAL_HANDLER();

// Builds the default block into shared.MU_PARM with the scheme of the display and the RB4 check.
void BUILD_DEFAULT_BLOCK();

// The RB4 interrupt number a command line chooses (124 when it chooses none).
int choose_rb4_interrupt(const std::string& command_line, InterruptRule rule);

// True when the equipment byte says the display is monochrome (bits 30h both set).
bool DISPLAY_IS_MONO();

// The colour scheme of a display: the thirteen colour bytes of positions 62-74 and the cursor.
struct ColourScheme {
    int bytes[13];
    int cursor_start, cursor_stop;
};
const ColourScheme& colour_scheme(bool mono);

// Number text: the decimal text without the leading blank of the standard conversion.
std::string NUMBER_TEXT(long value);
// Blank test: empty or only spaces.
bool BLANK_TEST(const std::string& text);

// The work array, 12001 words in the data segment; elements 10001-12000 are the screen save area.
int16_t WORK(int index);
void SET_WORK(int index, int16_t value);
constexpr int SAVE_AREA_ELEMENT = 10001;
uint16_t save_area_offset();

}  // namespace orvan
