// Replays the saved inputs of the disk fuzz targets, and every input that ever made one fail,
// through the same checks the targets make:
//   fuzz/corpus/disk_image, fuzz/crashes/disk_image   bytes read as a disk image
//   fuzz/corpus/tifiles, fuzz/crashes/tifiles         bytes read as a TIFILES file
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../../fuzz/disk_fuzz_support.h"
#include "support/run_support.h"

namespace fs = std::filesystem;

namespace {

struct DiskReplayCase {
  std::string target;  // "disk_image" or "tifiles"
  std::string kind;    // "corpus" or "crashes"
  std::string file;
};

void PrintTo(const DiskReplayCase& c, std::ostream* os) {
  *os << c.kind << "/" << c.target << "/" << c.file;
}

std::vector<DiskReplayCase> disk_replay_cases() {
  std::vector<DiskReplayCase> cases;
  for (const char* kind : {"corpus", "crashes"}) {
    for (const char* target : {"disk_image", "tifiles"}) {
      fs::path dir = fs::path(YOL_SOURCE_DIR) / "fuzz" / kind / target;
      if (!fs::exists(dir)) continue;
      std::vector<std::string> files;
      for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.') files.push_back(name);
      }
      std::sort(files.begin(), files.end());
      for (const std::string& f : files) cases.push_back({target, kind, f});
    }
  }
  return cases;
}

class DiskReplay : public ::testing::TestWithParam<DiskReplayCase> {};

TEST_P(DiskReplay, PassesTheTargetsChecks) {
  const DiskReplayCase& c = GetParam();
  std::string bytes =
      read_file((fs::path(YOL_SOURCE_DIR) / "fuzz" / c.kind / c.target / c.file).string());
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (c.target == "disk_image") {
    EXPECT_EQ(diskfuzz::disk_image_problem(data, bytes.size()), "");
  } else {
    EXPECT_EQ(diskfuzz::tifiles_problem(data, bytes.size()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Saved, DiskReplay, ::testing::ValuesIn(disk_replay_cases()),
                         [](const ::testing::TestParamInfo<DiskReplayCase>& info) {
                           std::string id =
                               info.param.target + "_" + info.param.kind + "_" + info.param.file;
                           for (char& ch : id) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return id;
                         });

// The checks themselves see the faults they are there for.
TEST(DiskReplayChecks, CatchARoundTripThatLosesBytes) {
  TiFile file = make_program_file("P", std::vector<uint8_t>(300, 1));
  EXPECT_EQ(diskfuzz::tifiles_round_trip_problem(file), "");
  file.sectors.resize(file.sectors.size() + 100);  // no whole number of sectors
  EXPECT_NE(diskfuzz::tifiles_round_trip_problem(file), "");
}

}  // namespace
