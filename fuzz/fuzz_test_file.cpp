// libFuzzer target: arbitrary bytes as a test file of ysim test, or as a listing to annotate
// (see test_file_fuzz_support.h). A problem found aborts.
#include <cstdio>
#include <cstdlib>

#include "test_file_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = testfuzz::run_problem(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "test_file: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
