// The shipped example programs assemble without errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/run_support.h"

namespace fs = std::filesystem;

TEST(Examples, AssembleWithoutErrors) {
  fs::path examples = fs::path(YOL_SOURCE_DIR) / "examples";
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() == ".yol") sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  ASSERT_FALSE(sources.empty());
  for (const fs::path& source : sources) {
    TempDir dir;
    std::string name = source.stem().string();
    dir.write(name + ".yol", read_file(source.string()));
    // Files that the examples COPY sit beside them.
    for (const auto& entry : fs::directory_iterator(examples)) {
      if (entry.path().extension() == ".inc") {
        dir.write(entry.path().filename().string(), read_file(entry.path().string()));
      }
    }
    RunResult run = run_in_process(dir, {"-o" + name, "-l" + name, name});
    EXPECT_EQ(run.status, 0) << name << "\n" << run.out;
    EXPECT_NE(run.out.find("Errors: 0\n"), std::string::npos) << name << "\n" << run.out;
    EXPECT_EQ(run.out.find("REF'd but not used"), std::string::npos) << name;
    EXPECT_FALSE(dir.read(name + ".x99").empty()) << name;
  }
}
