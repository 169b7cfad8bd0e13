// `orvanpc stubs [-m DIR] DOSDIR [NAME ...]`
#include <memory>
#include <vector>

#include "orvanpc/command_line.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/restore_journal.h"

namespace orvanpc {

void add_stubs(CLI::App& orvanpc, Action& chosen) {
    struct Words {
        std::string dir, dos_dir;
        std::vector<std::string> names;
    };
    auto w = std::make_shared<Words>();
    CLI::App* c = add_command(orvanpc, "stubs", "writes program stubs onto a hard disk of the machine",
                              "A stub for every registered program, or for the ones named, in the DOS folder "
                              "DOSDIR (made where missing); COMMAND's is COMMAND.COM, the others' NAME.EXE. Refused while the "
                              "machine runs.",
                              "  orvanpc stubs -m machine 'C:\\KIT'\n"
                              "  orvanpc stubs -m machine 'C:\\' COMMAND");
    add_machine_option(*c, w->dir);
    c->add_option("DOSDIR", w->dos_dir, "the DOS folder, for example C:\\KIT")->required()->type_name("");
    c->add_option("NAME", w->names, "programs to write stubs of (VERLIFT, PCTEST, ...), by default every one")
        ->type_name("");
    c->callback([&chosen, w] {
        chosen = [w] {
            // The drives are the machine's own while it runs, and half swapped while a restore
            // is cut short: the stubs go in only when neither is so.
            StateLock lock;
            std::string refusal = "the machine " + w->dir + " is running: no stubs until its run has ended";
            finish_machine_restore(w->dir, lock, refusal);
            if (!lock.take_for_run(state_dir_of(w->dir))) throw Failure(EXIT_CANNOT_RUN, refusal);
            write_stubs(w->dir, w->dos_dir, w->names);
            return EXIT_RAN;
        };
    });
}

}  // namespace orvanpc
