#include "common/startup.h"

#include <algorithm>
#include <optional>

#include "common/basic.h"
#include "common/console.h"
#include "common/errortrap.h"
#include "common/process.h"
#include "common/runerror.h"
#include "disklib/fileserv.h"
#include "pc/memory.h"
#include "pc/program.h"

namespace orvan {

Library lib;

namespace {

constexpr int WORK_ELEMENTS = 12001;

int16_t signed_word(uint32_t linear) { return int16_t(pc::memory().read16(linear)); }

bool only_digits(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

// The value of a word of digits, capped where it no longer matters.
long digits_value(const std::string& word) {
    long v = 0;
    for (char c : word) v = std::min(v * 10 + (c - '0'), 100000L);
    return v;
}

std::string first_word(const std::string& command_line) {
    std::string t = TRIM(command_line);
    return t.substr(0, t.find(' '));
}

void store_message_texts() {
    shared.PRINTER_MSG = "Printer not ready.  Press <ENTER> to continue, <Esc> for the menu.";
    shared.NOT_READY_MSG = "Disk drive not ready.   Press ESC for the menu.";
    shared.PROTECTED_MSG = "Disk Write Protected.  Press ESC for the menu.";
    shared.DISK_FULL_MSG = "Disk Full.  Press ESC for the menu.";
    shared.DIR_FULL_MSG = "Full Disk Directory.  Press ESC for the menu.";
    shared.IO_ERROR_MSG = "Disk Input/Output Error.  Press ESC for the menu.";
    shared.MEDIA_MSG = "Disk media error.  Press ESC for the menu.";
    shared.MISSING_MSG = "Program or File missing.  Check installation instructions.  Press ESC for menu.";
    shared.DUPLICATE_MSG = "Record already on file.  Duplicates not allowed.";
    shared.INDEX_MSG = "Error in file index.  Select RECREATE FILE INDEXES.  Press Esc for the menu.";
}

void take_hand_over_record() {
    std::optional<std::string> record = pc::take_chain_record();
    if (!record) return;
    lib.RECORD_BYTES = *record;
    SharedVars received;
    if (decode_record(*record, received)) {
        shared = std::move(received);
        lib.RECORD = RecordState::taken;
    } else {
        lib.RECORD = RecordState::damaged;
    }
}

void copy_working_values() {
    const std::string& b = shared.MU_PARM;
    lib.MU = int16_t(block_byte(b, pos::MU));
    lib.OP_ID = block_text(b, pos::OP_ID, 3);
    lib.MOD_FLAGS = block_text(b, pos::MOD_FLAGS, 35);
}

// The handler: the device code (the low byte of DI) recorded, and the call failed.
void runtime_critical_error(pc::Regs& r) {
    lib.DEVICE_ERROR = int16_t(r.di & 0xFF);
    r.set_al(3);
}

}  // namespace

void INSTALL_CRITICAL_HANDLER() {
    pc::FarPtr handler = pc::host_address(runtime_critical_error);
    pc::Regs r;
    r.ax = 0x2524;
    r.ds = handler.seg;
    r.dx = handler.off;
    pc::intr(0x21, r);
}

const ColourScheme& colour_scheme(bool mono) {
    static const ColourScheme MONO{{15, 0, 15, 0, 0, 7, 0, 0, 15, 0, 15, 15, 0}, 11, 13};
    static const ColourScheme COLOUR{{14, 0, 14, 1, 8, 15, 0, 15, 1, 15, 4, 0, 4}, 1, 6};
    return mono ? MONO : COLOUR;
}

bool DISPLAY_IS_MONO() { return (pc::memory().read8(pc::bda::EQUIPMENT) & 0x30) == 0x30; }

int choose_rb4_interrupt(const std::string& command_line, InterruptRule rule) {
    int n = DEFAULT_RB4_INTERRUPT;
    if (rule == InterruptRule::primer) {
        std::string word = first_word(command_line);
        if (only_digits(word) && digits_value(word) < 256) n = int(digits_value(word));
        return n;
    }
    std::string line = UCASE(command_line);
    int at = INSTR(line, "/INT=");
    if (at > 0) {
        double v = round_even(VAL(MID(line, at + 5, 3)));
        if (v >= 90 && v <= 254) n = int(v);
        return n;
    }
    std::string word = first_word(line);
    if (only_digits(word) && digits_value(word) <= 256) n = int(digits_value(word));
    return n;
}

void BUILD_DEFAULT_BLOCK() {
    std::string& b = shared.MU_PARM;
    // spaces, zeros from position 60 to 285, and the fixed bytes and blanks of the block
    b.assign(BLOCK_LENGTH, ' ');
    set_block_text(b, 60, std::string(285 - 60 + 1, '\0'));
    set_block_byte(b, pos::MU, 0);
    set_block_text(b, pos::TEXT76, std::string(30, ' '));
    set_block_byte(b, pos::FLAG106, 1);
    for (int pair = 0; pair < 5; ++pair) set_block_text(b, pos::DVC + 2 * pair, " ");
    set_block_text(b, pos::PRINTER_NAME, std::string(15, ' '));
    set_block_byte(b, 58, 0);
    store_message_texts();
    // the colour scheme of the display, the cursor shape and the shared colour copies
    const ColourScheme& scheme = colour_scheme(DISPLAY_IS_MONO());
    auto colour = [&](int position) { return int16_t(scheme.bytes[position - pos::HEADER_FG]); };
    shared.CURSOR_START = int16_t(scheme.cursor_start);
    shared.CURSOR_STOP = int16_t(scheme.cursor_stop);
    shared.SECOND_FG = colour(pos::SECOND_FG);
    shared.SECOND_BG = colour(pos::SECOND_BG);
    shared.BOX_FG = colour(pos::BOX_FG);
    shared.BOX_BG = colour(pos::BOX_BG);
    shared.SCREEN_FG = colour(pos::SCREEN_FG);
    shared.SCREEN_BG = colour(pos::SCREEN_BG);
    shared.HILITE_FG = colour(pos::SECOND_FG);
    shared.HILITE_BG = colour(pos::SECOND_BG);
    // the thirteen colour bytes
    for (int p = pos::HEADER_FG; p <= pos::ALERT_BG; ++p) set_block_byte(b, p, colour(p));
    // single user, operator 999, every module flag set, and the four fixed codes
    set_block_byte(b, pos::MU, 0);
    set_block_text(b, pos::OP_ID, "999");
    set_block_text(b, pos::MOD_FLAGS, std::string(35, '\x01'));
    set_block_text(b, pos::FIXED_BYTES, std::string{char(31), char(46), char(38), char(117)});
    copy_working_values();
    // RB4: the vector of the interrupt the command line chooses and the word after it; missing
    // when the segment or the word is 0
    int n = choose_rb4_interrupt(COMMAND_LINE(), lib.RULE);
    lib.RB4_INTERRUPT = n;
    shared.RB4_OFF = signed_word(uint32_t(4 * n));
    shared.RB4_SEG = signed_word(uint32_t(4 * n + 2));
    int16_t word = signed_word(uint32_t(4 * n + 4));
    if (shared.RB4_SEG == 0 || word == 0) lib.RB4_MISSING = 9;
    set_block_word(b, pos::RB4_WORD, word);
}

void STARTUP(InterruptRule rule) {
    lib.RULE = rule;
    take_hand_over_record();
    // the error trap is in force already: the program's main runs the start-up under run_trapped;
    // beside it, the run time's handler of device errors
    INSTALL_CRITICAL_HANDLER();
    hide_cursor();
    // the first start goes through the error trap, which builds the default block and resumes
    // right here
    if (shared.SEL.empty()) {
        try {
            raise_error(err::FIRST_START);
        } catch (const RunError& e) {
            ERROR_TRAP(e);
        }
    }
    // the working values of the block: the multi-user flag, operator id, module flags, colours,
    // position 106 and the RB4 word
    const std::string& b = shared.MU_PARM;
    copy_working_values();
    int16_t* colours[] = {&lib.HEADER_FG, &lib.HEADER_BG, &lib.BOX_FG,     &lib.BOX_BG,     &lib.BORDER,
                          &lib.SCREEN_FG, &lib.SCREEN_BG, &lib.SECOND_FG,  &lib.SECOND_BG,  &lib.MESSAGE_FG,
                          &lib.MESSAGE_BG, &lib.ALERT_FG, &lib.ALERT_BG};
    for (int i = 0; i < 13; ++i) *colours[i] = int16_t(block_byte(b, pos::HEADER_FG + i));
    lib.FLAG106 = int16_t(block_byte(b, pos::FLAG106));
    lib.RB4_WORD = block_word(b, pos::RB4_WORD);
    // the cursor shape line input shows
    lib.CURSOR_START = shared.CURSOR_START;
    lib.CURSOR_STOP = shared.CURSOR_STOP;
    cursor_shape(lib.CURSOR_START, lib.CURSOR_STOP);
    // the constants of the library
    lib.BLANK_LINE = std::string(79, ' ');
    lib.ESC = "\x1B";
    lib.ESC_CODE = 27;
    // function keys type nothing into line input
    for (int n = 1; n <= 10; ++n) KEY(n, "");
    // the work array, all zeros
    for (int i = 0; i < WORK_ELEMENTS; ++i) SET_WORK(i, 0);
}

std::string NUMBER_TEXT(long value) { return std::to_string(value); }

bool BLANK_TEST(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

int16_t WORK(int index) {
    if (index < 0 || index >= WORK_ELEMENTS) raise_error(err::SUBSCRIPT_OUT_OF_RANGE);
    return int16_t(pc::memory().read16(pc::DATA_SEGMENT, uint16_t(dataseg::WORK_ARRAY + 2 * index)));
}

void SET_WORK(int index, int16_t value) {
    if (index < 0 || index >= WORK_ELEMENTS) raise_error(err::SUBSCRIPT_OUT_OF_RANGE);
    pc::memory().write16(pc::DATA_SEGMENT, uint16_t(dataseg::WORK_ARRAY + 2 * index), uint16_t(value));
}

uint16_t save_area_offset() { return uint16_t(dataseg::WORK_ARRAY + 2 * SAVE_AREA_ELEMENT); }

}  // namespace orvan
