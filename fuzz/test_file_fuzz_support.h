#pragma once
// The test runner's fuzz check, shared by fuzz_test_file and the replay test. An input is
//   a TOML test file, read beside a small library source (lib.yol) whose routines it may name;
//   when it reads, up to four of its tests run, each for at most TIMEOUT cycles, with the
//   annotation gathered, and the modules' listings are annotated; or
//   a first byte 0 and a listing's text, annotated as a module's listing linked at >A000.
// Nothing may crash, read outside a buffer or hang; a test that fails says why. Inputs that
// name a path with '/' are passed over: the runner reads the files a test file names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "ysim/annotate.h"
#include "ysim/test_file.h"
#include "ysim/test_run.h"

namespace testfuzz {

constexpr uint64_t TIMEOUT = 20'000;
constexpr size_t TESTS_RUN = 4;

/// The routines a fuzzed test file may call: a return, a loop, a BLWP routine, an exit.
constexpr char LIBRARY[] =
    "       DEF  ADD,LOOP,VEC,QUIT,BUF\n"
    "ADD    A    R1,R2\n"
    "       RT\n"
    "LOOP   DEC  R0\n"
    "       JNE  LOOP\n"
    "       RT\n"
    "VEC    DATA >8320,SWAP\n"
    "SWAP   MOV  *R13,R0\n"
    "       SWPB R0\n"
    "       MOV  R0,*R13\n"
    "       RTWP\n"
    "QUIT   LI   R0,3\n"
    "       MOV  R0,@>1FFE\n"
    "BUF    DATA 0,0,0,0\n"
    "       END\n";

inline std::string& scratch_path() {
  static std::string path;
  return path;
}

/// Removes the scratch folder when the process ends.
inline void remove_scratch() {
  const std::string& path = scratch_path();
  if (path.empty()) return;
  std::remove((path + "/t.toml").c_str());
  std::remove((path + "/lib.yol").c_str());
  rmdir(path.c_str());
}

/// The scratch folder of this process, with the library in it.
inline const std::string& scratch() {
  std::string& path = scratch_path();
  if (path.empty()) {
    char name[] = "/tmp/yol-testfuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    path = name;
    std::atexit(remove_scratch);
    std::FILE* f = std::fopen((path + "/lib.yol").c_str(), "wb");
    if (f) {
      std::fputs(LIBRARY, f);
      std::fclose(f);
    }
  }
  return path;
}

inline std::string annotate_listing(const std::string& text) {
  LoadedProgram program;
  ListedModule module;
  module.listing = text;
  module.base = 0xA000;
  module.linked = true;
  Coverage coverage;
  for (size_t i = 0; i < coverage.executions.size(); i += 7) coverage.executions[i] = i;
  coverage.calls[0xA000].add(10);
  std::string out = annotated_listing(module, program, coverage);
  return out.empty() && !text.empty() ? "an annotated listing of text is empty" : "";
}

inline std::string run_problem(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!text.empty() && text[0] == '\0') return annotate_listing(text.substr(1));
  if (text.find('/') != std::string::npos) return "";
  const std::string path = scratch() + "/t.toml";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  TestFile file;
  std::vector<std::string> errors;
  if (!read_test_file(path, &file, &errors)) {
    if (errors.empty()) return "a test file was refused without a message";
    return "";
  }
  file.timeout_cycles = std::min(file.timeout_cycles, TIMEOUT);
  Coverage coverage;
  TestExtras extras;
  extras.coverage = &coverage;
  for (size_t i = 0; i < file.tests.size() && i < TESTS_RUN; i++) {
    TestOutcome o = run_test(file, file.tests[i], extras);
    if (o.passed != o.failures.empty()) return "a test's outcome and its failures disagree";
    if (o.cycles > TIMEOUT + 1000 && o.passed) return "a test ran past its timeout and passed";
  }
  for (const ListedModule& m : file.sources.modules) {
    if (m.linked) annotated_listing(m, file.program, coverage);
  }
  return "";
}

}  // namespace testfuzz
