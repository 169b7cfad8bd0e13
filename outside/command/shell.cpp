// COMMAND's main flow: "/C line" or the interactive prompt, and the way from a line to a command.
#include <algorithm>

#include "outside/command/command.h"
#include "outside/command/line.h"
#include "outside/command/names.h"
#include "pc/program.h"
#include "pc/text.h"

namespace command {

Shell shell;

// A full disk takes no more of a redirected output: what did not fit is lost, as on DOS.
void say(const std::string& text) { dos::print(text); }

void blank_line_before_prompt() {
    if (!shell.screen_cleared) say("\r\n");
    shell.screen_cleared = false;
}
void say_line(const std::string& text) { dos::println(text); }
void complain(const std::string& text) { dos::write_all(dos::STDERR, text + "\r\n"); }

struct Internal {
    const char* name;
    void (*run)(const std::string& arguments);
};

void break_command(const std::string& arguments);
void verify_command(const std::string& arguments);

static const Internal INTERNALS[] = {
    {"BREAK", break_command}, {"CALL", call_command},     {"CD", cd_command},         {"CHDIR", cd_command},
    {"CLS", cls_command},     {"COPY", copy_command},     {"DATE", date_command},     {"DEL", del_command},
    {"DIR", dir_command},     {"ECHO", echo_command},     {"ERASE", del_command},     {"EXIT", exit_command},
    {"FOR", for_command},     {"GOTO", goto_command},     {"IF", if_command},         {"MD", md_command},
    {"MKDIR", md_command},    {"PATH", path_command},     {"PAUSE", pause_command},   {"PROMPT", prompt_command},
    {"RD", rd_command},       {"REM", rem_command},       {"REN", ren_command},       {"RENAME", ren_command},
    {"RMDIR", rd_command},    {"SET", set_command},       {"SHIFT", shift_command},   {"TIME", time_command},
    {"TYPE", type_command},   {"VER", ver_command},       {"VERIFY", verify_command}, {"VOL", vol_command},
};

static const std::vector<std::string>& internal_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Internal& i : INTERNALS) v.push_back(i.name);
        return v;
    }();
    return names;
}

void run_command(const std::string& text) {
    CommandWord cw = split_command(text);
    if (cw.word.empty()) {
        if (!skip_delimiters(cw.rest).empty()) complain(msg::BAD_COMMAND);
        return;
    }
    std::string name, arguments;
    if (internal_name(cw, internal_names(), name, arguments)) {
        for (const Internal& i : INTERNALS)
            if (name == i.name) i.run(arguments);
        return;
    }
    if (cw.word.size() == 2 && cw.word[1] == ':' && skip_delimiters(cw.rest).empty()) {
        int drive = path_drive(cw.word);
        if (drive < 0) {
            say_line(msg::INVALID_DRIVE);
        } else {
            change_drive(drive);
        }
        return;
    }
    run_program(cw.word, cw.rest);
}

static void run_stage(const Stage& stage) {
    Redirected saved;
    if (!redirect(stage.input, stage.output, stage.append, saved)) return;
    try {
        run_command(stage.text);
    } catch (...) {
        restore(saved);  // an abort at int 24h ends the command, not the redirection's undoing
        throw;
    }
    restore(saved);
}

// DOS runs the commands of a pipe one after the other, each reading what the one before wrote
// into a file in the root of the current drive.
static void run_pipeline(const Pipeline& p) {
    std::string root = std::string(1, char('A' + dos::current_drive())) + ":\\";
    const std::string files[2] = {root + "%PIPE1.$$$", root + "%PIPE2.$$$"};
    for (size_t i = 0; i < p.stages.size() && !shell.leaving; ++i) {
        Stage s = p.stages[i];
        if (i > 0) s.input = files[(i - 1) % 2];
        if (i + 1 < p.stages.size()) {
            s.output = files[i % 2];
            s.append = false;
        }
        run_stage(s);
    }
    dos::remove(files[0]);
    dos::remove(files[1]);
}

void run_line(const std::string& line) {
    if (line.size() > LONGEST_LINE) {
        say_line(msg::LINE_TOO_LONG);
        return;
    }
    Pipeline p = split_pipeline(line);
    if (p.syntax_error) {
        say_line(msg::SYNTAX);
        return;
    }
    if (p.stages.size() == 1) {
        run_stage(p.stages[0]);
    } else {
        run_pipeline(p);
    }
}

// An Abort at int 24h ends the command it was answered in (a program it ran has ended by itself
// already): DOS closes the files the command left open, a batch file that ran is given up, and
// the interpreter at the prompt shows its prompt again.
static void after_abort() {
    if (!shell.batches.empty()) {
        shell.batches.clear();
        shell.echo_on = true;  // as at the end of a batch file
    }
    for (uint16_t h = 5; h < 20; ++h) dos::close(h);
}

// The prompt. An Abort while it reads the current drive (an empty floppy drive after "A:") takes
// the operator back to the drive that was current before the line; false then.
static bool prompt_shown(int drive_before) {
    try {
        show_prompt();
        return true;
    } catch (const pc::ProgramExit& e) {
        if (!e.aborted) throw;
        dos::select_drive(drive_before);
        blank_line_before_prompt();
        return false;
    }
}

// The prompt: read a line, run it, until EXIT, or until the file standard input is redirected
// to has no more lines (where DOS would wait for ever). The line last entered is the template of
// the next one (F1, F3 and the other editing keys of DOS).
static void interactive() {
    int drive_before = dos::current_drive();
    std::string last_line;
    for (;;) {
        if (shell.echo_on && !prompt_shown(drive_before)) continue;
        std::string line = dos::read_line(LONGEST_LINE, false, last_line);
        say("\r\n");
        last_line = line;
        if (skip_delimiters(line).empty()) {
            if (dos::input_ended()) return;
            continue;
        }
        drive_before = dos::current_drive();
        try {
            run_line(line);
            run_batches();
        } catch (const pc::ProgramExit& e) {
            if (!e.aborted) throw;
            after_abort();
        }
        if (shell.leaving) {
            if (!shell.permanent) return;
            shell.leaving = false;
        }
        blank_line_before_prompt();
    }
}

// COMMAND [path] [/P] [/E:size] [/C line]
int command_main() {
    std::string tail = pc::command_tail();
    size_t i = 0;
    while (i < tail.size()) {
        if (is_delimiter(tail[i])) {
            ++i;
            continue;
        }
        if (tail[i] == '/' && i + 1 < tail.size()) {
            char option = pc::upper(tail.substr(i + 1, 1))[0];
            if (option == 'C') {
                run_line(skip_delimiters(tail.substr(i + 2)));
                run_batches();
                return shell.errorlevel;
            }
            if (option == 'P') shell.permanent = true;
            i += 2;
        } else {
            ++i;
        }
        while (i < tail.size() && !is_delimiter(tail[i]) && tail[i] != '/') ++i;
    }
    interactive();
    return shell.errorlevel;
}

}  // namespace command
