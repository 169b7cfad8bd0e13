// orvanpc: makes machine folders, runs a machine's DOS programs on a terminal or headless, changes
// its diskettes and shows its screen. Its commands are in orvanpc/commands/, one file each.
#include <cstdio>
#include <string>
#include <vector>

#include "orvanpc/command_line.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/printable.h"
#include "pc/config.h"
#include "pc/keyscript.h"

namespace orvanpc {

namespace {

constexpr const char* ABOUT =
    "orvanpc: makes machine folders, runs the DOS programs of a machine on a terminal or headless, changes "
    "its diskettes and shows its screen.";

constexpr const char* FOOTER =
    "-m defaults to $ORVANPC_MACHINE, else ./machine. `orvanpc help COMMAND` (or `orvanpc COMMAND --help`) "
    "shows a command's options and an example; docs/orvanpc.md describes them all.\n"
    "Exit status: 0 done, 1 the machine could not do it, 2 bad usage or a bad machine folder (with the file, line "
    "and reason), 3 a key script ran out while a program waited for a key, 4 an expectation of a key script failed.";

// The command given deepest on the line (run, fixture write, ...), or the app itself.
const CLI::App* command_given(const CLI::App& app) {
    // With no filter, CLI11 lists the subcommands that the parse has met, so a line that names
    // none leaves at on the app itself.
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
    return at;
}

std::string full_name(const CLI::App* command) {
    // Built from the leaf upwards, each parent put in front: "write", then "fixture write", then
    // "orvanpc fixture write".
    std::string name;
    for (const CLI::App* at = command; at; at = at->get_parent()) name = at->get_name() + (name.empty() ? "" : " " + name);
    return name;
}

// What was wrong with the line, in orvanpc's words.
std::string reason(const CLI::ParseError& e, const CLI::App* command) {
    std::vector<std::string> extra = command->remaining();
    bool has_commands = !command->get_subcommands([](const CLI::App*) { return true; }).empty();
    // The order of these tests decides the message. A leftover that starts with a dash is called
    // an option even where a command was expected; a lone "-" is not, as it has no letter after
    // the dash.
    if (!extra.empty() && extra[0].size() > 1 && extra[0][0] == '-') return "unknown option " + extra[0];
    if (has_commands && !extra.empty()) return "unknown command " + extra[0];
    // Must come before the plain RequiredError test below, which would report a missing command as
    // too few arguments.
    if (has_commands && dynamic_cast<const CLI::RequiredError*>(&e)) return "no command given";
    if (dynamic_cast<const CLI::ExtrasError*>(&e) && !extra.empty()) return "too many arguments: " + extra[0];
    if (dynamic_cast<const CLI::RequiredError*>(&e)) return "too few arguments: " + std::string(e.what());
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        std::string what = e.what();  // "--type: 1 required TYPE missing"
        // Cut at the first colon, the example gives "--type needs a value"; a mismatch without
        // "missing" in its text keeps CLI11's own words.
        if (size_t colon = what.find(':'); colon != std::string::npos && what.rfind("missing") != std::string::npos)
            return what.substr(0, colon) + " needs a value";
    }
    return e.what();
}

int bad_usage(const CLI::App& app, const CLI::ParseError& e) {
    const CLI::App* command = command_given(app);
    std::string name = full_name(command);
    std::string usage;
    if (auto* f = dynamic_cast<const CLI::Formatter*>(app.get_formatter().get())) usage = f->make_usage(command, name);
    // The name without its leading "orvanpc" keeps its space, so "orvanpc fixture write" yields
    // "orvanpc help fixture write"; the app itself adds nothing.
    std::fprintf(stderr, "orvanpc: %s\n%s(`orvanpc help%s` tells more)\n", printable(reason(e, command)).c_str(),
                 usage.c_str(), command == &app ? "" : name.substr(std::string("orvanpc").size()).c_str());
    return EXIT_BAD_USAGE;
}

}  // namespace

}  // namespace orvanpc

int main(int argc, char** argv) {
    using namespace orvanpc;
    CLI::App app(ABOUT, "orvanpc");
    app.footer(FOOTER);
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("orvanpc ") + VERSION, "prints orvanpc's version");
    app.set_help_flag("-h,--help", "prints this help");
    app.get_formatter()->column_width(24);
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    Action chosen;
    // Each entry gets the same chosen, through which the command on the line hands back what to
    // run; nothing runs until the whole line has parsed.
    for (AddCommand add : COMMANDS) add(app, chosen);
    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::Success& e) {
            // CLI::Success is itself a ParseError, so it has to be caught first, or --help would
            // be reported as bad usage.
            return app.exit(e);  // --help and --version: on stdout
        } catch (const CLI::ParseError& e) {
            return bad_usage(app, e);
        }
        // Called inside the outer try, so that whatever a command throws becomes a message and an
        // exit status below.
        return chosen();
    } catch (const Failure& e) {
        // Failure is a std::runtime_error too: below the std::exception handler it would lose its
        // own status and end as EXIT_CANNOT_RUN.
        std::fprintf(stderr, "orvanpc: %s\n", printable(e.what()).c_str());
        return e.status;
    } catch (const pc::ConfigError& e) {
        std::fprintf(stderr, "%s\n", printable(e.where()).c_str());
        return EXIT_BAD_USAGE;
    } catch (const pc::ScriptError& e) {
        std::fprintf(stderr, "%s\n", printable(e.where()).c_str());
        return EXIT_BAD_USAGE;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvanpc: %s\n", printable(e.what()).c_str());
        return EXIT_CANNOT_RUN;
    }
}
