#pragma once
// A file of tests for `ysim test`, read from TOML: the program, the machine and the tests, each
// a routine to call with its inputs and what to expect. Everything is checked and every address
// resolved when the file is read, so that a test file with a fault runs no test at all.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/loader.h"
#include "sim/symbols.h"
#include "ysim/program_build.h"

/// How the runner enters the routine.
enum class EntryKind : uint8_t { CALL, BLWP, JUMP };

/// Bits of the status register, as test files name them.
struct StatusBits {
  /// LGT, AGT, EQ, C, OV, OP, X: each given or not.
  std::array<std::optional<bool>, 7> bits;
  std::optional<uint8_t> mask;
  bool empty() const {
    for (const auto& b : bits) {
      if (b) return false;
    }
    return !mask;
  }
};

/// The names of the status bits, in StatusBits order, and their bits in ST.
constexpr const char* STATUS_NAMES[] = {"LGT", "AGT", "EQ", "C", "OV", "OP", "X"};
constexpr uint16_t STATUS_MASKS[] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200};

/// Bytes at an address of memory or video memory.
struct MemoryValue {
  enum class Kind : uint8_t { BYTES, WORDS, TEXT };
  /// The address as written, for messages.
  std::string where;
  uint16_t address = 0;
  Kind kind = Kind::BYTES;
  /// The bytes (words are stored high byte first).
  std::vector<uint8_t> bytes;
};

/// What a test sets before the routine runs.
struct TestInputs {
  std::array<std::optional<uint16_t>, 16> registers;
  std::optional<uint16_t> wp;
  StatusBits status;
  std::vector<MemoryValue> memory;
  std::vector<MemoryValue> vram;
  std::vector<std::pair<uint16_t, bool>> cru;
  std::optional<std::string> keys;
};

/// A row of the screen to expect.
struct ScreenRow {
  int row = 0;
  std::string text;
};

struct TestExpect {
  std::array<std::optional<uint16_t>, 16> registers;
  StatusBits status;
  std::vector<MemoryValue> memory;
  std::vector<MemoryValue> vram;
  std::vector<ScreenRow> screen;
  std::optional<int> exit;
  std::optional<uint64_t> max_cycles;
  std::optional<uint64_t> max_instructions;
  std::optional<bool> returns;
  /// Ranges the routine may change (the test's workspace always); none given: anything.
  std::optional<std::vector<SimRange>> writes_only;
};

struct TestCase {
  /// The test's name, NAME or NAME[i] for a case of a table.
  std::string name;
  /// One of a table of cases (name NAME[i]).
  bool is_case = false;
  int line = 0;
  EntryKind entry = EntryKind::CALL;
  /// The routine, or the BLWP vector.
  uint16_t target = 0;
  std::optional<uint16_t> until;
  /// A routine of this test called with BL after the file's setup.
  std::optional<uint16_t> setup;
  TestInputs inputs;
  TestExpect expect;
};

/// A test file read, its program loaded.
struct TestFile {
  /// The file as named on the command line.
  std::string path;
  /// Its name without folder and .toml: the JUnit class name and the dump folder.
  std::string stem;
  /// The folder of its dumps inside --dump-dir: the stem, or STEM-2, STEM-3, ... for a file
  /// whose stem an earlier file on the command line has.
  std::string dump_folder;
  /// "ti99" or "bare".
  std::string machine = "ti99";
  uint64_t timeout_cycles = 1'000'000;
  bool interrupts = false;
  std::optional<uint16_t> setup;
  LoadedProgram program;
  /// The line of the program key, for messages about loading it.
  int program_line = 1;
  ProgramSources sources;
  std::vector<TestCase> tests;
};

/// Reads a test file, assembles and loads its program and resolves every address; false with
/// messages "FILE:LINE: message" when anything is wrong.
bool read_test_file(const std::string& path, TestFile* file, std::vector<std::string>* errors);
