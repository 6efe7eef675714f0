#pragma once
#include "driver/console.h"

/// Runs one whole assembly for the arguments after the program name; gives the exit status.
int run_assembly(int count, const char* const* arguments, const Console& console);
