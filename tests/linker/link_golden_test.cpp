// Whole runs from sources to linked files: each directory tests/link_golden/CASE/ holds
//   *.yol       sources, each assembled by yol into NAME.x99 (it must assemble without errors)
//   examples    optional: names of sources in examples/ to assemble as well, one per line
//   args        the arguments of yld, one per line
//   expected/   every file the run writes, byte for byte, and the console's text in stdout and
//               stderr and the exit status in status (absent: empty, empty, 0)
// No file beyond the expected ones may be written. With YOL_UPDATE_GOLDEN=1 expected/ is
// rewritten from the actual run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "linker/link_support.h"

namespace fs = std::filesystem;

namespace {

fs::path cases_dir() { return fs::path(YOL_SOURCE_DIR) / "tests" / "link_golden"; }

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(cases_dir())) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  if (!fs::exists(file)) return lines;
  std::istringstream text(read_file(file.string()));
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

std::set<std::string> file_names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

/// Copies the case's sources into dir and assembles each; gives the names of the files there.
std::set<std::string> assemble_sources(const fs::path& source_dir, const TempDir& dir) {
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(source_dir)) {
    if (entry.path().extension() == ".yol") sources.push_back(entry.path());
  }
  for (const std::string& name : lines_of(source_dir / "examples")) {
    sources.push_back(fs::path(YOL_SOURCE_DIR) / "examples" / name);
  }
  for (const fs::path& source : sources) {
    std::string name = source.stem().string();
    dir.write(name + ".yol", read_file(source.string()));
    RunResult run = run_in_process(dir, {"-o" + name, name});
    EXPECT_EQ(run.status, 0) << name << "\n" << run.out;
  }
  return file_names(dir.path());
}

class LinkGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(LinkGolden, WritesTheExpectedFiles) {
  const fs::path case_dir = cases_dir() / GetParam();
  const fs::path expected = case_dir / "expected";
  TempDir dir;
  std::set<std::string> before = assemble_sources(case_dir, dir);
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  RunResult run = linktest::run_yld(dir, lines_of(case_dir / "args"));
  std::map<std::string, std::string> actual = {
      {"stdout", run.out}, {"stderr", run.err}, {"status", std::to_string(run.status) + "\n"}};
  for (const std::string& name : file_names(dir.path())) {
    if (before.count(name) == 0) actual[name] = dir.read(name);
  }
  if (std::getenv("YOL_UPDATE_GOLDEN") != nullptr) {
    fs::remove_all(expected);
    fs::create_directories(expected);
    for (const auto& [name, bytes] : actual) {
      bool default_value =
          (name == "status" && bytes == "0\n") || (name.rfind("std", 0) == 0 && bytes.empty());
      if (!default_value) std::ofstream(expected / name, std::ios::binary) << bytes;
    }
    return;
  }
  std::set<std::string> wanted = {"stdout", "stderr", "status"};
  if (fs::exists(expected)) {
    for (const std::string& name : file_names(expected.string())) wanted.insert(name);
  }
  for (const std::string& name : wanted) {
    fs::path file = expected / name;
    std::string want =
        fs::exists(file) ? read_file(file.string()) : (name == "status" ? "0\n" : "");
    EXPECT_EQ(actual.count(name) ? actual[name] : "(not written)", want)
        << GetParam() << ": " << name;
  }
  for (const auto& [name, bytes] : actual) {
    EXPECT_TRUE(wanted.count(name)) << GetParam() << ": " << name << " was written";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkGolden, ::testing::ValuesIn(case_names()));

}  // namespace
