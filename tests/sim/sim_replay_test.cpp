// Replays the saved inputs of the simulator's fuzz target, and every input that ever made it
// fail, through the same checks (fuzz/corpus/sim, fuzz/crashes/sim: raw images behind a byte
// of set-up flags).
#include <gtest/gtest.h>

#include "../../fuzz/sim_fuzz_support.h"
#include "support/run_support.h"

namespace {

class SimReplay : public ::testing::TestWithParam<SavedFuzzInput> {};

TEST_P(SimReplay, PassesTheTargetsChecks) {
  std::string bytes = GetParam().bytes();
  EXPECT_EQ(simfuzz::run_problem(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
}

INSTANTIATE_TEST_SUITE_P(Saved, SimReplay, ::testing::ValuesIn(saved_fuzz_inputs({"sim"})),
                         [](const ::testing::TestParamInfo<SavedFuzzInput>& info) {
                           return saved_fuzz_input_id(info.param);
                         });

}  // namespace
