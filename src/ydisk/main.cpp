/*
 * Hands the command line to run_ydisk with a default Console.
 */
#include "ydisk/ydisk.h"

int main(int argc, char** argv) { return run_ydisk(argc, argv, Console{}); }
