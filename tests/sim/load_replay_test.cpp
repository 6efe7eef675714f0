// Replays the saved inputs of the loaders' fuzz target, and every input that ever made it fail,
// through the same checks (fuzz/corpus/load, fuzz/crashes/load: a file's bytes behind a byte
// that says how to load them).
#include <gtest/gtest.h>

#include "../../fuzz/load_fuzz_support.h"
#include "support/run_support.h"

namespace {

class LoadReplay : public ::testing::TestWithParam<SavedFuzzInput> {};

TEST_P(LoadReplay, PassesTheTargetsChecks) {
  std::string bytes = GetParam().bytes();
  yolfuzz::Scratch scratch;
  EXPECT_EQ(loadfuzz::load_problem(scratch, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   bytes.size()),
            "");
}

INSTANTIATE_TEST_SUITE_P(Saved, LoadReplay, ::testing::ValuesIn(saved_fuzz_inputs({"load"})),
                         [](const ::testing::TestParamInfo<SavedFuzzInput>& info) {
                           return saved_fuzz_input_id(info.param);
                         });

}  // namespace
