/*
 * Hands primer_main to run_program and returns its result as the exit status.
 */
#include "pc/program.h"
#include "primer/primer.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, orvan::primer_main); }
