// `orvanpc snapshot [-m DIR] [--delete] NAME`, `orvanpc restore [-m DIR] NAME` and
// `orvanpc snapshots [-m DIR]`: a way back from what a run did to the machine's drives.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "orvanpc/command_line.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/printable.h"
#include "orvanpc/restore_journal.h"
#include "orvanpc/snapshots.h"

namespace orvanpc {

namespace {

// One set of words serves all three commands. Only snapshot can set remove, and snapshots leaves
// name empty.
struct Words {
    std::string dir, name;
    bool remove = false;
};

// Used by snapshot and restore alike, so a name with a problem is refused as bad usage before
// either touches the machine folder.
CLI::Validator snapshot_name() { return checked("", snapshot_name_problem); }

// Joins what all kept folders hold into one phrase: entries "C:" and "D:" give "C:, D: and
// machine.toml". With no entries the phrase is just "machine.toml", without a dangling "and".
std::string holds(const Snapshot& s) {
    std::string text;
    for (const KeptFolder& f : s.folders)
        for (const std::string& h : f.holds) text += (text.empty() ? "" : ", ") + h;
    return text.empty() ? "machine.toml" : text + " and machine.toml";
}

// Serves both forms of the command. The --delete form returns early, so it never takes a snapshot.
int snapshot(const Words& w) {
    if (w.remove) {
        delete_snapshot(w.dir, w.name);
        std::printf("deleted the snapshot %s\n", printable(w.name).c_str());
        return EXIT_RAN;
    }
    Snapshot s = take_snapshot(w.dir, w.name);
    // The test for no files must come first, as 0 reflinked of 0 files would otherwise read as "as
    // reflinks". Of 12 files, 12 reflinked give ", as reflinks", 5 give ", partly as reflinks" and
    // 0 give ", copied".
    std::string how = s.files == 0 ? "" : s.reflinked == s.files ? ", as reflinks" : s.reflinked ? ", partly as reflinks" : ", copied";
    std::printf("snapshot %s: %s; %llu files, %s%s\n", s.name.c_str(), printable(holds(s)).c_str(),
                (unsigned long long)s.files, shown_size(s.bytes).c_str(), how.c_str());
    // The way back is printed as a command to type, built from the same folder the user named and
    // the name the snapshot reports.
    std::printf("%s puts the machine back as it is now\n", printable(restore_command(w.dir, s.name)).c_str());
    return EXIT_RAN;
}

// The message is built from the Snapshot that restore_snapshot returns, so it shows when the state
// was taken, not when it was put back.
int restore(const Words& w) {
    Snapshot s = restore_snapshot(w.dir, w.name);
    std::printf("restored %s of %s: %s\n", s.name.c_str(), s.taken.c_str(), printable(holds(s)).c_str());
    return EXIT_RAN;
}

// The table goes to stdout and the notes to stderr, so piped output holds table lines only. Having
// no snapshots is no error: the status is still EXIT_RAN.
int list(const Words& w) {
    std::vector<Snapshot> all = list_snapshots(w.dir);
    // The journal file's presence alone is the sign of an unfinished restore. Listing only reports
    // it and does not finish the restore itself.
    if (access(machine_journal(w.dir).c_str(), F_OK) == 0)
        std::fprintf(stderr, "orvanpc: note: a restore of the machine was cut short; its next run, snapshot or restore "
                             "finishes it\n");
    if (all.empty()) {
        std::fprintf(stderr, "orvanpc: the machine %s has no snapshots\n", printable(w.dir).c_str());
        return EXIT_RAN;
    }
    // Starts at the length of the heading "NAME", so short names do not make the column narrower
    // than its title. A longest name of 14 characters makes it 14.
    size_t width = 4;
    for (const Snapshot& s : all) width = std::max(width, s.name.size());
    std::printf("%-*s  %-19s  %8s  %s\n", int(width), "NAME", "TAKEN", "SIZE", "HOLDS");
    for (const Snapshot& s : all) {
        // A snapshot with a problem still gets its line, but the problem takes the place of time,
        // size and contents.
        if (!s.problem.empty())
            std::printf("%-*s  %s\n", int(width), printable(s.name).c_str(), printable(s.problem).c_str());
        else
            std::printf("%-*s  %-19s  %8s  %s\n", int(width), printable(s.name).c_str(), printable(s.taken).c_str(),
                        shown_size(s.bytes).c_str(), printable(holds(s)).c_str());
    }
    return EXIT_RAN;
}

}  // namespace

void add_snapshot(CLI::App& orvanpc, Action& chosen) {
    // The shared_ptr keeps the bound fields alive until the action has run, as in the two commands
    // below.
    auto w = std::make_shared<Words>();
    CLI::App* c = add_command(
        orvanpc, "snapshot", "keeps the machine's drives and configuration, to go back to",
        "Keeps the folders of the machine's hard disks and of its server's volumes (files, folders, DOS "
        "attributes, times), machine.toml and server.toml in MACHINE/snapshots/NAME, as reflinks where the file "
        "system has them, else as copies. Refused while the machine, or a machine of its server, runs. NAME: "
        "letters, digits, \"-\", \"_\" and \".\". With --delete the snapshot NAME is removed instead.",
        "  orvanpc snapshot -m machine before-verlift\n"
        "  orvanpc snapshot -m machine --delete before-verlift");
    add_machine_option(*c, w->dir);
    c->add_flag("--delete", w->remove, "removes the snapshot NAME instead");
    c->add_option("NAME", w->name, "the snapshot's name")->required()->check(snapshot_name())->type_name("");
    // One action covers both forms; snapshot() looks at remove when it runs.
    c->callback([&chosen, w] { chosen = [w] { return snapshot(*w); }; });
}

void add_restore(CLI::App& orvanpc, Action& chosen) {
    auto w = std::make_shared<Words>();
    CLI::App* c = add_command(
        orvanpc, "restore", "puts the machine back as a snapshot keeps it",
        "Puts back the folders, DOS attributes, times, machine.toml and server.toml exactly as the snapshot NAME "
        "keeps them: what was added since goes, what was changed or removed comes back. Refused while the machine, "
        "or a machine of its server, runs. A restore that is killed half-way is finished by the next run, snapshot "
        "or restore of the machine: it is then either as before or as the snapshot.",
        "  orvanpc restore -m machine before-verlift");
    add_machine_option(*c, w->dir);
    // Must name a snapshot explicitly: there is no default such as the latest one.
    c->add_option("NAME", w->name, "the snapshot's name")->required()->check(snapshot_name())->type_name("");
    c->callback([&chosen, w] { chosen = [w] { return restore(*w); }; });
}

void add_snapshots(CLI::App& orvanpc, Action& chosen) {
    auto w = std::make_shared<Words>();
    CLI::App* c = add_command(orvanpc, "snapshots", "lists the machine's snapshots",
                              "One line each, oldest first: its name, when it was taken, the size of its files and "
                              "what it holds.",
                              "  orvanpc snapshots -m machine");
    add_machine_option(*c, w->dir);
    c->callback([&chosen, w] { chosen = [w] { return list(*w); }; });
}

}  // namespace orvanpc
