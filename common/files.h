// The file statements of the run time: files by number (1-255) opened for random access with
// records, for sequential input, output or append; and the directory statements. Every failure
// raises the run-time error of its kind (53 file not found, 76 path not found, 61 disk full, 70
// permission denied, 71 disk not ready, 57 device I/O error, 72 disk-media error, 67 too many
// files, 75 path/file access error, 64 bad file name, 62 input past end, and 52, 54, 55, 58, 63
// for a bad file number, a bad file mode, a file already open, a file that exists, a bad record
// number). Each statement makes its DOS calls under one critical-error capture of its own.
#pragma once
#include <cstdint>
#include <string>

namespace orvan {

enum class FileMode { input, output, append, random };

constexpr int MAX_FILE_NUMBER = 255;
// The longest record of a random file.
constexpr int MAX_RECORD_LENGTH = 12288;

// OPEN name FOR mode AS #number LEN = record_length. Random: opened for reading and writing, or
// for reading only when the file is read-only; a missing file is created empty. Input: the file
// must exist. Output: created or emptied. Append: created when missing, written at its end (before
// a closing Ctrl-Z).
void OPEN(FileMode mode, int number, const std::string& name, int record_length = 128);
// CLOSE #number (a number that is not open is no error); CLOSE of every file.
void CLOSE(int number);
void CLOSE_ALL();
// FREEFILE: the lowest file number that is not open, 0 when all are.
int FREEFILE();
bool file_is_open(int number);

// The record buffer of a random file (FIELD #number, record_length AS ...): GET fills it, PUT
// writes it. Its length is always the record length.
std::string& FIELD(int number);
// GET and PUT #number, record (from 1; 0 means the record after the last one used). A record
// beyond the end of the file reads as zero bytes.
void GET(int number, int32_t record = 0);
void PUT(int number, int32_t record = 0);

// LOF: the length of the file in bytes.
int32_t LOF(int number);
// EOF: input: no more characters (or a Ctrl-Z next); random: the last GET was beyond the end.
bool FILE_EOF(int number);
// LINE INPUT #number: the characters up to the next CR LF (or LF), which is skipped.
std::string LINE_INPUT_FILE(int number);
// PRINT #number, text (with CR LF unless newline is false).
void PRINT_FILE(int number, const std::string& text, bool newline = true);

// KILL (wildcards allowed), NAME from AS to, CHDIR, MKDIR, RMDIR.
void KILL(const std::string& pattern);
void NAME(const std::string& from, const std::string& to);
void CHDIR(const std::string& path);
void MKDIR(const std::string& path);
void RMDIR(const std::string& path);

// True when name is no name DOS could take (empty, a control character or one of "<>|+=;,[]/,
// or a wildcard where none is allowed).
bool bad_file_name(const std::string& name, bool wildcards = false);

}  // namespace orvan
