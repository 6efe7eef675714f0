/*
 * Looks up a command-line define by linear search; the first match in order wins.
 */
#include "output/run_options.h"

#include "common/ascii_case.h"

const CommandLineDefine* find_define(const AssemblerOptions& options, const char* name) {
  for (int i = 0; i < options.define_count; i++) {
    if (equal_ignoring_case(options.defines[i].name, name)) return &options.defines[i];
  }
  return nullptr;
}
