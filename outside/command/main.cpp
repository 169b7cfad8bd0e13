/*
 * Starts pc::run_program with command::command_main and returns its result as exit status.
 */
#include "outside/command/command.h"
#include "pc/program.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, command::command_main); }
