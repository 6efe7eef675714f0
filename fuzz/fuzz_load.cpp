// libFuzzer target: arbitrary bytes loaded as a program's file, disassembled and started (see
// load_fuzz_support.h). A problem found aborts.
#include <cstdio>
#include <cstdlib>

#include "load_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static yolfuzz::Scratch scratch;
  std::string problem = loadfuzz::load_problem(scratch, data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "load: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
