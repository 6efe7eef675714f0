#include "common/command_line.h"

#include <cerrno>
#include <cstdio>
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

bool flush_standard_output(const Console& console, const char* program) {
  errno = 0;
  if (std::fflush(console.out) == 0 && std::ferror(console.out) == 0) return true;
  int cause = errno != 0 ? errno : EIO;
  std::fprintf(console.err, "%s: can't write standard output: %s\n", program,
               std::strerror(cause));
  return false;
}

int close_standard_output(const char* program, int status) {
  // A failure the run has seen is already reported; the stream keeps its error indicator.
  bool reported = std::ferror(stdout) != 0;
  errno = 0;
  if (std::fclose(stdout) == 0 || reported) return status;
  int cause = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "%s: can't write standard output: %s\n", program, std::strerror(cause));
  return status == 0 ? 1 : status;
}
