// The three programs one after another, as a user runs them: a shipped example assembled,
// linked into option 5 program files and put on a disk, which then holds the linker's files
// byte for byte under their chain's names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_support.h"

namespace fs = std::filesystem;

namespace {

// Runs a command in the folder, its output in "out" and its errors added to "log".
int shell(const TempDir& dir, const std::string& command) {
  std::string line = "cd '" + dir.path() + "' && SOURCE_DATE_EPOCH=0 " + command + " >out 2>>log";
  int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(Pipeline, SourceToBootableDisk) {
  TempDir dir;
  for (const char* name : {"typer", "typer_screen", "typer_keys"}) {
    fs::copy_file(fs::path(YOL_SOURCE_DIR) / "examples" / (std::string(name) + ".yol"),
                  fs::path(dir.path()) / (std::string(name) + ".yol"));
    ASSERT_EQ(shell(dir, std::string(YOL_BINARY) + " -o" + name + " " + name), 0)
        << dir.read("log");
  }
  const std::string ydisk = YDISK_BINARY;
  ASSERT_EQ(shell(dir, std::string(YLD_BINARY) +
                           " --ea5 TYPER1 --entry START typer.x99 typer_screen.x99 typer_keys.x99"),
            0)
      << dir.read("log");
  ASSERT_EQ(shell(dir, ydisk + " create typer.dsk --size sssd"), 0) << dir.read("log");
  ASSERT_EQ(shell(dir, ydisk + " add typer.dsk TYPER1 TYPER2 TYPER3 typer.x99"), 0)
      << dir.read("log");
  EXPECT_EQ(shell(dir, ydisk + " check typer.dsk"), 0) << dir.read("log");
  ASSERT_EQ(shell(dir, ydisk + " list typer.dsk"), 0) << dir.read("log");
  std::string catalogue = dir.read("out");
  for (const char* line : {"\nTYPER1           2  PROGRAM", "\nTYPER2           2  PROGRAM",
                           "\nTYPER3           2  PROGRAM", "\nTYPER            4  DIS/FIX 80"}) {
    EXPECT_NE(catalogue.find(line), std::string::npos) << line << "\n" << catalogue;
  }
  fs::create_directory(fs::path(dir.path()) / "back");
  ASSERT_EQ(shell(dir, ydisk + " extract typer.dsk -o back"), 0) << dir.read("log");
  for (const char* name : {"TYPER1", "TYPER2", "TYPER3"}) {
    EXPECT_TRUE(dir.read(std::string("back/") + name) == dir.read(name)) << name;
  }
  EXPECT_TRUE(dir.read("back/TYPER") == dir.read("typer.x99"));
  EXPECT_EQ(shell(dir, ydisk + " bogus"), 2);
}

}  // namespace
