#pragma once
#include "common/console.h"

/// Runs one ydisk command line (argv[0] the program's name); 0 on success, 1 when the operation
/// failed, 2 for a bad command line.
int run_ydisk(int argc, char** argv, const Console& console);
