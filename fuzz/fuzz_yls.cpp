// libFuzzer target of the language server: a client's byte stream, or a document and a
// sequence of edits (fuzz/yls_fuzz_support.h).
#include <cstdio>
#include <cstdlib>

#include "yls_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  std::string problem =
      ylsfuzz::run_one(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "fuzz_yls: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
