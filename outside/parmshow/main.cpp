/*
 * Gives parmshow_main to pc::run_program, whose result is the exit code.
 */
#include "outside/parmshow/parmshow.h"
#include "pc/program.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, orvan::parmshow_main); }
