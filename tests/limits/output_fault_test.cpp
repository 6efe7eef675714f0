// Output files that cannot be written (a full device): the run stops with "Fatal Error: Can't
// write file NAME" and status 999, and never reports success over an incomplete file. The full
// device is /dev/full, reached through a symbolic link under the output's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/console.h"
#include "support/run_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int FATAL = 999;

class OutputFault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  }
  /// Makes name in the run directory a link to the full device.
  void full_device_at(const std::string& name) {
    fs::create_symlink("/dev/full", fs::path(dir.path()) / name);
  }

  TempDir dir;
};

const char SMALL_PROGRAM[] = "       IDT  'SMALL'\n       DATA 1,2,3\n       END\n";

/// Enough object records and listing lines to overflow any stream buffer in pass 2.
std::string large_program() {
  std::string source;
  // A word takes five columns of an object record or more: twice the output buffer's size.
  for (int k = 0; k < OUTPUT_BUFFER_SIZE / 2; k++)
    source += "       DATA " + std::to_string(k) + "\n";
  return source + "       END\n";
}

void expect_write_failure(const RunResult& run, const std::string& name) {
  EXPECT_EQ(run.status, FATAL);
  std::string message = "Fatal Error: Can't write file " + name + "\n";
  ASSERT_GE(run.out.size(), message.size()) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message) << run.out;
  EXPECT_EQ(run.out.find("Errors: "), std::string::npos);
  EXPECT_EQ(run.out.find("Assembler done"), std::string::npos);
}

TEST_F(OutputFault, ObjectFileOnFullDeviceSmallProgram) {
  // Everything fits in the stream buffer: the failure shows when the file is closed.
  dir.write("t.yol", SMALL_PROGRAM);
  full_device_at("t.x99");
  expect_write_failure(run_in_process(dir, {"-ot", "t"}), "t.x99");
}

TEST_F(OutputFault, ObjectFileOnFullDeviceLargeProgram) {
  dir.write("t.yol", large_program());
  full_device_at("t.x99");
  expect_write_failure(run_in_process(dir, {"-ot", "-lt", "t"}), "t.x99");
}

TEST_F(OutputFault, ListingFileOnFullDevice) {
  for (const std::string& source : {std::string(SMALL_PROGRAM), large_program()}) {
    TempDir run_dir;
    run_dir.write("t.yol", source);
    fs::create_symlink("/dev/full", fs::path(run_dir.path()) / "t.l99");
    expect_write_failure(run_in_process(run_dir, {"-ot", "-lt", "t"}), "t.l99");
  }
}

TEST_F(OutputFault, ListingMovedByListToFullDevice) {
  for (const std::string& body : {std::string("       DATA 1\n"), large_program()}) {
    TempDir run_dir;
    run_dir.write("t.yol", "       LIST \"x\"\n" + body + "       END\n");
    fs::create_symlink("/dev/full", fs::path(run_dir.path()) / "x");
    expect_write_failure(run_in_process(run_dir, {"-ot", "-lt", "t"}), "x");
    // Without a listing option the LIST file is the only listing.
    expect_write_failure(run_in_process(run_dir, {"-ot", "t"}), "x");
  }
}

TEST_F(OutputFault, ListingLeftByListNamesTheFileThatFailed) {
  // The first listing cannot be written; LIST closes it on its way to another file, and the
  // message names the file whose data was lost.
  dir.write("t.yol", "       DATA 1\n       LIST \"x\"\n       DATA 2\n       END\n");
  full_device_at("t.l99");
  expect_write_failure(run_in_process(dir, {"-ot", "-lt", "t"}), "t.l99");
}

TEST_F(OutputFault, ProcessExitStatusShowsTheFatalStop) {
  // Through the program itself: 999 reaches the shell as its low byte.
  dir.write("t.yol", SMALL_PROGRAM);
  full_device_at("t.x99");
  RunResult run = run_binary(dir, {"-ot", "t"});
  EXPECT_EQ(run.status, FATAL & 0xFF);
  EXPECT_NE(run.out.find("Fatal Error: Can't write file t.x99\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Errors: "), std::string::npos);
}

TEST_F(OutputFault, WritableOutputsStillSucceed) {
  // The same runs with ordinary files end with status 0, so the faults above are the device's.
  dir.write("t.yol", "       LIST \"x\"\n       DATA 1\n       END\n");
  RunResult run = run_in_process(dir, {"-ot", "-lt", "t"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Errors: 0\n"), std::string::npos);
  EXPECT_FALSE(dir.read("x").empty());
}

}  // namespace
