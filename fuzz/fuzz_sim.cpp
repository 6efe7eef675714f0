// libFuzzer target: arbitrary bytes run as a raw image on the simulator for a bounded number of
// cycles (see sim_fuzz_support.h). A problem found aborts.
#include <cstdio>
#include <cstdlib>

#include "sim_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = simfuzz::run_problem(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "sim: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
