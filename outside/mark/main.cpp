/*
 * Gives mark_main to pc::run_program, whose result is the exit code.
 */
#include "outside/mark/mark.h"
#include "pc/program.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, outside::mark_main); }
