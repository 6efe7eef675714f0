#pragma once
#include "common/console.h"

/// `ysim test [OPTION]... FILE.toml...` (argv[0] is "test"): reads every test file, then runs
/// the tests and reports them. Exit status 0 when all pass, 1 when any fails, 2 for a bad
/// command line or test file.
int run_ysim_test(int argc, char** argv, const Console& console);
