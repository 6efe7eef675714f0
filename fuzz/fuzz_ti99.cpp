// libFuzzer target: arbitrary bytes run on the TI-99/4A machine with the console's devices and
// stand-ins, with typed keys, for a bounded number of cycles (see ti99_fuzz_support.h). A
// problem found aborts.
#include <cstdio>
#include <cstdlib>

#include "ti99_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = ti99fuzz::run_problem(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "ti99: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
