// orvanpc: makes machine folders, runs a machine's DOS programs on a terminal or headless, changes
// its diskettes and shows its screen.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvanpc/diskette_convert.h"
#include "orvanpc/diskettes.h"
#include "orvanpc/fixture_command.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/run.h"
#include "orvanpc/screen.h"
#include "orvanpc/terminal.h"
#include "pc/keyscript.h"
#include "pc/machine.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

constexpr const char* USAGE =
    "usage: orvanpc new DIR\n"
    "       orvanpc stubs [-m DIR] DOSDIR [NAME ...]\n"
    "       orvanpc run [-m DIR] [--keys FILE] [--screens FILE] [--events FILE] [--pngs DIR] [--] [LINE]\n"
    "       orvanpc insert [-m DIR] A: PATH\n"
    "       orvanpc eject [-m DIR] A:\n"
    "       orvanpc screen [-m DIR] [--attrs] [--png FILE]\n"
    "       orvanpc demo [DIR]\n"
    "       orvanpc fixture write FOLDER DESCRIPTION | fixture dump FILE\n"
    "       orvanpc diskette image FOLDER IMAGE [--type TYPE] | diskette folder IMAGE FOLDER\n"
    "-m defaults to $ORVANPC_MACHINE, else ./machine. On a terminal, run without --keys is\n"
    "interactive: F11/Shift-F11 next/previous diskette of A:'s stack, F12 eject A:, Shift-F12 the\n"
    "menu of diskettes, Ctrl-F10 quit. --pngs writes screen-NNNN.png for each recorded screen.\n";

struct BadUsage {
    std::string message;
};

// A command's words after its name: the options it takes, then its positional words.
struct Arguments {
    std::string dir = default_machine_dir();
    std::string keys, screens, events, pngs, png;
    bool attrs = false;
    std::vector<std::string> words;
};

Arguments parse(const std::vector<std::string>& args, const std::vector<std::string>& options) {
    Arguments a;
    auto takes = [&](const std::string& o) { return std::find(options.begin(), options.end(), o) != options.end(); };
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') break;  // the positional words begin
        if (!takes(arg)) throw BadUsage{"unknown option " + arg};
        if (arg == "--attrs") {
            a.attrs = true;
            continue;
        }
        if (i + 1 == args.size()) throw BadUsage{arg + " needs a value"};
        const std::string& value = args[++i];
        if (arg == "-m") a.dir = value;
        else if (arg == "--keys") a.keys = value;
        else if (arg == "--screens") a.screens = value;
        else if (arg == "--events") a.events = value;
        else if (arg == "--pngs") a.pngs = value;
        else if (arg == "--png") a.png = value;
    }
    a.words.assign(args.begin() + long(i), args.end());
    return a;
}

// Interactive runs need a terminal on both sides.
bool on_terminal() { return isatty(0) && isatty(1); }

void want_words(const Arguments& a, size_t least, size_t most) {
    if (a.words.size() < least) throw BadUsage{"too few arguments"};
    if (a.words.size() > most) throw BadUsage{"too many arguments: " + a.words[most]};
}

int command(const std::string& name, const std::vector<std::string>& args) {
    if (name == "new") {
        Arguments a = parse(args, {});
        want_words(a, 1, 1);
        make_machine(a.words[0]);
        return EXIT_RAN;
    }
    if (name == "stubs") {
        Arguments a = parse(args, {"-m"});
        want_words(a, 1, SIZE_MAX);
        write_stubs(a.dir, a.words[0], {a.words.begin() + 1, a.words.end()});
        return EXIT_RAN;
    }
    if (name == "run") {
        Arguments a = parse(args, {"-m", "--keys", "--screens", "--events", "--pngs"});
        RunOptions o{a.dir, a.keys, a.screens, a.events, std::nullopt, a.pngs};
        if (!a.words.empty()) {
            std::string line;
            for (const std::string& w : a.words) line += (line.empty() ? "" : " ") + w;
            o.line = line;
        }
        return o.keys.empty() && on_terminal() ? run_on_terminal(o) : run_headless(o);
    }
    if (name == "insert" || name == "eject") {
        Arguments a = parse(args, {"-m"});
        want_words(a, name == "insert" ? 2 : 1, name == "insert" ? 2 : 1);
        int drive = drive_index(a.words[0]);
        std::string path = name == "insert" ? diskette_host_path(fs::current_path().string(), a.words[1]) : "";
        StateLock lock;
        pc::Machine& m = reach_state(a.dir, lock);
        if (std::string why = path.empty() ? "" : refused_diskette(path, m.state_dir); !why.empty())
            throw Failure(EXIT_BAD_USAGE, "insert " + a.words[0] + " " + a.words[1] + " refused: " + why);
        change_diskette(*m.kernel, drive, path);
        announce_change(m.state_dir);
        if (std::string why = path.empty() ? "" : unreadable_reason(path); !why.empty())
            std::fprintf(stderr, "orvanpc: note: %s\n", why.c_str());
        return EXIT_RAN;
    }
    if (name == "screen") {
        Arguments a = parse(args, {"-m", "--attrs", "--png"});
        want_words(a, 0, 0);
        return show_screen(a.dir, a.attrs, a.png);
    }
    if (name == "demo") {
        Arguments a = parse(args, {});
        want_words(a, 0, 1);
        std::string dir = a.words.empty() ? "build/demo" : a.words[0];
        if (!fs::exists(dir + "/machine.toml")) make_machine(dir);
        write_stubs(dir, "C:\\KIT", {});
        RunOptions o{dir, "", "", "", std::nullopt, ""};
        if (on_terminal()) return run_on_terminal(o);
        int status = run_headless(o);
        if (status == EXIT_OUT_OF_KEYS) {
            std::fprintf(stderr, "orvanpc: the demo machine in %s waits at its prompt (C:\\KIT holds the programs)\n",
                         dir.c_str());
            return EXIT_RAN;
        }
        return status;
    }
    if (name == "fixture") return fixture_command(args);
    if (name == "diskette") return diskette_command(args);
    if (name == "help" || name == "--help" || name == "-h") {
        std::fputs(USAGE, stdout);
        return EXIT_RAN;
    }
    throw BadUsage{"unknown command " + name};
}

}  // namespace

}  // namespace orvanpc

int main(int argc, char** argv) {
    using namespace orvanpc;
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return EXIT_BAD_USAGE;
    }
    try {
        return command(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    } catch (const BadUsage& e) {
        std::fprintf(stderr, "orvanpc: %s\n%s", e.message.c_str(), USAGE);
        return EXIT_BAD_USAGE;
    } catch (const Failure& e) {
        std::fprintf(stderr, "orvanpc: %s\n", e.what());
        return e.status;
    } catch (const pc::ConfigError& e) {
        std::fprintf(stderr, "%s\n", e.where().c_str());
        return EXIT_BAD_USAGE;
    } catch (const pc::ScriptError& e) {
        std::fprintf(stderr, "%s\n", e.where().c_str());
        return EXIT_BAD_USAGE;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvanpc: %s\n", e.what());
        return EXIT_CANNOT_RUN;
    }
}
