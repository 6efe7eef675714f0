// The tagged object file as whole assemblies write it: the header's module length, the records
// of a program without code, and a write failure on the object file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "output/console.h"
#include "support/run_support.h"

namespace {

struct LengthCase {
  const char* name;
  const char* source;  // statements; END is appended
  const char* length;  // the four digits after the header's tag 0
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class ModuleLength : public ::testing::TestWithParam<LengthCase> {};

// The module length is the highest location reached in a relocatable section that places code,
// whatever section the program ends in.
TEST_P(ModuleLength, IsTheHighestRelocatableLocation) {
  const LengthCase& c = GetParam();
  Assembly a = assemble_text(std::string(c.source) + "\tEND\n");
  ASSERT_GE(a.object.size(), 5u) << a.run.out;
  EXPECT_EQ(a.object.substr(0, 5), std::string("0") + c.length) << c.source;
  EXPECT_EQ(console_messages(a.run.out), std::vector<std::string>{}) << a.run.out;
}

const LengthCase kLengths[] = {
    {"one_instruction", "\tRT\n", "0002"},
    {"no_code", "", "0000"},
    {"block_of_0124_bytes", "\tBSS >124\n", "0124"},
    {"odd_end", "\tBYTE 1,2,3\n", "0003"},
    {"ends_in_absolute_section", "\tDATA 1,2,3\n\tAORG >100\n\tDATA 4\n", "0006"},
    {"ends_in_dummy_section", "\tDATA 1\n\tDORG >2000\n\tDATA 2,3\n", "0002"},
    {"dummy_section_in_the_middle", "\tDATA 1\n\tDORG >2000\n\tBSS 10\n\tRORG 4\n\tDATA 2\n",
     "0006"},
    {"absolute_only", "\tAORG >100\n\tDATA 1\n", "0000"},
    {"highest_not_last", "\tDATA 1\n\tRORG >40\n\tDATA 2\n\tRORG 0\n\tDATA 3\n", "0042"},
    {"block_moved_back", "\tDATA 1,2\n\tBSS -2\n", "0004"},
    {"relocatable_after_absolute", "\tAORG >100\n\tDATA 1\n\tRORG >10\n\tDATA 2\n", "0012"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ModuleLength, ::testing::ValuesIn(kLengths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ObjectFile, ProgramWithoutCodeHasHeaderRecordAndEndRecord) {
  Assembly a = assemble_text("\tIDT 'X'\n\tEND\n");
  EXPECT_EQ(a.object,
            "00000X       7FDA1F                                                         0000\n"
            ":yol TMS9900 Family Assembler 1.0                                           0001\n");
}

TEST(ObjectFile, NoObjectFileWithoutTheOption) {
  TempDir dir;
  dir.write("t.yol", "\tDATA 1\n\tEND\n");
  RunResult run = run_in_process(dir, {"-lt", "t"});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(dir.exists("t.x99"));
  EXPECT_NE(dir.read("t.l99"), "");
}

/// Runs t.yol with its object file t.x99 pointing at a device that refuses every write.
RunResult run_with_full_object_file(const std::string& source) {
  TempDir dir;
  dir.write("t.yol", source);
  std::string link = dir.path() + "/t.x99";
  if (symlink("/dev/full", link.c_str()) != 0) return RunResult{-1, "", ""};
  return run_in_process(dir, {"-ot", "t"});
}

TEST(ObjectFile, FailedWriteOfTheLastRecordsIsFatal) {
  RunResult run = run_with_full_object_file("\tIDT 'MAIN'\n\tRT\n\tEND\n");
  EXPECT_EQ(run.status, 999);
  EXPECT_NE(run.out.find("Fatal Error: Can't write file t.x99\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Errors:"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Assembler done"), std::string::npos) << run.out;
}

TEST(ObjectFile, FailedWriteDuringPass2IsFatal) {
  // Enough records to fill the output buffer long before the end of the program.
  std::string source;
  // Eight words of five columns or more each: twice the buffer's size.
  for (int i = 0; i < OUTPUT_BUFFER_SIZE / 20; i++) source += "\tDATA 1,2,3,4,5,6,7,8\n";
  source += "\tEND\n";
  RunResult run = run_with_full_object_file(source);
  EXPECT_EQ(run.status, 999);
  const std::string fatal = "Fatal Error: Can't write file t.x99\n";
  ASSERT_NE(run.out.find(fatal), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(fatal) + fatal.size(), run.out.size())
      << "nothing follows the fatal message";
}

// A byte still waiting when the section changes is written in the section it was placed in.
struct WaitingByteCase {
  const char* source;
  const char* expected_items;
};

class WaitingByteAtSectionChange : public ::testing::TestWithParam<WaitingByteCase> {};

TEST_P(WaitingByteAtSectionChange, IsWrittenBeforeTheNewSection) {
  Assembly a = assemble_text(GetParam().source);
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_NE(a.object.find(GetParam().expected_items), std::string::npos) << a.object;
}

INSTANTIATE_TEST_SUITE_P(
    Sections, WaitingByteAtSectionChange,
    ::testing::Values(
        // Relocatable byte at 2, then absolute code: the byte stays relocatable at 2.
        WaitingByteCase{"\tDATA 7\n\tBYTE 1\n\tAORG >100\n\tDATA 5\n\tEND\n",
                        "A0000B0007B010090100B0005"},
        // A dummy section would otherwise drop the byte.
        WaitingByteCase{"\tRORG >10\n\tBYTE 2\n\tDORG >200\n\tDATA 5\n\tEND\n", "A0010B0200"},
        // Absolute byte, then relocatable code.
        WaitingByteCase{"\tAORG >300\n\tBYTE 3\n\tRORG\t0\n\tDATA 4\n\tEND\n",
                        "90300B0300A0000B0004"}));

// A byte at an odd address with no partner waiting below it: the loader stores words at even
// addresses, so the byte is the low half of the word below it, and a waiting byte keeps waiting
// over a definition item. The memory is what a loader makes of the object file, worked out by
// hand from the statements; ".." is a byte the program leaves alone.
struct OddByteCase {
  const char* name;
  const char* source;  // statements; END is appended
  std::vector<std::string> options;
  const char* memory;  // from address 0 (base 0), or from base
  std::vector<std::string> words;
  uint16_t base = 0;
};

void PrintTo(const OddByteCase& c, std::ostream* os) { *os << c.name; }

class OddByte : public ::testing::TestWithParam<OddByteCase> {};

TEST_P(OddByte, LoadsAtItsOwnAddress) {
  const OddByteCase& c = GetParam();
  Assembly a = assemble_text(std::string(c.source) + "\tEND\n", c.options);
  ASSERT_EQ(a.run.status, 0) << a.run.out;
  int count = static_cast<int>((std::string(c.memory).size() + 1) / 3);
  EXPECT_EQ(loaded_memory(a.object, c.base, count, c.base), c.memory) << a.object;
  EXPECT_EQ(object_words(a.object), c.words) << a.object;
}

const OddByteCase kOddBytes[] = {
    {"bytes_after_a_one_byte_block",
     "\tBSS 1\n\tBYTE 3,4,5\n",
     {},
     "00 03 04 05",
     {"0000:0003", "0002:0405"}},
    {"text_after_a_one_byte_block",
     "\tBSS 1\n\tTEXT 'ABC'\n",
     {},
     "00 41 42 43",
     {"0000:0041", "0002:4243"}},
    {"def_between_the_bytes_of_a_word",
     "X\tBYTE 1\n\tDEF X\n\tBYTE 2\n",
     {},
     "01 02",
     {"0000:0102"}},
    {"byte_after_a_word_and_a_gap",
     "\tDATA 1\n\tBSS 1\n\tBYTE 2\n",
     {},
     "00 01 00 02",
     {"0000:0001", "0002:0002"}},
    {"last_statement", "\tBSS 1\n\tBYTE 7\n", {}, "00 07", {"0000:0007"}},
    {"even_completes_the_word",
     "\tBYTE 1\n\tEVEN\n\tBYTE 2\n",
     {},
     "01 00 02 00",
     {"0000:0100", "0002:0200"}},
    {"even_after_a_gap",
     "\tBYTE 1\n\tBSS 2\n\tEVEN\n\tBYTE 9\n",
     {},
     "01 00 .. .. 09 00",
     {"0000:0100", "0004:0900"}},
    {"even_at_an_even_location_after_a_gap",
     "\tBYTE 1\n\tBSS 3\n\tEVEN\n\tDATA 7\n",
     {},
     "01 00 .. .. .. .. 00 07",
     {"0000:0100", "0006:0007"}},
    {"relocatable_at_a_base",
     "\tBSS 1\n\tBYTE 3,4\n",
     {},
     "00 03 04 00",
     {"0000:0003", "0002:0400"},
     0xA000},
    {"data_after_a_byte_under_the_dialect",
     "\tBSS 1\n\tBYTE 3\n\tDATA 5\n",
     {"--dialect=ea"},
     "00 03 00 05",
     {"0000:0003", "0002:0005"}},
    {"instruction_after_a_gap_under_the_dialect",
     "\tBYTE 1\n\tBSS 2\n\tNOP\n",
     {"--dialect=ea"},
     "01 00 .. .. 10 00",
     {"0000:0100", "0004:1000"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, OddByte, ::testing::ValuesIn(kOddBytes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
