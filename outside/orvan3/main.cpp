/*
 * Gives orvan3_main to pc::run_program, whose result is the exit code.
 */
#include "outside/orvan3/orvan3.h"
#include "pc/program.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, outside::orvan3_main); }
