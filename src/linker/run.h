#pragma once
#include "common/console.h"

/// Exit status of a run whose command line is bad.
constexpr int LINKER_USAGE_STATUS = 2;

/// Runs yld with its arguments (argv[0] is the program's name): reads the object files, links
/// them and writes the requested outputs, or dumps object files. The exit status: 0 success, 1
/// a bad object file, a link error or a failed write, 2 a bad command line.
int run_linker(int argc, const char* const* argv, const Console& console);
