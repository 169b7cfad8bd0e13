/*
 * Gives the command registrations their shared pieces: a subcommand with uniform help, the machine
 * option and a value check.
 */
#include "orvanpc/command_line.h"

#include "orvanpc/machine_folder.h"

namespace orvanpc {

CLI::App* add_command(CLI::App& parent, const std::string& name, const std::string& summary,
                      const std::string& details, const std::string& example) {
    CLI::App* command = parent.add_subcommand(name, summary);
    command->group("Commands");
    command->footer((details.empty() ? "" : details + "\n\n") + "Example:\n" + example);
    return command;
}

void add_machine_option(CLI::App& command, std::string& dir) {
    // Set before the parse, so dir holds the default when -m is not given. CLI11 keeps a reference
    // to dir, which must outlive the parse.
    dir = default_machine_dir();
    command.add_option("-m,--machine", dir, "the machine folder (default: $ORVANPC_MACHINE, else ./machine)")
        ->type_name("DIR");
}

CLI::Validator checked(const std::string& what, std::function<std::string(const std::string&)> problem) {
    return CLI::Validator([problem](std::string& value) { return problem(value); }, what);
}

}  // namespace orvanpc
