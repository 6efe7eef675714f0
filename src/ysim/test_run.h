#pragma once
// One test run: a machine made as the program is loaded (and set up), the test's inputs, the
// routine entered as the test says, and every expectation compared.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ysim/annotate.h"
#include "ysim/test_file.h"

struct TestOutcome {
  bool passed = false;
  /// From the routine's first instruction up to and including the one that returned.
  uint64_t cycles = 0;
  uint64_t instructions = 0;
  /// One line per failed expectation ("R1 = >0001, expected >0000"), the first one first.
  std::vector<std::string> failures;
  /// Where the test stopped and the last instructions (failed tests only).
  std::vector<std::string> details;
};

/// What a run gathers besides the outcome.
struct TestExtras {
  /// Counts of what ran, added to (nullptr: none gathered).
  Coverage* coverage = nullptr;
  /// Folder of the dumps of a failed test: DIR/STEM/TEST.mem, .vram, .png, .trace ("": none).
  std::string dump_dir;
  /// Held while dumps are written: the temporary files' table is the process's (for the
  /// interrupt handler that removes them), so tests on several threads write one at a time.
  std::mutex* file_lock = nullptr;
};

/// Runs one test of a file; a dump that cannot be written is a failure line of its own.
TestOutcome run_test(const TestFile& file, const TestCase& test, const TestExtras& extras);

/// Whether the file's program goes into its machine (every byte where there is RAM, a
/// cartridge the machine can hold); false with the reason.
bool program_fits_machine(const TestFile& file, std::string* error);
