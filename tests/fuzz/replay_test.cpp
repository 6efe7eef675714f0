// Replays the saved fuzz corpus and every input that ever made a fuzz target fail, through the
// same confined runs and checks as the fuzz targets: each run ends ordinarily (status 0 or 1,
// its summary agreeing, a well-formed object file) or with a fatal stop (999). Under the
// sanitizer build a read or write outside a buffer fails the test as well.
//   fuzz/corpus/assemble, fuzz/crashes/assemble          sources (fuzz_assemble)
//   fuzz/corpus/command_line, fuzz/crashes/command_line  NUL-separated arguments
//   fuzz/corpus/link, fuzz/crashes/link                  object files to link (fuzz_link)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "../../fuzz/fuzz_support.h"
#include "../../fuzz/link_fuzz_support.h"
#include "support/run_support.h"

namespace fs = std::filesystem;

namespace {

class Replay : public ::testing::TestWithParam<SavedFuzzInput> {};

TEST_P(Replay, EndsOrdinarilyOrStopsFatally) {
  const SavedFuzzInput& c = GetParam();
  std::string bytes = c.bytes();
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  yolfuzz::Scratch scratch;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  if (c.target == "assemble") {
    int status = -1;
    std::string problem = yolfuzz::assemble_and_check(scratch, bytes, out, err, &status);
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(status == 0 || status == 1 || status == FATAL_EXIT_STATUS) << status;
    // A second run of the same source gives the same bytes: nothing carries over between runs.
    std::string console = yolfuzz::console_text(out);
    std::string object = scratch.read("t.x99");
    std::string listing = scratch.read("t.l99");
    int again = -1;
    yolfuzz::assemble_and_check(scratch, bytes, out, err, &again);
    EXPECT_EQ(again, status);
    EXPECT_EQ(yolfuzz::console_text(out), console);
    EXPECT_EQ(scratch.read("t.x99"), object);
    EXPECT_EQ(scratch.read("t.l99"), listing);
  } else if (c.target == "link") {
    EXPECT_EQ(yolfuzz::link_and_check(bytes), "");
  } else {
    EXPECT_EQ(yolfuzz::command_line_and_check(scratch, bytes, out, err), "");
  }
  std::fclose(out);
  std::fclose(err);
}

INSTANTIATE_TEST_SUITE_P(Saved, Replay,
                         ::testing::ValuesIn(saved_fuzz_inputs({"assemble", "command_line", "link"})),
                         [](const ::testing::TestParamInfo<SavedFuzzInput>& info) {
                           return saved_fuzz_input_id(info.param);
                         });

// The harness itself: names from a source or a command line never leave the scratch directory.
TEST(ReplayScratch, MapsEveryNameInside) {
  yolfuzz::Scratch scratch;
  std::string dir = scratch.path_of("x");
  dir.resize(dir.size() - 1);
  struct {
    const char* name;
    const char* mapped;
  } const cases[] = {
      {"t.yol", "t.yol"},         {"/etc/passwd", "_etc_passwd"}, {"..", "_.."},
      {"../up", "_.._up"},        {"a/../../b", "a_.._.._b"},      {"", "_"},
      {".hidden", "_.hidden"},    {"dir/", "dir_"},
  };
  for (const auto& k : cases) EXPECT_EQ(scratch.path_of(k.name), dir + k.mapped) << k.name;
}

TEST(ReplayScratch, ListingAndCopyNamesStayInside) {
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  yolfuzz::Scratch scratch;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::string escape = "/tmp/yol-fuzz-escape-" + std::to_string(getpid());
  std::string source = "       LIST \"" + escape + "\"\n       COPY \"../missing\"\n"
                       "       DATA INCLAB,INCEQU\n       END\n";
  int status = -1;
  EXPECT_EQ(yolfuzz::assemble_and_check(scratch, source, out, err, &status), "");
  // The COPY of a missing name reads the small fixed text, whose symbols are then defined.
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(escape));
  std::string mapped = escape;
  std::replace(mapped.begin(), mapped.end(), '/', '_');
  EXPECT_TRUE(fs::exists(scratch.path_of(mapped.c_str())));
  std::fclose(out);
  std::fclose(err);
}

// The object file check used above must see the faults it is there for.
TEST(ReplayObjectCheck, AcceptsAWholeFileAndRejectsDamagedOnes) {
  Assembly a = assemble_text("       IDT  'CHECK'\n       DEF  A\n       REF  X\nA      DATA 1,X,A\n"
                             "       DATA X\n       END\n");
  ASSERT_EQ(a.run.status, 0) << a.run.out;
  const std::string& good = a.object;
  EXPECT_EQ(yolfuzz::object_file_problem(good), "");
  EXPECT_NE(yolfuzz::object_file_problem(""), "");
  EXPECT_NE(yolfuzz::object_file_problem(good.substr(0, good.size() - 81)), "");  // no trailer
  EXPECT_NE(yolfuzz::object_file_problem(good.substr(0, good.size() - 1)), "");   // cut short
  std::string bad_checksum = good;
  size_t seven = bad_checksum.find('7', 13);
  ASSERT_NE(seven, std::string::npos);
  bad_checksum[seven + 4] = bad_checksum[seven + 4] == '0' ? '1' : '0';
  EXPECT_NE(yolfuzz::object_file_problem(bad_checksum), "");
  std::string bad_sequence = good;
  bad_sequence[79] = '7';
  EXPECT_NE(yolfuzz::object_file_problem(bad_sequence), "");
  std::string bad_tag = good;
  bad_tag[13] = 'Z';
  EXPECT_NE(yolfuzz::object_file_problem(bad_tag), "");
}

TEST(ReplayObjectCheck, StandardErrorHoldsJsonRecordsOnly) {
  const std::string record =
      "{\"file\":\"t.yol\",\"line\":2,\"column\":null,\"severity\":\"fatal\",\"message\":"
      "\"Token too big: X\",\"source\":null}\n";
  EXPECT_EQ(yolfuzz::json_problem(""), "");
  EXPECT_EQ(yolfuzz::json_problem(record + record), "");
  EXPECT_NE(yolfuzz::json_problem("Token too big: X\n\n" + record), "");
  EXPECT_NE(yolfuzz::json_problem(record.substr(0, record.size() - 1)), "");
  EXPECT_NE(yolfuzz::json_problem("{\"file\":\n"), "");
}

TEST(ReplayObjectCheck, SummaryMustAgreeWithStatus) {
  const std::string summary = "\nAssembler done: x\nElapsed time for assembler: 0 seconds.\n";
  EXPECT_EQ(yolfuzz::summary_problem(0, summary + "Errors: 0\n\n"), "");
  EXPECT_EQ(yolfuzz::summary_problem(1, summary + "Errors: 3\n\n"), "");
  EXPECT_NE(yolfuzz::summary_problem(0, summary + "Errors: 3\n\n"), "");
  EXPECT_NE(yolfuzz::summary_problem(1, summary + "Errors: 0\n\n"), "");
  EXPECT_NE(yolfuzz::summary_problem(0, "Fatal Error: Can't write file t.x99\n"), "");
  EXPECT_EQ(yolfuzz::summary_problem(999, "Fatal Error: Can't write file t.x99\n"), "");
  EXPECT_NE(yolfuzz::summary_problem(999, summary + "Errors: 0\n\n"), "");
  EXPECT_NE(yolfuzz::summary_problem(2, ""), "");
}

}  // namespace
