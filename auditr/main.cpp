/*
 * Starts the program by handing the command line and auditr_main to pc::run_program, whose result
 * becomes the exit code.
 */
#include "auditr/auditr.h"
#include "pc/program.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, orvan::auditr_main); }
