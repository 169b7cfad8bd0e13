// The package's run-time extension routines, called by name; every argument by reference, so a
// routine may hand back values in any of them.
#pragma once
#include <cstdint>
#include <string>

namespace orvan {

// Shows text on row (from 1), from column 1, in the current colours; cut at column 80.
void LINE_SHOW(int row, const std::string& text);
// The standard header on the freshly cleared screen: rows 1-3 in the header colours with the
// package's name, the program's title, the operator id and the date; the border colour.
void SCREEN_HEADER(int foreground, int background, int border, const std::string& operator_id);
// A framed box of width x height cells at top, left (from 1), blank inside, in the colours; single
// or double lines.
void BOX_DRAW(int foreground, int background, int top, int left, int width, int height, bool double_lines = true);
// Reports the current run-time error (lib.ERR): saves the screen into the save area, shows which
// of the message texts fits the error with the error number, RC, IORC, FILE.OP, FILE.NAME$ and the
// operator id, waits for the key the text asks for, and puts the screen back.
void ERR_REPORT(int16_t& RC, int16_t& IORC, std::string& operator_id, int16_t& FILE_OP, std::string& FILE_NAME,
                int16_t& save_segment, int16_t& save_offset);
// Waits for one key: one character, or a zero byte and the extended code.
void KEY_GET(std::string& key);

// The message text that fits a run-time error (a shared message variable), or null when none does.
const std::string* report_text(int16_t error_number);
// The run time's own name of an error ("File not found"), "" for numbers it has none for.
std::string error_description(int16_t error_number);

// Network record routines of the data-file access. Status 0 means done.
void NET_OPENED(std::string& full_name, int16_t& status);
void FILE_FREENUM(int16_t& file_number, int16_t& status);
void NET_LOCK(int16_t& lock_flag, int16_t& multi_user, int16_t& lock_word, std::string& record_name,
              std::string& file_name, int16_t& status);
void NET_RECNAME(std::string& file_name, std::string& record_name);
void NET_UNLOCK(int16_t& multi_user, int16_t& lock_word, std::string& file_name, std::string& record_name,
                int16_t& second_word);
// Prepares a data file's name for use: the name as DOS will see it (upper case, without trailing
// blanks or zero bytes).
void FILE_PREPARE(std::string& file_name, std::string& result, std::string& operator_id);

}  // namespace orvan
