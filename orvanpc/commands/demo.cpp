// `orvanpc demo [--prepare | --unattended] [DIR]`: the demo installation of Orvan 2 and its
// conversion to Orvan 3 by VERLIFT (docs/demo.md).
#include <cstdio>
#include <filesystem>
#include <memory>

#include "orvanpc/command_line.h"
#include "orvanpc/demo_description.h"
#include "orvanpc/demo_installation.h"
#include "orvanpc/input_file.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/printable.h"
#include "orvanpc/run.h"
#include "orvanpc/snapshots.h"
#include "orvanpc/terminal.h"
#include "orvanpc/whole_folder.h"
#include "pc/config.h"
#include "pc/screen_text.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

// The snapshot of the installation as it was made, before VERLIFT changed anything.
constexpr const char* BEFORE_CONVERSION = "before-conversion";

// What the last screen of a conversion that completed says, and on which row.
constexpr const char* COMPLETED = "Conversion from Orvan 2 to Orvan 3 has completed successfully.";
constexpr int COMPLETED_ROW = 20;

struct DemoOptions {
    std::string dir = "build/demo";
    bool prepare = false;     // the installation only
    bool unattended = false;  // the conversion headless, with the key script
    std::string description;  // another installation's description; empty: the one built in
};

// The installation the description built in gives, or the file's (a fault in it is bad usage).
DemoDescription described_installation(const std::string& file) {
    if (file.empty()) {
        try {
            return read_demo_description(DEMO_INSTALLATION_TEXT, DEMO_INSTALLATION_FILE);
        } catch (const pc::ConfigError& e) {
            throw Failure(EXIT_CANNOT_RUN, "the description built in: " + e.where());
        }
    }
    try {
        return read_demo_description(read_input_file(file, "description"), file);
    } catch (const pc::ConfigError& e) {
        throw Failure(EXIT_BAD_USAGE, e.where() + "; nothing written");
    }
}

bool holds_machine(const std::string& dir) {
    std::error_code ec;
    return fs::exists(fs::path(dir) / "machine.toml", ec);
}

// The installation in dir, made when dir is new or empty, else the machine found there.
void make_or_reuse(const DemoDescription& d, const std::string& dir, bool fresh_only) {
    if (holds_machine(dir)) {
        if (fresh_only)
            throw Failure(EXIT_BAD_USAGE, dir + " holds a machine already (machine.toml): --prepare makes the "
                                              "installation in a new or empty folder only; nothing changed");
        std::fprintf(stderr, "orvanpc: %s holds a machine: the demo runs on it as it is (a new folder gets a fresh "
                             "installation)\n", printable(dir).c_str());
        if (fs::exists(fs::path(snapshots_dir(dir)) / BEFORE_CONVERSION))
            std::fprintf(stderr, "orvanpc: the installation as it was before the conversion comes back with: %s\n",
                         printable(restore_command(dir, BEFORE_CONVERSION)).c_str());
        return;
    }
    if (!free_for_whole(dir))
        throw Failure(EXIT_BAD_USAGE, dir + " exists and is neither empty nor a machine folder: nothing written");
    std::fputs(make_demo_installation(d, dir).c_str(), stdout);
    // the way back: the installation as it is now, before VERLIFT converts it
    Snapshot s = take_snapshot(dir, BEFORE_CONVERSION);
    std::printf("snapshot %s taken; to go back after the conversion: %s\n", s.name.c_str(),
                restore_command(dir, s.name).c_str());
    std::fflush(stdout);
}

// The conversion headless: done when the key script ran to its end and the last screen says the
// conversion completed.
int convert_unattended(const DemoDescription& d, const std::string& dir) {
    RunOptions o;
    o.dir = dir;
    o.keys = DEMO_KEYS_FILE;
    o.keys_text = DEMO_KEYS_TEXT;
    o.line = d.unattended;
    int status = run_headless(o);
    bool completed = false;
    if (status == EXIT_RAN) {
        StateLock lock;
        pc::Machine& m = reach_state(dir, lock);
        std::vector<std::string> rows = pc::screen_rows(m.mem, m.kernel->display);
        completed = rows[COMPLETED_ROW - 1].find(COMPLETED) != std::string::npos;
    }
    if (completed) return EXIT_RAN;
    std::fprintf(stderr, "orvanpc: the conversion in %s did not complete: row %d of its last screen does not say \"%s\"\n",
                 printable(dir).c_str(), COMPLETED_ROW, COMPLETED);
    return status == EXIT_RAN ? EXIT_CANNOT_RUN : status;
}

int demo(const DemoOptions& o) {
    DemoDescription d = described_installation(o.description);
    if (o.prepare) {
        make_or_reuse(d, o.dir, true);
        return EXIT_RAN;
    }
    if (!o.unattended && !on_terminal())
        throw Failure(EXIT_BAD_USAGE, "the demo runs on a terminal; `orvanpc demo --unattended " + o.dir +
                                          "` runs its conversion headless, `orvanpc demo --prepare " + o.dir +
                                          "` makes the installation only");
    make_or_reuse(d, o.dir, false);
    if (o.unattended) return convert_unattended(d, o.dir);
    RunOptions run;
    run.dir = o.dir;
    run.line = d.interactive;
    return run_on_terminal(run);
}

}  // namespace

void add_demo(CLI::App& orvanpc, Action& chosen) {
    auto o = std::make_shared<DemoOptions>();
    CLI::App* c = add_command(
        orvanpc, "demo", "makes a release-2 installation and converts it with VERLIFT on the terminal",
        "Makes the demo installation in DIR when it holds no machine: Orvan 2 in C:\\ORVAN with three data "
        "directories, the kit's programs in C:\\, the 13 release-3 diskette sets in DIR/diskettes, the Conversion "
        "diskette in A: and A:'s stack in the order VERLIFT asks for the diskettes. Then it shows which keys swap "
        "diskettes and runs VERLIFT on the terminal (F11 the next diskette of the stack, Shift-F11 the one before, "
        "Shift-F12 the menu of diskettes, F12 ejects, Ctrl-F10 quits). A DIR that holds a machine is run as it is; "
        "any other folder that is not empty is refused.\n"
        "--prepare makes the installation only, in a new or empty DIR. --unattended runs the conversion headless "
        "with the key script built in (tools/demo_conversion.keys), prints the last screen and is status 0 only "
        "when the conversion completed. --description makes another installation, described as "
        "tools/demo_installation.toml is.",
        "  orvanpc demo build/demo\n"
        "  orvanpc demo --prepare /tmp/demo\n"
        "  orvanpc demo --unattended /tmp/demo");
    c->add_option("DIR", o->dir, "the machine folder (default: build/demo)")->type_name("");
    CLI::Option* prepare = c->add_flag("--prepare", o->prepare, "makes the installation only");
    c->add_flag("--unattended", o->unattended, "runs the conversion headless with the built-in key script")
        ->excludes(prepare);
    c->add_option("--description", o->description, "makes the installation FILE describes, in the form of tools/demo_installation.toml")
        ->type_name("FILE");
    c->callback([&chosen, o] { chosen = [o] { return demo(*o); }; });
}

}  // namespace orvanpc
