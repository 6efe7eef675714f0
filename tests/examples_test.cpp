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
    {"cart", {"--dialect=ea"}},
    {"countdown", {std::string("--include=") + YOL_SOURCE_DIR + "/share/yol"}}};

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
      "6000:AA01", "6002:0100", "6004:0000", "6006:6010", "6008:0000", "600A:0000",  // header
      "600C:0000", "600E:0000",                                                      // reserved
      "6010:0000", "6012:602A", "6014:0548", "6016:454C", "6018:4C4F",               // program list
      "601A:4845", "601C:4C4C", "601E:4F2C", "6020:2054", "6022:492D", "6024:3939",  // greeting
      "6026:2F34", "6028:4100", "602A:0300", "602C:0000", "602E:02E0", "6030:8300",
      "6032:0200", "6034:4188",                                                      // LIMI LWPI LI
      "6036:06C0", "6038:D800", "603A:8C02", "603C:06C0", "603E:D800", "6040:8C02",  // SWPB MOVB
      "6042:0201", "6044:601A", "6046:0202", "6048:000F",                            // LI LI
      "604A:D831", "604C:8C00", "604E:0602", "6050:16FC",                            // MOVB DEC JNE
      "6052:0300", "6054:0002", "6056:0300", "6058:0000", "605A:10FB",  // LIMI LIMI JMP
  };
  EXPECT_EQ(object_words(a.object), words);
  std::istringstream lines(a.object);
  std::vector<std::string> records;
  for (std::string record; std::getline(lines, record);) records.push_back(record);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[records.size() - 2].substr(0, 41), "96052B0300B0002B0300B0000B10FB1602A7F87EF");
}
