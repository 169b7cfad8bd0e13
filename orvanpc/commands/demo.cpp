// `orvanpc demo [DIR]`: a sample machine with the kit's programs, run at its prompt.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "orvanpc/command_line.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/printable.h"
#include "orvanpc/run.h"
#include "orvanpc/terminal.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

int demo(const std::string& dir) {
    if (!fs::exists(dir + "/machine.toml")) make_machine(dir);
    write_stubs(dir, "C:\\KIT", {});
    RunOptions o;
    o.dir = dir;
    if (on_terminal()) return run_on_terminal(o);
    int status = run_headless(o);
    if (status == EXIT_OUT_OF_KEYS) {
        std::fprintf(stderr, "orvanpc: the demo machine in %s waits at its prompt (C:\\KIT holds the programs)\n",
                     printable(dir).c_str());
        return EXIT_RAN;
    }
    return status;
}

}  // namespace

void add_demo(CLI::App& orvanpc, Action& chosen) {
    auto dir = std::make_shared<std::string>("build/demo");
    CLI::App* c = add_command(orvanpc, "demo", "runs a sample machine with the kit's programs",
                              "Makes the machine in DIR when it holds none, writes the stubs of every program into "
                              "C:\\KIT and runs the machine's prompt.",
                              "  orvanpc demo build/demo");
    c->add_option("DIR", *dir, "the machine folder (default: build/demo)")->type_name("");
    c->callback([&chosen, dir] { chosen = [dir] { return demo(*dir); }; });
}

}  // namespace orvanpc
