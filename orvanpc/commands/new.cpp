// `orvanpc new DIR`
#include <memory>

#include "orvanpc/command_line.h"
#include "orvanpc/machine_folder.h"

namespace orvanpc {

// Parsing only stores the work in chosen; make_machine runs when that action is called. The folder
// name sits in a shared_ptr that both lambdas hold, because CLI11 fills *dir after this function
// has returned.
void add_new(CLI::App& orvanpc, Action& chosen) {
    auto dir = std::make_shared<std::string>();
    CLI::App* c = add_command(orvanpc, "new", "makes a machine folder",
                              "The folder gets a default machine.toml (drive C: on drives/C, one empty 1.2M floppy "
                              "drive A:, a colour display) and C:\\COMMAND.COM.",
                              "  orvanpc new machine");
    c->add_option("DIR", *dir, "the folder to make (it may exist, but must hold no machine.toml)")->required()->type_name("");
    c->callback([&chosen, dir] {
        chosen = [dir] {
            make_machine(*dir);
            return EXIT_RAN;
        };
    });
}

}  // namespace orvanpc
