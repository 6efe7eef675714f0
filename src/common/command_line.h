#pragma once
#include <getopt.h>

#include <string>

/// The option getopt_long has just refused, as the user wrote it, for the message: "-x" for a
/// short option (also inside a group such as "-xy", where the argument itself would mislead),
/// else the long option without any "=VALUE".
std::string refused_option(const char* const* argv, const option* long_options);
