// Replays the saved inputs of the TI-99/4A console's fuzz target, and every input that ever made
// it fail, through the same checks (fuzz/corpus/ti99, fuzz/crashes/ti99).
#include <gtest/gtest.h>

#include "../../fuzz/ti99_fuzz_support.h"
#include "support/run_support.h"

namespace {

class Ti99Replay : public ::testing::TestWithParam<SavedFuzzInput> {};

TEST_P(Ti99Replay, PassesTheTargetsChecks) {
  std::string bytes = GetParam().bytes();
  EXPECT_EQ(ti99fuzz::run_problem(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
}

INSTANTIATE_TEST_SUITE_P(Saved, Ti99Replay, ::testing::ValuesIn(saved_fuzz_inputs({"ti99"})),
                         [](const ::testing::TestParamInfo<SavedFuzzInput>& info) {
                           return saved_fuzz_input_id(info.param);
                         });

}  // namespace
