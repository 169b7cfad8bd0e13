/*
 * Gives two23_main to pc::run_program, whose result is the exit code.
 */
#include "outside/two23/two23.h"
#include "pc/program.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, outside::two23_main); }
