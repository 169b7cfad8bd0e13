// orvanpc's command line, read by CLI11. Every command is one subcommand added by its own
// registration function (orvanpc/commands/): its options and words, a line of help and an
// example, and the action it takes once the whole line has been read. Adding a command is a file
// with such a function and its line in COMMANDS below.
#pragma once
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace orvanpc {

// The version --version prints.
constexpr const char* VERSION = "1.0";

// What a command does once its words are read: gives the exit status.
using Action = std::function<int()>;

// A command's registration: adds its subcommand to orvanpc's, and sets chosen when it is given.
using AddCommand = void (*)(CLI::App& orvanpc, Action& chosen);

void add_new(CLI::App& orvanpc, Action& chosen);
void add_stubs(CLI::App& orvanpc, Action& chosen);
void add_run(CLI::App& orvanpc, Action& chosen);
void add_insert(CLI::App& orvanpc, Action& chosen);
void add_eject(CLI::App& orvanpc, Action& chosen);
void add_screen(CLI::App& orvanpc, Action& chosen);
void add_demo(CLI::App& orvanpc, Action& chosen);
void add_fixture(CLI::App& orvanpc, Action& chosen);
void add_diskette(CLI::App& orvanpc, Action& chosen);
void add_sets(CLI::App& orvanpc, Action& chosen);
void add_snapshot(CLI::App& orvanpc, Action& chosen);
void add_restore(CLI::App& orvanpc, Action& chosen);
void add_snapshots(CLI::App& orvanpc, Action& chosen);
void add_help(CLI::App& orvanpc, Action& chosen);

// In the order `orvanpc help` lists them.
inline constexpr AddCommand COMMANDS[] = {add_new,      add_stubs,   add_run,       add_insert, add_eject,
                                          add_screen,   add_snapshot, add_restore, add_snapshots, add_demo,
                                          add_fixture,  add_diskette, add_sets,    add_help};

// A subcommand of parent: the line that names what it does (in the list of commands and atop its
// help), what more its help says (may be ""), and the examples its help ends with.
CLI::App* add_command(CLI::App& parent, const std::string& name, const std::string& summary,
                      const std::string& details, const std::string& example);

// -m DIR on a command: the machine folder, by default $ORVANPC_MACHINE, else ./machine.
void add_machine_option(CLI::App& command, std::string& dir);

// A check of an option's or word's value: the message why it is no good, "" when it is.
CLI::Validator checked(const std::string& what, std::function<std::string(const std::string&)> problem);

}  // namespace orvanpc
