#pragma once
// Reading the long options of yol's command line.
#include "output/run_options.h"

/// What reading one argument as a long option gave; REPEATED is a --define of a name already given.
enum class LongOptionResult { NOT_LONG, TAKEN, BAD, REPEATED };

/// Reads an argument of the form --name or --name=value, compared whole (never abbreviated).
/// NOT_LONG when the argument is no known long option, so the described rules decide it; BAD
/// when a known option has a value it does not take, and then bad_option names the option
/// (without its value, so no argument text is echoed).
LongOptionResult parse_long_option(const char* argument, AssemblerOptions& options,
                                   const char** bad_option);
