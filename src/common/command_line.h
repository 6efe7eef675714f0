#pragma once
#include <getopt.h>

#include <string>

/// The option getopt_long has just refused, as the user wrote it, for the message: "-x" for a
/// short option (also inside a group such as "-xy", where the argument itself would mislead),
/// else the long option without any "=VALUE".
std::string refused_option(const char* const* argv, const option* long_options);

#include "common/console.h"

/// Flushes what a run wrote to console.out; when some of it is lost (a full disk, a pipe whose
/// reader is gone), says so on console.err ("PROGRAM: can't write standard output: REASON")
/// and returns false: a run whose output is lost has failed.
bool flush_standard_output(const Console& console, const char* program);

/// For a program's main after its run: closes standard output, where a last failure can still
/// show; one not reported before is reported and makes a successful run's status 1.
int close_standard_output(const char* program, int status);
