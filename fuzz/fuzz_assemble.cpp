// Assembles arbitrary bytes as a source file, with object file and listing, confined to a scratch
// directory. Any outcome other than an ordinary end (status 0 or 1, its summary agreeing with the
// status, a well-formed object file) or a fatal stop (999) aborts, as do sanitizer reports.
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
  std::string source(reinterpret_cast<const char*>(data), size);
  int status = 0;
  std::string problem = yolfuzz::assemble_and_check(env.scratch, source, env.out, env.err, &status);
  if (!problem.empty()) {
    std::fprintf(stderr, "yol fuzz: %s (status %d)\n", problem.c_str(), status);
    std::abort();
  }
  return 0;
}
