// `orvanpc run [-m DIR] [--keys FILE] [--screens FILE] [--events FILE] [--pngs DIR] [--quiet] [--] [LINE]`
#include <memory>
#include <vector>

#include "orvanpc/command_line.h"
#include "orvanpc/run.h"
#include "orvanpc/terminal.h"

namespace orvanpc {

void add_run(CLI::App& orvanpc, Action& chosen) {
    struct Words {
        RunOptions options;
        std::vector<std::string> line;
    };
    // CLI11 keeps references to these fields and writes them while it parses, after this function
    // has returned. The callback below holds w, and so does the stored action, which keeps the
    // fields alive for both.
    auto w = std::make_shared<Words>();
    CLI::App* c = add_command(
        orvanpc, "run", "runs a DOS command line on the machine, on the terminal or headless",
        "Boots the machine afresh and runs LINE through its command interpreter (no LINE: the interactive "
        "prompt). On a terminal without --keys the run is interactive, otherwise headless: a run that ends prints "
        "its last screen on stdout (unless --quiet) and its errorlevel on stderr.\n"
        "On a terminal: F11 / Shift-F11 the next / previous diskette of A:'s stack, F12 ejects A:, Shift-F12 the "
        "menu of diskettes, Ctrl-F10 quits.\n"
        "Exit status: 0 the line ran to its end, 1 the machine could not run it, 2 bad usage or a bad machine "
        "folder, 3 the key script ran out while a program waited for a key, 4 an expectation failed (3 and 4 "
        "print the screen).",
        "  orvanpc run -m machine -- 'TYPE C:\\README.TXT'\n"
        "  orvanpc run -m machine --keys answers.txt --screens screens.txt -- 'C:\\KIT\\VERLIFT'");
    add_machine_option(*c, w->options.dir);
    c->add_option("--keys", w->options.keys, "the key script of a headless run")->type_name("FILE");
    c->add_option("--screens", w->options.screens, "records the screen before each key and at the end")
        ->type_name("FILE");
    c->add_option("--events", w->options.events, "records the run's events, one a line")->type_name("FILE");
    c->add_option("--pngs", w->options.pngs, "draws each recorded screen as DIR/screen-NNNN.png")->type_name("DIR");
    c->add_flag("-q,--quiet", w->options.quiet, "headless: leaves out the last screen of a run that ran to its end");
    c->add_option("LINE", w->line, "the DOS command line (its words are joined by blanks)")->type_name("");
    // Every word after the first of the line belongs to it, even one that starts with "-".
    c->positionals_at_end(true);
    c->callback([&chosen, w] {
        // Nothing boots during parsing: the callback only sets the action, and the run starts when
        // that is called.
        chosen = [w] {
            // The joined line goes into a copy, so the parsed options stay as they were. Without
            // LINE, o.line keeps the value RunOptions gives it, which asks for the interactive
            // prompt.
            RunOptions o = w->options;
            if (!w->line.empty()) {
                std::string line;
                for (const std::string& word : w->line) line += (line.empty() ? "" : " ") + word;
                o.line = line;
            }
            // The condition is the whole "&&" expression. A key script makes the run headless even
            // on a terminal; without one, on_terminal() decides.
            return o.keys.empty() && on_terminal() ? run_on_terminal(o) : run_headless(o);
        };
    });
}

}  // namespace orvanpc
