// libFuzzer target: arbitrary bytes as a sector disk image, listed, checked, extracted and
// changed (see disk_fuzz_support.h). A problem found aborts, so the fuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "disk_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = diskfuzz::disk_image_problem(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "disk image: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
