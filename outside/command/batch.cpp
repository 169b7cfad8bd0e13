// Batch files: their lines one at a time, parameters, labels, and the commands that steer them
// (GOTO, IF, SHIFT, CALL, FOR).
#include <algorithm>

#include "outside/command/command.h"
#include "outside/command/line.h"
#include "outside/command/names.h"
#include "pc/program.h"
#include "pc/text.h"

namespace command {

enum class LineRead { ok, end, missing };

// What is kept of a batch line as read; its parameters may still make it short enough.
constexpr size_t LONGEST_READ = 1024;

// Reads the line of a batch file that starts at offset. DOS opens the file afresh for each line,
// so what is read is the file as it is now. A line ends at LF (a CR before it is dropped); the
// file ends at its end or at a Ctrl-Z.
static LineRead read_batch_line(const std::string& path, uint32_t offset, std::string& line, uint32_t& next) {
    uint16_t h = 0;
    if (dos::open(path, dos::FOR_READ, h)) return LineRead::missing;
    uint32_t pos = 0;
    dos::seek(h, 0, int32_t(offset), pos);
    line.clear();
    next = offset;
    bool ended = false, eof = false;
    std::string chunk;
    while (!ended && !eof) {
        uint16_t got = 0;
        if (dos::read(h, dos::TEXT_BUFFER, 512, got) || got == 0) {
            eof = true;
            break;
        }
        chunk.resize(got);
        pc::memory().read(pc::DATA_SEGMENT, dos::TEXT_BUFFER, chunk.data(), got);
        for (char c : chunk) {
            if (c == '\x1A') {
                eof = true;
                break;
            }
            ++next;
            if (c == '\n') {
                ended = true;
                break;
            }
            if (line.size() <= LONGEST_READ) line += c;  // enough to know the line is too long
        }
    }
    dos::close(h);
    if (!ended && line.empty()) return LineRead::end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineRead::ok;
}

static void end_batch() {
    shell.batches.pop_back();
    if (shell.batches.empty()) shell.echo_on = true;
}

void start_batch(const std::string& path, const std::string& typed_name, const std::string& rest, bool nested) {
    BatchFile b;
    b.path = path;
    b.params.push_back(typed_name);
    for (const std::string& w : words(rest)) b.params.push_back(w);
    if (nested || shell.batches.empty()) {
        shell.batches.push_back(b);
    } else {
        shell.batches.back() = b;  // a batch file named in a batch file takes its place
    }
}

std::string substitute(const std::string& line, const std::vector<std::string>& params,
                       std::string (*env)(const std::string&)) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next >= '0' && next <= '9') {
            size_t n = size_t(next - '0');
            if (n < params.size()) out += params[n];
            i += 2;
        } else if (next == '%') {
            out += '%';
            i += 2;
        } else {
            size_t close = line.find('%', i + 1);
            if (close == std::string::npos) {
                ++i;  // a lone % is dropped
            } else {
                out += env(pc::upper(line.substr(i + 1, close - i - 1)));
                i = close + 1;
            }
        }
    }
    return out;
}

static std::string env_value(const std::string& name) { return env_get(name); }

// DOS keeps 127 characters of a line once its parameters are put in; run_line refuses a longer
// one whole rather than run a cut command.
static void run_batch_line(const std::string& raw) {
    const std::vector<std::string>& params = shell.batches.back().params;
    if (raw.size() > LONGEST_READ) {
        say_line(msg::LINE_TOO_LONG);
        return;
    }
    std::string line = substitute(raw, params, env_value);
    std::string text = skip_delimiters(line);
    if (text.empty() || text[0] == ':') return;  // blank lines and labels are neither shown nor run
    bool quiet = text[0] == '@';
    if (quiet) line = text.substr(1);
    if (shell.echo_on && !quiet) {
        blank_line_before_prompt();
        show_prompt();
        say_line(line);
    }
    run_line(line);
}

void run_batches() {
    while (!shell.batches.empty() && !shell.leaving) {
        BatchFile& b = shell.batches.back();
        std::string line;
        uint32_t next = 0;
        LineRead r = read_batch_line(b.path, b.offset, line, next);
        if (r == LineRead::missing) say_line("Batch file missing");
        if (r != LineRead::ok) {
            end_batch();
            continue;
        }
        b.offset = next;
        run_batch_line(line);
    }
}

// DOS compares the first eight characters of a label.
static std::string label_key(const std::string& text) {
    std::string w = first_word(text);
    if (!w.empty() && w[0] == ':') w = w.substr(1);
    return pc::upper(w.substr(0, 8));
}

