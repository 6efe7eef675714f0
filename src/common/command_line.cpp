#include "common/command_line.h"

#include <cstring>

std::string refused_option(const char* const* argv, const option* long_options) {
  const char* argument = optind > 0 ? argv[optind - 1] : "";
  std::string written(argument, std::strcspn(argument, "="));
  // getopt_long leaves 0 in optopt for an unknown long option, the option's value for a known
  // one given a value it does not take, and the character for a short option; inside a group
  // optind still points at the argument before the group.
  if (optopt == 0) return written;
  if (written.starts_with("--")) {
    for (const option* o = long_options; o->name != nullptr; o++) {
      if (written.substr(2) == o->name && o->val == optopt) return written;
    }
  }
  if (optopt < 0x7F) return std::string("-") + static_cast<char>(optopt);
  return written;
}
