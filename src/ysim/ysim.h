#pragma once
#include "common/console.h"

/// Exit status of a run whose command line is bad.
constexpr int YSIM_USAGE_STATUS = 2;
/// Exit status when a file cannot be read, linked or loaded (the program never ran).
constexpr int YSIM_LOAD_STATUS = 1;

/// Runs ysim with its arguments (argv[0] is the program's name): loads the program, runs it and
/// writes the outputs asked for, or disassembles it; a first argument naming a subcommand runs
/// that. The exit status: the program's own, 0, 124 or 125 by how the run stopped; 1 when a
/// file cannot be read, linked or loaded or an output cannot be written; 2 for a bad command
/// line.
int run_ysim(int argc, char** argv, const Console& console);