void goto_command(const std::string& arguments) {
    if (shell.batches.empty()) return;
    BatchFile& b = shell.batches.back();
    std::string wanted = label_key(arguments);
    uint32_t offset = 0, next = 0;
    std::string line;
    LineRead r;
    while ((r = read_batch_line(b.path, offset, line, next)) == LineRead::ok) {
        offset = next;
        std::string text = skip_delimiters(line);
        if (!wanted.empty() && !text.empty() && text[0] == ':' && label_key(text.substr(1)) == wanted) {
            b.offset = offset;
            return;
        }
    }
    say_line(r == LineRead::missing ? "Batch file missing" : "Label not found");
    end_batch();
}

// DOS finds a device in every directory there is, so "IF EXIST C:\ORVAN\NUL" tells whether the
// directory C:\ORVAN exists.
static bool any_file(const std::string& pattern) {
    dos::Found f;
    return dos::find_first(pattern, dos::FILES, f) == 0;
}

// IF [NOT] ERRORLEVEL n | EXIST file | s1==s2, then the command.
void if_command(const std::string& arguments) {
    std::string rest;
    std::string word = first_word(arguments, &rest);
    bool negate = pc::equal_nocase(word, "NOT");
    std::string condition = negate ? rest : arguments;
    word = first_word(condition, &rest);
    bool truth = false;
    if (pc::equal_nocase(word, "ERRORLEVEL")) {
        std::string n = first_word(rest, &rest);
        if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) {
            say_line(msg::SYNTAX);
            return;
        }
        unsigned level = 0;
        for (char c : n) level = std::min(1000u, level * 10 + unsigned(c - '0'));
        truth = shell.errorlevel >= level;
    } else if (pc::equal_nocase(word, "EXIST")) {
        std::string file = first_word(rest, &rest);
        if (file.empty()) {
            say_line(msg::SYNTAX);
            return;
        }
        truth = any_file(file);
    } else {
        // s1==s2: each string ends at a blank or an equals sign
        std::string t = skip_delimiters(condition);
        size_t i = 0;
        while (i < t.size() && t[i] != '=' && t[i] != ' ' && t[i] != '\t') ++i;
        std::string left = t.substr(0, i);
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
        if (left.empty() || t.compare(i, 2, "==") != 0) {
            say_line(msg::SYNTAX);
            return;
        }
        i += 2;
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
        size_t start = i;
        while (i < t.size() && !is_delimiter(t[i])) ++i;
        std::string right = t.substr(start, i - start);
        if (right.empty()) {
            say_line(msg::SYNTAX);
            return;
        }
        truth = left == right;
        rest = t.substr(i);
    }
    if (skip_delimiters(rest).empty()) {
        say_line(msg::SYNTAX);
        return;
    }
    if (truth != negate) run_command(rest);
}

void shift_command(const std::string&) {
    if (shell.batches.empty()) return;
    std::vector<std::string>& params = shell.batches.back().params;
    if (!params.empty()) params.erase(params.begin());
}

void call_command(const std::string& arguments) {
    CommandWord cw = split_command(arguments);
    if (cw.word.empty()) return;
    std::string found;
    if (find_program(cw.word, found) && found.size() > 4 && found.substr(found.size() - 4) == ".BAT") {
        start_batch(full_path(found), cw.word, cw.rest, true);
        return;
    }
    run_command(arguments);
}

// FOR %%V IN (set) DO command: the command once for each member of the set, a member with
// wildcards standing for the files it matches.
void for_command(const std::string& arguments) {
    std::string rest;
    std::string var = first_word(arguments, &rest);
    std::string in = first_word(rest, &rest);
    std::string t = skip_delimiters(rest);
    size_t open = t.find('('), close = t.find(')');
    if (var.size() != 2 || var[0] != '%' || !pc::equal_nocase(in, "IN") || open != 0 || close == std::string::npos) {
        say_line(msg::SYNTAX);
        return;
    }
    std::vector<std::string> set = words(t.substr(1, close - 1));
    std::string after;
    std::string keyword = first_word(t.substr(close + 1), &after);
    if (!pc::equal_nocase(keyword, "DO") || skip_delimiters(after).empty()) {
        say_line(msg::SYNTAX);
        return;
    }
    auto run_with = [&](const std::string& value) {
        std::string command = after;
        for (size_t at = command.find(var); at != std::string::npos; at = command.find(var, at + value.size()))
            command.replace(at, var.size(), value);
        run_command(command);
    };
    for (const std::string& member : set) {
        if (shell.leaving) return;
        if (!has_wildcards(member)) {
            run_with(member);
            continue;
        }
        std::string dir = split_path(member).directory;
        for (const std::string& n : matching_files(member)) run_with(join_path(dir, n));
    }
}

}  // namespace command
