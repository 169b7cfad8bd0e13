// `orvanpc stubs [-m DIR] DOSDIR [NAME ...]`
#include <memory>
#include <vector>

#include "orvanpc/command_line.h"
#include "orvanpc/machine_folder.h"

namespace orvanpc {

void add_stubs(CLI::App& orvanpc, Action& chosen) {
    struct Words {
        std::string dir, dos_dir;
        std::vector<std::string> names;
    };
    // Held by the callback and the action, because CLI11 fills the fields after this function has
    // returned.
    auto w = std::make_shared<Words>();
    CLI::App* c = add_command(orvanpc, "stubs", "writes program stubs onto a hard disk of the machine",
                              "A stub for every registered program, or for the ones named, in the DOS folder "
                              "DOSDIR (made where missing); COMMAND's is COMMAND.COM, the others' NAME.EXE.",
                              "  orvanpc stubs -m machine 'C:\\KIT'\n"
                              "  orvanpc stubs -m machine 'C:\\' COMMAND");
    add_machine_option(*c, w->dir);
    // Positional words are taken in the order they are added here, so DOSDIR must come before the
    // open-ended NAME: 'C:\' COMMAND gives dos_dir "C:\" and names {"COMMAND"}.
    c->add_option("DOSDIR", w->dos_dir, "the DOS folder, for example C:\\KIT")->required()->type_name("");
    c->add_option("NAME", w->names, "programs to write stubs of (VERLIFT, PCTEST, ...), by default every one")
        ->type_name("");
    c->callback([&chosen, w] {
        chosen = [w] {
            // Without any NAME the list is empty and is passed on as it is, meaning every
            // registered program.
            write_stubs(w->dir, w->dos_dir, w->names);
            return EXIT_RAN;
        };
    });
}

}  // namespace orvanpc
