// Replays the saved inputs of the test runner's fuzz target, and every input that ever made it
// fail, through the same checks (fuzz/corpus/test_file, fuzz/crashes/test_file: test files, or
// a byte 0 and a listing).
#include <gtest/gtest.h>

#include "../../fuzz/test_file_fuzz_support.h"
#include "support/run_support.h"

namespace {

class TestFileReplay : public ::testing::TestWithParam<SavedFuzzInput> {};

TEST_P(TestFileReplay, PassesTheTargetsChecks) {
  std::string bytes = GetParam().bytes();
  EXPECT_EQ(testfuzz::run_problem(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            "");
}

INSTANTIATE_TEST_SUITE_P(Saved, TestFileReplay,
                         ::testing::ValuesIn(saved_fuzz_inputs({"test_file"})),
                         [](const ::testing::TestParamInfo<SavedFuzzInput>& info) {
                           return saved_fuzz_input_id(info.param);
                         });

}  // namespace
