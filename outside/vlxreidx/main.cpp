/*
 * Gives vlxreidx_main to pc::run_program, whose result is the exit code.
 */
#include "outside/vlxreidx/vlxreidx.h"
#include "pc/program.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, outside::vlxreidx_main); }
