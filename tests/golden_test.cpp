// Whole-run golden cases: tests/golden/NAME.yol with its expected console output, object file,
// listing and exit status. Optional files beside it:
//   NAME.args    arguments, one per line (default: -oNAME, -lNAME, NAME)
//   NAME.files/  further files copied into the run directory (COPY files)
//   NAME.out     expected standard output     NAME.err  expected standard error (default empty)
//   NAME.x99     expected object file         NAME.l99  expected listing
//   NAME.status  expected exit status (default 0)
// With YOL_UPDATE_GOLDEN=1 the expected files are rewritten from the actual results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../fuzz/json_check.h"
#include "support/run_support.h"

namespace fs = std::filesystem;

static fs::path golden_dir() { return fs::path(YOL_SOURCE_DIR) / "tests" / "golden"; }

static std::vector<std::string> golden_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(golden_dir())) {
    if (entry.path().extension() == ".yol") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

static std::vector<std::string> golden_args(const std::string& name) {
  fs::path file = golden_dir() / (name + ".args");
  if (!fs::exists(file)) return {"-o" + name, "-l" + name, name};
  std::vector<std::string> args;
  std::istringstream lines(read_file(file.string()));
  std::string line;
  while (std::getline(lines, line)) args.push_back(line);
  return args;
}

static void check_or_update(const std::string& name, const std::string& extension,
                            const std::string& actual, bool optional) {
  fs::path file = golden_dir() / (name + extension);
  if (std::getenv("YOL_UPDATE_GOLDEN") != nullptr) {
    if (!optional || !actual.empty()) std::ofstream(file, std::ios::binary) << actual;
    return;
  }
  if (!fs::exists(file)) {
    if (!optional) {
      ADD_FAILURE() << file << " is missing";
    } else {
      EXPECT_EQ(actual, "") << name << extension;
    }
    return;
  }
  EXPECT_EQ(actual, read_file(file.string())) << name << extension;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesExpectedOutputs) {
  const std::string name = GetParam();
  TempDir dir;
  dir.write(name + ".yol", read_file((golden_dir() / (name + ".yol")).string()));
  fs::path extra = golden_dir() / (name + ".files");
  if (fs::exists(extra)) {
    for (const auto& entry : fs::directory_iterator(extra)) {
      dir.write(entry.path().filename().string(), read_file(entry.path().string()));
    }
  }
  RunResult run = run_in_process(dir, golden_args(name));
  check_or_update(name, ".out", run.out, false);
  check_or_update(name, ".err", run.err, true);
  check_or_update(name, ".x99", dir.read(name + ".x99"), true);
  check_or_update(name, ".l99", dir.read(name + ".l99"), true);
  fs::path status_file = golden_dir() / (name + ".status");
  if (std::getenv("YOL_UPDATE_GOLDEN") != nullptr) {
    if (run.status != 0) std::ofstream(status_file) << run.status << "\n";
  } else {
    int expected = fs::exists(status_file) ? std::atoi(read_file(status_file.string()).c_str()) : 0;
    EXPECT_EQ(run.status, expected) << name;
  }
}

/// A line that --diagnostics=gnu writes: FILE:LINE[:COLUMN]: error|warning|note: or FILE: fatal
/// error:
static bool is_gnu_line(const std::string& line) {
  static const std::regex FORM(
      R"(^[^:]+(:[0-9]+(:[0-9]+)?)?: (error|warning|note|fatal error): .*$)");
  return std::regex_match(line, FORM);
}

// The messages for editors go to standard error only, and the symbol table only to the end of
// the listing: every other output stays as it was. The classic text on standard error (of a
// fatal stop) stays there too, except under JSON, where its record stands for it.
TEST_P(Golden, LongOptionsLeaveEveryOtherOutputAsItWas) {
  if (std::getenv("YOL_UPDATE_GOLDEN") != nullptr) GTEST_SKIP();
  const std::string name = GetParam();
  for (const std::string option : {"--diagnostics=gnu", "--diagnostics=json", "--symbols"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    dir.write(name + ".yol", read_file((golden_dir() / (name + ".yol")).string()));
    fs::path extra = golden_dir() / (name + ".files");
    if (fs::exists(extra)) {
      for (const auto& entry : fs::directory_iterator(extra)) {
        dir.write(entry.path().filename().string(), read_file(entry.path().string()));
      }
    }
    std::vector<std::string> args = golden_args(name);
    args.insert(args.begin(), option);
    RunResult run = run_in_process(dir, args);
    EXPECT_EQ(run.out, read_file((golden_dir() / (name + ".out")).string()));
    EXPECT_EQ(dir.read(name + ".x99"), read_file((golden_dir() / (name + ".x99")).string()));
    std::string listing = read_file((golden_dir() / (name + ".l99")).string());
    if (option == "--symbols") {
      EXPECT_EQ(dir.read(name + ".l99").substr(0, listing.size()), listing);
    } else {
      EXPECT_EQ(dir.read(name + ".l99"), listing);
    }
    fs::path status_file = golden_dir() / (name + ".status");
    int expected = fs::exists(status_file) ? std::atoi(read_file(status_file.string()).c_str()) : 0;
    EXPECT_EQ(run.status, expected);
    // What is left of standard error after the classic text is taken out is editor lines only.
    std::string err = run.err;
    std::string classic = read_file((golden_dir() / (name + ".err")).string());
    if (option == "--symbols") {
      EXPECT_EQ(err, classic);
      continue;
    }
    bool json = option == "--diagnostics=json";
    size_t at = classic.empty() ? std::string::npos : err.find(classic);
    if (json) {
      EXPECT_EQ(at, std::string::npos) << err;
    } else if (!classic.empty()) {
      ASSERT_NE(at, std::string::npos) << err;
      err.erase(at, classic.size());
    }
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(json ? is_flat_json_object(line) : is_gnu_line(line)) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(golden_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string id = info.param;
                           for (char& c : id) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return id;
                         });
