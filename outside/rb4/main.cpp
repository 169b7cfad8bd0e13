/*
 * Gives rb4_main to pc::run_program, whose result is the exit code.
 */
#include "outside/rb4/rb4.h"
#include "pc/program.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, outside::rb4_main); }
