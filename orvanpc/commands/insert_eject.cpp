// `orvanpc insert [-m DIR] A: PATH` and `orvanpc eject [-m DIR] A:`: on a running machine at
// once, on one that is not running for its next run.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "orvanpc/command_line.h"
#include "orvanpc/diskettes.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/printable.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

struct Words {
    std::string dir, drive, path;
};

CLI::Validator drive_letter() {
    return checked("", [](const std::string& text) -> std::string {
        try {
            drive_index(text);
            return "";
        } catch (const Failure& f) {
            return f.what();
        }
    });
}

int change(const Words& w, bool insert) {
    int drive = drive_index(w.drive);
    std::string host = insert ? diskette_host_path(fs::current_path().string(), w.path) : "";
    StateLock lock;
    pc::Machine& m = reach_state(w.dir, lock);
    if (std::string why = host.empty() ? "" : refused_diskette(host, m.state_dir); !why.empty())
        throw Failure(EXIT_BAD_USAGE, "insert " + w.drive + " " + w.path + " refused: " + why);
    change_diskette(*m.kernel, drive, host);
    // a drive takes any diskette, as a real one does; the operator hears why DOS will not read it
    if (std::string why = host.empty() ? "" : unreadable_reason(host); !why.empty())
        std::fprintf(stderr, "orvanpc: note: %s\n", printable(why).c_str());
    if (!lock.held()) {
        announce_change(m.state_dir);  // a run holds the lock: its front-end looks again
        return EXIT_RAN;
    }
    // Not running: its last state shows the change, and its next run boots with it.
    keep_for_next_run(m.state_dir, drive, host);
    std::string letter(1, char('A' + drive));
    std::string what = insert ? letter + ": holds " + host : letter + ": is empty";
    std::fprintf(stderr, "orvanpc: the machine %s is not running; %s when it next runs\n", printable(w.dir).c_str(),
                 printable(what).c_str());
    return EXIT_RAN;
}

}  // namespace

void add_insert(CLI::App& orvanpc, Action& chosen) {
    auto w = std::make_shared<Words>();
    CLI::App* c = add_command(orvanpc, "insert", "puts a diskette into a floppy drive",
                              "The diskette is a diskette folder or an .img or .ima image. A running machine has it "
                              "at once; one that is not running boots its next run with it. A diskette folder whose "
                              ".diskette.toml does not read, or that holds the machine's state/, is refused (status 2).",
                              "  orvanpc insert -m machine A: machine/diskettes/kit");
    add_machine_option(*c, w->dir);
    c->add_option("DRIVE", w->drive, "the floppy drive, A: or B:")->required()->check(drive_letter())->type_name("");
    c->add_option("PATH", w->path, "the diskette, relative to the current folder")->required()->type_name("");
    c->callback([&chosen, w] { chosen = [w] { return change(*w, true); }; });
}

void add_eject(CLI::App& orvanpc, Action& chosen) {
    auto w = std::make_shared<Words>();
    CLI::App* c = add_command(orvanpc, "eject", "takes the diskette out of a floppy drive",
                              "A running machine's drive is empty at once; one that is not running boots its next "
                              "run with the drive empty.",
                              "  orvanpc eject -m machine A:");
    add_machine_option(*c, w->dir);
    c->add_option("DRIVE", w->drive, "the floppy drive, A: or B:")->required()->check(drive_letter())->type_name("");
    c->callback([&chosen, w] { chosen = [w] { return change(*w, false); }; });
}

}  // namespace orvanpc
