// libFuzzer target: arbitrary bytes as a TIFILES file (or one with the older header), and as the
// contents of a new file of each kind (see disk_fuzz_support.h). A problem found aborts.
#include <cstdio>
#include <cstdlib>

#include "disk_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = diskfuzz::tifiles_problem(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "tifiles: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
