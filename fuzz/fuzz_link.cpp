// Reads arbitrary bytes as one or several object files (see link_fuzz_support.h), dumps and links
// them and makes every output. A read or link that fails without a message, an output that does
// not agree with the linked memory, a crash or a sanitizer report aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "link_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string problem = yolfuzz::link_and_check(bytes);
  if (!problem.empty()) {
    std::fprintf(stderr, "yld fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
