// Reading a command line as COMMAND does: its redirections and pipes, its command word, its words.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace command {

// DOS keeps 127 characters of a line (its buffer holds 128 with the CR).
constexpr size_t LONGEST_LINE = 127;

// Blank, tab, comma, semicolon and equals sign separate the words of a line.
bool is_delimiter(char c);
// The text without the delimiters it starts with.
std::string skip_delimiters(const std::string& text);

// One command of a pipeline with its redirections taken out.
struct Stage {
    std::string text;     // the command without its redirections, blanks left as they were
    std::string input;    // file of "<", "" for none
    std::string output;   // file of ">" or ">>", "" for none
    bool append = false;  // ">>"
};
struct Pipeline {
    std::vector<Stage> stages;  // more than one when the line has "|"
    bool syntax_error = false;  // a redirection without a name, or an empty stage of a pipe
};
Pipeline split_pipeline(const std::string& line);

// The first word of a command (after its leading delimiters) and the text after it.
struct CommandWord {
    std::string word;  // "ECHO", "C:\KIT\PCTEST", "A:", "CD\KIT"
    std::string rest;  // what follows the word, from the character that ended it
};
CommandWord split_command(const std::string& line);

// When word names an internal command (name alone, or followed by "." or "\" as in "CD.." and
// "ECHO."), the command's name in upper case and in arguments the text that follows the name.
bool internal_name(const CommandWord& cw, const std::vector<std::string>& names, std::string& name,
                   std::string& arguments);

// The words of a text, split at delimiters.
std::vector<std::string> words(const std::string& text);
// The first word of text; rest gets what follows it.
std::string first_word(const std::string& text, std::string* rest = nullptr);

// Switches ("/W", "/p") taken out of a list of words, upper-cased, with the other words left.
struct Switches {
    std::vector<std::string> words;
    std::vector<char> letters;
    bool has(char c) const;
};
Switches take_switches(const std::vector<std::string>& words);

}  // namespace command
