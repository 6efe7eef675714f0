// Runs the assembler with arbitrary argument vectors (the input split on NUL bytes), confined to a
// scratch directory in which every source name that does not exist reads a small fixed program.
// The status must be one the program documents: 0 or 1 after an assembly (agreeing with its
// summary), 0 for --help and --version, 2 for a bad command line, 999 for a fatal stop.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  yolfuzz::fuzz_environment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  yolfuzz::FuzzEnvironment& env = yolfuzz::fuzz_environment();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string problem = yolfuzz::command_line_and_check(env.scratch, bytes, env.out, env.err);
  if (!problem.empty()) {
    std::fprintf(stderr, "yol fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
