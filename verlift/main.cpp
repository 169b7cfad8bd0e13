/*
 * Starts VERLIFT by handing its entry function to pc::run_program.
 */
#include "pc/program.h"
#include "verlift/verlift.h"

int main(int argc, char** argv) { return pc::run_program(argc, argv, orvan::verlift_main); }
