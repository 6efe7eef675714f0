/*
 * Hands the arguments to run_ysim and returns its result.
 */
#include "ysim/ysim.h"

int main(int argc, char** argv) { return run_ysim(argc, argv, Console{}); }
