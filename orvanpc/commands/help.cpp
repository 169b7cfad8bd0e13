// `orvanpc help [COMMAND ...]`: orvanpc's help, or a command's (as `orvanpc COMMAND --help`).
#include <cstdio>
#include <memory>
#include <vector>

#include "orvanpc/command_line.h"
#include "orvanpc/machine_folder.h"

namespace orvanpc {

namespace {

int help(const CLI::App& orvanpc, const std::vector<std::string>& words) {
    const CLI::App* shown = &orvanpc;
    std::string name = "orvanpc";
    for (const std::string& w : words) {
        const CLI::App* sub = nullptr;
        for (const CLI::App* s : shown->get_subcommands([](const CLI::App*) { return true; }))
            if (s->get_name() == w) sub = s;
        if (!sub) throw Failure(EXIT_BAD_USAGE, "no command " + (name + " " + w).substr(8) + " (orvanpc help lists the commands)");
        shown = sub;
        name += " " + w;
    }
    // Through the formatter: the app's own help() would show the command being run, this one.
    std::fputs(shown->get_formatter()->make_help(shown, name, CLI::AppFormatMode::Normal).c_str(), stdout);
    return EXIT_RAN;
}

}  // namespace

void add_help(CLI::App& orvanpc, Action& chosen) {
    auto words = std::make_shared<std::vector<std::string>>();
    CLI::App* c = add_command(orvanpc, "help", "shows orvanpc's help, or a command's", "The same as COMMAND --help.",
                              "  orvanpc help run\n  orvanpc help fixture write");
    c->add_option("COMMAND", *words, "the command (and subcommand)")->type_name("");
    c->callback([&chosen, &orvanpc, words] { chosen = [&orvanpc, words] { return help(orvanpc, *words); }; });
}

}  // namespace orvanpc
