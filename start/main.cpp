/*
 * Hands start_main to run_program and returns its result as the exit status.
 */
#include "pc/program.h"
#include "start/start.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, orvan::start_main); }
