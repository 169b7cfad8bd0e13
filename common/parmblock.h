// The parameter block MU.PARM$ and the hand-over record a chained program receives: the block and
// every shared variable, including ones this kit does not know, which pass through untouched.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orvan {

constexpr int BLOCK_LENGTH = 384;

// Positions of the block (counted from 1).
namespace pos {
constexpr int MU = 1;
constexpr int OP_ID = 2;           // 3 characters
constexpr int MOD_FLAGS = 5;       // 35 bytes
constexpr int HEADER_FG = 62;      // the thirteen colour bytes 62-74
constexpr int HEADER_BG = 63;
constexpr int BOX_FG = 64;
constexpr int BOX_BG = 65;
constexpr int BORDER = 66;
constexpr int SCREEN_FG = 67;
constexpr int SCREEN_BG = 68;
constexpr int SECOND_FG = 69;
constexpr int SECOND_BG = 70;
constexpr int MESSAGE_FG = 71;
constexpr int MESSAGE_BG = 72;
constexpr int ALERT_FG = 73;
constexpr int ALERT_BG = 74;
constexpr int TEXT76 = 76;         // 30 characters
constexpr int FLAG106 = 106;
constexpr int FORM = 108;          // form of pair n at 108 + 2(n-1), device at 109 + 2(n-1)
constexpr int DVC = 109;
constexpr int INST8 = 161;         // installation flags 8, 9, 10 at 161, 163, 165
constexpr int FIXED_BYTES = 174;   // 31, 46, 38, 117
constexpr int SPEED = 181;
constexpr int RB4_WORD = 183;      // word, low byte first
constexpr int PRINTER_NAME = 185;  // 15 characters
constexpr int FORM_TYPE = 300;
constexpr int PROGRAM_TYPE = 301;
constexpr int PRINTER_SLOT1 = 302; // five slots of 15 at 302, 317, 332, 347, 362
}  // namespace pos

// Field access, in place: no write changes the length of the block.
int block_byte(const std::string& block, int position);
void set_block_byte(std::string& block, int position, int value);
int16_t block_word(const std::string& block, int position);
void set_block_word(std::string& block, int position, int16_t value);
std::string block_text(const std::string& block, int position, int length);
// Writes text from position on; characters beyond the end of the block are dropped.
void set_block_text(std::string& block, int position, const std::string& text);

// A shared variable of the record that this kit does not know.
struct OtherVariable {
    bool number = false;
    std::string name;
    std::string text;     // a string's bytes
    int16_t value = 0;    // an integer
};

// The shared variables: what survives a chain beside the block (the package's names, "$" dropped).
struct SharedVars {
    std::string MU_PARM;
    std::string SEL, PROG_TITLE, PROG_NAME, NXT, RET_PROG;
    // the message texts of the error report
    std::string PRINTER_MSG, NOT_READY_MSG, PROTECTED_MSG, DISK_FULL_MSG, DIR_FULL_MSG, IO_ERROR_MSG,
        MEDIA_MSG, MISSING_MSG, DUPLICATE_MSG, INDEX_MSG;
    std::string DATADRV;
    int16_t PBINST = 0, MBINST = 0, INST3 = 0, INST4 = 0, INST5 = 0, INST6 = 0, INST7 = 0;
    int16_t RB4_SEG = 0, RB4_OFF = 0;
    int16_t CURSOR_START = 0, CURSOR_STOP = 0;
    int16_t SECOND_FG = 0, SECOND_BG = 0;  // the second highlight copies
    std::string REIDX_FILE;
    std::string FF_CODE, CON_CODE, COFF_CODE;
    std::string PROG_COM_VAR;
    // the colour copies of bytes 64, 65, 67, 68, 69, 70
    int16_t BOX_FG = 0, BOX_BG = 0, SCREEN_FG = 0, SCREEN_BG = 0, HILITE_FG = 0, HILITE_BG = 0;
    std::vector<OtherVariable> OTHERS;
};

// The program's shared variables: empty and zero until the start-up takes a record.
extern SharedVars shared;

// The known shared variables by their names in the record ("SEL$", "PBINST", ...), in record
// order; exactly one of text and number is set.
struct SharedVarRef {
    const char* name;
    std::string SharedVars::*text;
    int16_t SharedVars::*number;
};
const std::vector<SharedVarRef>& shared_variable_table();

// The hand-over record's bytes: a header line, then one entry per variable (kind 'S' or 'I', name
// length, name, value length as a word, value), the block first as "MU.PARM$", and a closing
// entry 'E' with the count of entries and a checksum of everything before it.
std::string encode_record(const SharedVars& vars);

// What became of a record at start-up.
enum class RecordState { none, taken, damaged };

// Reads a record. A record that is truncated, has bytes after its end, fails its checksum or whose
// block is not exactly 384 characters is rejected as a whole: out is left untouched and false is
// returned, so a program never works on half a record or on a block of another length.
bool decode_record(const std::string& bytes, SharedVars& out);

}  // namespace orvan
