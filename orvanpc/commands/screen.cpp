// `orvanpc screen [-m DIR] [--attrs] [--png FILE]`: the current screen of a machine, running or not.
#include <cstdio>
#include <memory>

#include "orvanpc/command_line.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/screen_png.h"
#include "pc/screen_text.h"

namespace orvanpc {

namespace {

struct Words {
    std::string dir, png;
    bool attrs = false;
};

// Prints the 25 rows (trailing blanks removed), with attrs also 25 rows of attribute bytes in hex;
// with a png file name, draws the screen into that PNG instead.
int show_screen(const Words& w) {
    StateLock lock;
    pc::Machine& m = reach_state(w.dir, lock);
    if (!w.png.empty()) {
        write_screen_png(m.mem, m.kernel->display, w.png);
        return EXIT_RAN;
    }
    std::string out = pc::screen_record(m.mem, m.kernel->display);
    if (w.attrs)
        for (const std::string& row : pc::attribute_rows(m.mem, m.kernel->display)) out += row + "\n";
    std::fputs(out.c_str(), stdout);
    return EXIT_RAN;
}

}  // namespace

void add_screen(CLI::App& orvanpc, Action& chosen) {
    auto w = std::make_shared<Words>();
    CLI::App* c = add_command(orvanpc, "screen", "prints the machine's screen, or draws it as a PNG",
                              "The running machine's screen, else the one its last run left: 25 rows, trailing "
                              "blanks removed.",
                              "  orvanpc screen -m machine --png screen.png");
    add_machine_option(*c, w->dir);
    c->add_flag("--attrs", w->attrs, "also prints 25 rows of the 80 attribute bytes in hex");
    c->add_option("--png", w->png, "draws the screen into a PNG file (640x400) instead")->type_name("FILE");
    c->callback([&chosen, w] { chosen = [w] { return show_screen(*w); }; });
}

}  // namespace orvanpc
