/*
 * Takes a typed line apart by plain string scanning and keeps no state between calls. A line is
 * first cut at its bars and each stage freed of its redirections; a stage's text can then be split
 * into command word and rest, and the word looked up among internal names. The remaining functions
 * break argument text into words and switches. Errors come back as a flag or a false result, and
 * nothing is printed here.
 */
#include "outside/command/line.h"

#include <algorithm>

#include "pc/text.h"

namespace command {

bool is_delimiter(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

std::string skip_delimiters(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && is_delimiter(text[i])) ++i;
    return text.substr(i);
}

static bool ends_redirect_name(char c) { return c == ' ' || c == '\t' || c == '<' || c == '>' || c == '|'; }

// Takes "<", ">" and ">>" with their names out of one stage of a pipeline.
static bool split_stage(const std::string& text, Stage& out) {
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '<' && c != '>') {
            out.text += c;
            ++i;
            continue;
        }
        // Only '>' can double: in "<<X" the second '<' ends an empty name, which makes the stage
        // an error.
        bool append = c == '>' && i + 1 < text.size() && text[i + 1] == '>';
        i += append ? 2 : 1;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        // The name also ends at the next redirection, so "SORT<IN>OUT" needs no blanks: text
        // "SORT", input "IN", output "OUT".
        size_t start = i;
        while (i < text.size() && !ends_redirect_name(text[i])) ++i;
        std::string name = text.substr(start, i - start);
        if (name.empty()) return false;
        if (c == '<') {
            out.input = name;
        } else {
            // A later redirection replaces an earlier one, append included: "A >>X >Y" leaves
            // output "Y" and append false.
            out.output = name;
            out.append = append;
        }
    }
    return true;
}

Pipeline split_pipeline(const std::string& line) {
    Pipeline p;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        std::string part = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        Stage stage;
        if (!split_stage(part, stage)) p.syntax_error = true;
        // A stage is stored even after an error or for an empty line, so the result holds at least
        // one.
        p.stages.push_back(stage);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // One blank stage alone is no error, but "DIR|" yields two stages, the second empty, and is.
    if (p.stages.size() > 1)
        for (const Stage& s : p.stages)
            if (skip_delimiters(s.text).empty()) p.syntax_error = true;
    return p;
}

static bool ends_command_word(char c) { return is_delimiter(c) || c == '/' || c == '+'; }

CommandWord split_command(const std::string& line) {
    std::string text = skip_delimiters(line);
    size_t i = 0;
    while (i < text.size() && !ends_command_word(text[i])) ++i;
    // The ending character stays in rest: "DIR/W" gives "DIR" and "/W".
    return {text.substr(0, i), text.substr(i)};
}

bool internal_name(const CommandWord& cw, const std::vector<std::string>& names, std::string& name,
                   std::string& arguments) {
    size_t n = 0;
    while (n < cw.word.size() && cw.word[n] != '.' && cw.word[n] != '\\' && cw.word[n] != ':') ++n;
    // The scan stops at whichever mark comes first, so "CD\A:" ends at the backslash and is not
    // taken for a drive.
    if (n < cw.word.size() && cw.word[n] == ':') return false;  // a drive: a program or a drive change
    std::string candidate = pc::upper(cw.word.substr(0, n));
    // The comparison is exact, so names must hold upper-case entries. On false, name and arguments
    // stay untouched.
    if (std::find(names.begin(), names.end(), candidate) == names.end()) return false;
    name = candidate;
    arguments = cw.word.substr(n) + cw.rest;
    return true;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_delimiter(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !is_delimiter(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

std::string first_word(const std::string& text, std::string* rest) {
    size_t i = 0;
    while (i < text.size() && is_delimiter(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_delimiter(text[i])) ++i;
    // Copied out before rest is written, since that write may change text.
    std::string word = text.substr(start, i - start);
    if (rest) *rest = text.substr(i);  // rest may be the text itself
    return word;
}

// The letters are stored in upper case, so c must be upper case too.
bool Switches::has(char c) const { return std::find(letters.begin(), letters.end(), c) != letters.end(); }

Switches take_switches(const std::vector<std::string>& list) {
    Switches s;
    for (const std::string& w : list) {
        // "NAME/W/P": the name before the first slash, every letter after a slash a switch
        size_t slash = w.find('/');
        // Without a slash the position is npos, which is also above 0, and the whole word is kept;
        // "/W" leaves no word.
        if (slash > 0) s.words.push_back(w.substr(0, slash));
        while (slash != std::string::npos) {
            // Only the character right after a slash counts: "/WIDE" gives 'W', and a slash at the
            // end gives nothing.
            if (slash + 1 < w.size()) s.letters.push_back(pc::upper(w.substr(slash + 1, 1))[0]);
            slash = w.find('/', slash + 1);
        }
    }
    return s;
}

}  // namespace command
