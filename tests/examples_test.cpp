// The shipped example programs assemble without errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/run_support.h"

namespace fs = std::filesystem;

/// Examples written for the Editor/Assembler need its rules.
const std::map<std::string, std::vector<std::string>> EXAMPLE_OPTIONS = {
    {"cart", {"--dialect=ea"}}};

/// Assembles one example in a fresh directory with the files that the examples COPY beside it.
static Assembly assemble_example(const std::string& name) {
  fs::path examples = fs::path(YOL_SOURCE_DIR) / "examples";
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(examples)) {
    std::string extension = entry.path().extension().string();
    if (extension == ".inc" || extension == ".a99") {
      files[entry.path().filename().string()] = read_file(entry.path().string());
    }
  }
  auto options = EXAMPLE_OPTIONS.find(name);
  return assemble_text(
      read_file((examples / (name + ".yol")).string()),
      options == EXAMPLE_OPTIONS.end() ? std::vector<std::string>{} : options->second, files);
}

TEST(Examples, AssembleWithoutErrors) {
  fs::path examples = fs::path(YOL_SOURCE_DIR) / "examples";
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() == ".yol") sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  ASSERT_FALSE(sources.empty());
  for (const fs::path& source : sources) {
    std::string name = source.stem().string();
    Assembly a = assemble_example(name);
    EXPECT_EQ(a.run.status, 0) << name << "\n" << a.run.out;
    EXPECT_NE(a.run.out.find("Errors: 0\n"), std::string::npos) << name << "\n" << a.run.out;
    EXPECT_EQ(a.run.out.find("REF'd but not used"), std::string::npos) << name;
    EXPECT_FALSE(a.object.empty()) << name;
  }
}

// The cartridge's memory, worked out by hand from the instruction formats: the header, the
// name after its length byte, the greeting (its odd length padded with a zero byte), then the
// code at the next even address, and the entry point START (absolute) at the end.
TEST(Examples, CartridgeWordsAndEntryPoint) {
  Assembly a = assemble_example("cart");
  const std::vector<std::string> words = {
      "6000:AA01", "6002:0100", "6004:0000", "6006:600C", "6008:0000", "600A:0000",  // header
      "600C:0000", "600E:6026", "6010:0548", "6012:454C", "6014:4C4F",               // program list
      "6016:4845", "6018:4C4C", "601A:4F2C", "601C:2054", "601E:492D", "6020:3939",  // greeting
      "6022:2F34", "6024:4100", "6026:0300", "6028:0000", "602A:02E0", "602C:8300",
      "602E:0200", "6030:4188",                                                      // LIMI LWPI LI
      "6032:06C0", "6034:D800", "6036:8C02", "6038:06C0", "603A:D800", "603C:8C02",  // SWPB MOVB
      "603E:0201", "6040:6016", "6042:0202", "6044:000F",                            // LI LI
      "6046:D831", "6048:8C00", "604A:0602", "604C:16FC",                            // MOVB DEC JNE
      "604E:0300", "6050:0002", "6052:0300", "6054:0000", "6056:10FB",  // LIMI LIMI JMP
  };
  EXPECT_EQ(object_words(a.object), words);
  std::istringstream lines(a.object);
  std::vector<std::string> records;
  for (std::string record; std::getline(lines, record);) records.push_back(record);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[records.size() - 2].substr(0, 31), "96052B0300B0000B10FB160267FA92F");
}
