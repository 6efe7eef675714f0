/*
 * Passes the command line to run_linker with a default Console and returns its result as the exit
 * status.
 */
#include "linker/run.h"

int main(int argc, char** argv) { return run_linker(argc, argv, Console{}); }
