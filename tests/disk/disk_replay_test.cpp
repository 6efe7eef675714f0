// Replays the saved inputs of the disk fuzz targets, and every input that ever made one fail,
// through the same checks the targets make:
//   fuzz/corpus/disk_image, fuzz/crashes/disk_image   bytes read as a disk image
//   fuzz/corpus/tifiles, fuzz/crashes/tifiles         bytes read as a TIFILES file
#include <gtest/gtest.h>

#include <algorithm>

#include "../../fuzz/disk_fuzz_support.h"
#include "support/run_support.h"


namespace {

class DiskReplay : public ::testing::TestWithParam<SavedFuzzInput> {};

TEST_P(DiskReplay, PassesTheTargetsChecks) {
  const SavedFuzzInput& c = GetParam();
  std::string bytes = c.bytes();
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (c.target == "disk_image") {
    EXPECT_EQ(diskfuzz::disk_image_problem(data, bytes.size()), "");
  } else {
    EXPECT_EQ(diskfuzz::tifiles_problem(data, bytes.size()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Saved, DiskReplay,
                         ::testing::ValuesIn(saved_fuzz_inputs({"disk_image", "tifiles"})),
                         [](const ::testing::TestParamInfo<SavedFuzzInput>& info) {
                           return saved_fuzz_input_id(info.param);
                         });

// The checks themselves see the faults they are there for.
TEST(DiskReplayChecks, CatchARoundTripThatLosesBytes) {
  TiFile file = make_program_file("P", std::vector<uint8_t>(300, 1));
  EXPECT_EQ(diskfuzz::tifiles_round_trip_problem(file), "");
  file.sectors.resize(file.sectors.size() + 100);  // no whole number of sectors
  EXPECT_NE(diskfuzz::tifiles_round_trip_problem(file), "");
}

}  // namespace
