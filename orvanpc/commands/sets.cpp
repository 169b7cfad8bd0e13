// `orvanpc sets [--type TYPE] [--images] [--stamp S] [--fault F]... [--description FILE] DIR`:
// the release-3 diskette sets the kit loads (docs/diskette-sets.md).
#include <memory>

#include "orvanpc/command_line.h"
#include "orvanpc/sets_command.h"
#include "pc/config.h"

namespace orvanpc {

void add_sets(CLI::App& orvanpc, Action& chosen) {
    // Shared with the callback and the stored action, since CLI11 writes the options after this
    // function has returned.
    auto o = std::make_shared<SetsOptions>();
    CLI::App* c = add_command(orvanpc, "sets", "writes the 13 diskette sets of release 3",
                              "One folder per set (QX, PB, ..., QP, CV), each holding its numbered diskettes as "
                              "diskette folders or, with --images, as FAT12 images, so that a floppy drive's stack "
                              "can take it as it is. Faults on request for tests and training: other-stamp:SET:N, "
                              "no-id:SET:N, no-markers:SET:N, swapped:SET:N,M, damaged:SET:N:PATH, protected:SET:N.",
                              "  orvanpc sets --type 1.44M --images sets\n"
                              "  orvanpc sets --fault no-id:GL:2 --stamp \"03-01-1990 08:00:00\" sets");
    // The check sees only a type given on the command line; the default comes from SetsOptions and
    // does not pass through it.
    c->add_option("--type", o->type, "the diskette type: 360K, 720K, 1.2M (default) or 1.44M")
        ->type_name("TYPE")
        ->check(checked("TYPE", [](const std::string& t) {
            // An empty text means the value is good: "1.44M" gives "", while "2M", if
            // diskette_type does not know it, gives the message, which stops the parsing before
            // make_sets runs.
            return pc::diskette_type(t) ? "" : "\"" + t + "\" is no diskette type (360K, 720K, 1.2M or 1.44M)";
        }));
    c->add_flag("--images", o->images, "writes FAT12 images (DISKn.IMG) instead of diskette folders");
    c->add_option("--stamp", o->stamp, "the sets' stamp, \"mm-dd-yyyy hh:mm:ss\" (default: now)")
        ->type_name("S")
        ->check(checked("S", stamp_problem));
    // Each use adds one entry to the list. The text is only stored here, unlike --type and
    // --stamp, which are checked while parsing.
    c->add_option("--fault", o->faults, "a fault to build in (repeatable)")->type_name("F");
    c->add_option("--description", o->description, "sets from this description instead of the one built in")
        ->type_name("FILE");
    c->add_option("DIR", o->dir, "the folder to write the sets into (new or empty)")->required()->type_name("");
    // What make_sets returns is the action's own result, so it decides the exit status.
    c->callback([&chosen, o] { chosen = [o] { return make_sets(*o); }; });
}

}  // namespace orvanpc
