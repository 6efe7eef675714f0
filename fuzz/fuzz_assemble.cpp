// Assembles arbitrary bytes as a source file, with object file and listing, confined to a scratch
// directory. Any outcome other than an ordinary end (status 0 or 1, its summary agreeing with the
// status, a well-formed object file) or a fatal stop (999) aborts, as do sanitizer reports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"

static yolfuzz::Scratch* scratch;
static std::FILE* console_out_file;
static std::FILE* console_err_file;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  scratch = new yolfuzz::Scratch;
  console_out_file = std::tmpfile();
  console_err_file = std::fopen("/dev/null", "w");
  if (console_out_file == nullptr || console_err_file == nullptr) std::abort();
  std::atexit([] { delete scratch; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string source(reinterpret_cast<const char*>(data), size);
  int status = 0;
  std::string problem =
      yolfuzz::assemble_and_check(*scratch, source, console_out_file, console_err_file, &status);
  if (!problem.empty()) {
    std::fprintf(stderr, "yol fuzz: %s (status %d)\n", problem.c_str(), status);
    std::abort();
  }
  return 0;
}
