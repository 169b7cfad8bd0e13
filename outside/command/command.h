// COMMAND, the PC's command interpreter: its program-wide state and its routines, one group of
// commands a file (files, directories, environment, clock, screen, batch files, programs).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "outside/dos.h"

namespace command {

// A batch file being run. DOS opens the file again for every line, so a batch file that is
// changed or deleted while it runs is seen as it is then.
struct BatchFile {
    std::string path;                 // as it was found, e.g. "C:\ORVAN\DATA0\UNARC.BAT"
    std::vector<std::string> params;  // %0 (the name as typed), %1 ...; SHIFT drops the first
    uint32_t offset = 0;              // where the next line starts
};

struct Shell {
    bool echo_on = true;
    uint8_t errorlevel = 0;            // of the last program run
    std::vector<BatchFile> batches;    // the running batch file last; CALL stacks them
    bool leaving = false;              // EXIT was given
    bool permanent = false;            // /P: EXIT does not end this COMMAND
    bool screen_cleared = false;       // CLS: the next prompt goes on the top row, no blank line first
};
// The blank line DOS leaves before a prompt, unless the screen was just cleared.
void blank_line_before_prompt();
extern Shell shell;

// shell.cpp: the program, a line, one command.
int command_main();
void run_line(const std::string& line);       // redirections and pipes, then the command
void run_command(const std::string& text);    // one command whose redirections are in force
void say(const std::string& text);            // to standard output
void say_line(const std::string& text);       // the same, ended by CR LF
void complain(const std::string& text);       // to standard error, ended by CR LF

// redirect.cpp: ">", ">>", "<" of one command.
struct Redirected {
    int saved_input = -1, saved_output = -1;  // the handles 0 and 1 had before
};
// Opens the files of the stage and puts them on handles 0 and 1; false (with DOS's message)
// when one cannot be opened, and nothing is redirected then.
bool redirect(const std::string& input, const std::string& output, bool append, Redirected& saved);
void restore(Redirected& saved);

// programs.cpp: finding and running a program or batch file.
// The program a command word names: the current directory (or the drive and path in the word),
// then each PATH entry; .COM before .EXE before .BAT. False when there is none.
bool find_program(const std::string& word, std::string& found);
// Runs it with the rest of the line as its tail; a batch file replaces the running one unless
// nested (CALL).
void run_program(const std::string& word, const std::string& rest, bool nested = false);

// batch.cpp
void start_batch(const std::string& path, const std::string& typed_name, const std::string& rest, bool nested);
// Runs the lines of the batch files until none is left (or EXIT).
void run_batches();
// %0-%9, %% and %NAME% of a batch line; env gives a variable's value.
std::string substitute(const std::string& line, const std::vector<std::string>& params,
                       std::string (*env)(const std::string&));
void goto_command(const std::string& arguments);
void if_command(const std::string& arguments);
void shift_command(const std::string& arguments);
void call_command(const std::string& arguments);
void for_command(const std::string& arguments);

// files.cpp
// COPY's arguments: sources (joined by "+"), a target, and the /A /B switch of each name (a
// switch holds for its name and the names after it; before any name, for all of them).
struct CopyRequest {
    struct Item {
        std::string name;
        char mode = 0;  // 'A' text up to Ctrl-Z, 'B' binary, 0 the default of the copy
    };
    std::vector<Item> sources;
    bool joined = false;  // "+" between sources
    Item target;          // name empty: the current directory
    bool too_many = false;
};
CopyRequest parse_copy(const std::string& arguments);
// The names of the files (not directories) a pattern matches, all found before any of them is
// changed, so that renaming or deleting cannot disturb the search.
std::vector<std::string> matching_files(const std::string& pattern);
// "        1 File(s) copied"
std::string copied_message(int count);
void del_command(const std::string& arguments);
void ren_command(const std::string& arguments);
void copy_command(const std::string& arguments);
void type_command(const std::string& arguments);

// directories.cpp
// One line of DIR: "GLMASTER DAT     1234   3-01-90   8:00a".
std::string dir_line(const dos::Found& f);
// "        4 File(s)  31234048 bytes free"
std::string dir_footer(int count, uint32_t free_bytes);
void dir_command(const std::string& arguments);
void cd_command(const std::string& arguments);
void md_command(const std::string& arguments);
void rd_command(const std::string& arguments);
void change_drive(int drive);
// " Volume in drive C is HARDDISK" or " Volume in drive C has no label".
std::string volume_line(int drive);
// The full name of a path ("C:\ORVAN\DATA0\X.DAT"), for comparing two names of one file.
std::string full_path(const std::string& path);
bool is_directory(const std::string& path);
// "C:\ORVAN" for drive 2 with current directory ORVAN; false when the drive gives no answer.
bool drive_and_directory(int drive, std::string& out);

// environment.cpp
std::string env_get(const std::string& name);
// Sets or (with an empty value) removes a variable; false when the block has no room.
bool env_set(const std::string& name, const std::string& value);
std::vector<std::string> env_entries();
void set_command(const std::string& arguments);
void path_command(const std::string& arguments);
void prompt_command(const std::string& arguments);

// prompt.cpp
struct PromptFacts {
    std::string drive_and_directory;  // "C:\ORVAN"
    char drive = 'C';
    dos::Date date;
    dos::Time time;
};
std::string expand_prompt(const std::string& prompt_text, const PromptFacts& facts);
void show_prompt();

// clock.cpp
void date_command(const std::string& arguments);
void time_command(const std::string& arguments);

// screen.cpp
void echo_command(const std::string& arguments);
void cls_command(const std::string& arguments);
void ver_command(const std::string& arguments);
void vol_command(const std::string& arguments);
void rem_command(const std::string& arguments);
void pause_command(const std::string& arguments);
void exit_command(const std::string& arguments);
void pause_for_key();  // "Strike a key when ready . . . " and a key

// The messages of DOS 3.3 that several commands give.
namespace msg {
constexpr const char* BAD_COMMAND = "Bad command or file name";
constexpr const char* FILE_NOT_FOUND = "File not found";
constexpr const char* DUPLICATE = "Duplicate file name or File not found";
constexpr const char* INVALID_DRIVE = "Invalid drive specification";
constexpr const char* SYNTAX = "Syntax error";
constexpr const char* INVALID_PARAMETERS = "Invalid number of parameters";
constexpr const char* ACCESS_DENIED = "Access denied";
constexpr const char* LINE_TOO_LONG = "Line too long";
constexpr const char* VERSION = "MS-DOS Version 3.30";  // VER, and $V of the prompt
}  // namespace msg

}  // namespace command
