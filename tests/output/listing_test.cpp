// Listing file behaviour that golden cases cannot show: failed writes, no listing file, and
// lines at the capacity of the line writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "output/console.h"
#include "support/run_support.h"

namespace fs = std::filesystem;

// Listing lines of DATA take 30 bytes or more: this many overflow the output buffer three times.
constexpr int OVERFLOWING_LINES = OUTPUT_BUFFER_SIZE / 10;

namespace {

const char* const WRITE_FAILURE = "Fatal Error: Can't write file ";

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string many_lines(int count) {
  std::string source;
  for (int i = 0; i < count; i++) source += "       DATA " + std::to_string(i) + "\n";
  return source + "       END\n";
}

// A listing that fits the stream buffer fails when the file is closed at the finish; a long one
// fails during pass 2. Either way the run stops with the file's name and no summary.
TEST(ListingWriteFailure, EndsTheRunWithTheFileName) {
  for (int lines : {1, OVERFLOWING_LINES}) {
    SCOPED_TRACE(lines);
    TempDir dir;
    dir.write("t.yol", many_lines(lines));
    fs::create_symlink("/dev/full", fs::path(dir.path()) / "t.l99");
    RunResult run = run_in_process(dir, {"-ot", "-lt", "t"});
    EXPECT_EQ(run.status, 999);
    EXPECT_TRUE(ends_with(run.out, std::string(WRITE_FAILURE) + "t.l99\n")) << run.out;
    EXPECT_EQ(run.out.find("Assembler done"), std::string::npos);
  }
}

TEST(ListingWriteFailure, FileNamedByListDirective) {
  TempDir dir;
  dir.write("t.yol", "       DATA 1\n       LIST \"full.lst\"\n" + many_lines(3));
  fs::create_symlink("/dev/full", fs::path(dir.path()) / "full.lst");
  RunResult run = run_in_process(dir, {"-lt", "t"});
  EXPECT_EQ(run.status, 999);
  EXPECT_TRUE(ends_with(run.out, std::string(WRITE_FAILURE) + "full.lst\n")) << run.out;
}

// LIST names its file in both passes, but a failure of the earlier file still names that one,
// whether it fails while written before the LIST line or when LIST closes it.
TEST(ListingWriteFailure, NamesTheFailingFileWhenListSwitchesFiles) {
  for (int lines : {1, OVERFLOWING_LINES}) {
    SCOPED_TRACE(lines);
    TempDir dir;
    std::string source = many_lines(lines);
    source.insert(source.size() - 11, "       LIST \"other.lst\"\n       DATA 1\n");
    dir.write("t.yol", source);
    fs::create_symlink("/dev/full", fs::path(dir.path()) / "t.l99");
    RunResult run = run_in_process(dir, {"-lt", "t"});
    EXPECT_EQ(run.status, 999);
    EXPECT_TRUE(ends_with(run.out, std::string(WRITE_FAILURE) + "t.l99\n")) << run.out;
  }
}

TEST(ListingFile, NothingIsWrittenWithoutListingOption) {
  TempDir dir;
  dir.write("t.yol", "       TITL 'T'\n       DATA 1\n       PAGE\n       DATA 1,\n       END\n");
  RunResult run = run_in_process(dir, {"-ot", "t"});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(dir.exists("t.l99"));
  EXPECT_NE(run.out.find("**** Error(s): DATA can't end with ','"), std::string::npos);
}

// The longest source piece, all tabs, widens to eight columns per tab and is written whole.
TEST(ListingFile, LongestLineOfTabsIsWrittenWhole) {
  std::string tabs(177, '\t');
  Assembly a = assemble_text("*" + tabs + "\n" + "       DATA 1" + std::string(164, '\t') +
                             "X\n       END\n");
  EXPECT_EQ(a.run.status, 0);
  std::string comment = "   1                 *" + std::string(7 + 176 * 8, ' ') + "\n";
  EXPECT_NE(a.listing.find(comment), std::string::npos);
  // The DATA line: "DATA 1" ends at text column 13; the first tab reaches 16, each other adds 8.
  std::string data = "   2 0000   0001            DATA 1" + std::string(3 + 163 * 8, ' ') + "X\n";
  EXPECT_NE(a.listing.find(data), std::string::npos);
}

// The line number column over the widths where carrying adds a digit (9, 99, 999, 9999): every
// listed line number, repeated ones and ones after unlisted lines included, reads as "%4d".
TEST(ListingFile, LineNumbersAcrossDigitCarries) {
  std::string source;
  for (int i = 1; i <= 10001; i++) {
    if (i == 50)
      source += "       UNL\n";
    else if (i == 60)
      source += "       LIST\n";
    else if (i == 998)
      source += "       DATA 1,2,3\n";
    else
      source += "       DATA 1\n";
  }
  Assembly a = assemble_text(source + "       END\n");
  EXPECT_EQ(a.run.status, 0);
  std::vector<std::string> numbers;
  size_t at = 0;
  while (at < a.listing.size()) {
    size_t end = a.listing.find('\n', at);
    if (end == std::string::npos) end = a.listing.size();
    std::string line = a.listing.substr(at, end - at);
    at = end + 1;
    if (line.size() > 4 && line[3] >= '0' && line[3] <= '9') {
      numbers.push_back(line.substr(0, line.find(' ', 3)));
    }
  }
  std::vector<std::string> expected;
  char field[16];
  for (int n = 1; n <= 10002; n++) {
    if (n > 50 && n <= 60) continue;  // not listed: from after UNL to LIST
    std::snprintf(field, sizeof field, "%4d", n);
    expected.push_back(field);
    if (n == 998) {
      expected.push_back(field);  // one line for each further word
      expected.push_back(field);
    }
  }
  EXPECT_EQ(numbers, expected);
}

// Comment lines of every length up to past the short-line scan, with tabs in other places each,
// are listed with each tab widened to the next multiple of eight of the text's columns.
TEST(ListingFile, TabsWidenedInLinesOfEveryLength) {
  std::string source;
  std::vector<std::string> expected;
  for (int length = 1; length <= 90; length++) {
    std::string line = "*";
    for (int k = 1; k < length; k++)
      line += ((k * 7 + length) % 5 == 0) ? '\t' : static_cast<char>('a' + k % 26);
    source += line + "\n";
    std::string widened;
    for (char c : line) {
      if (c == '\t') {
        widened += std::string(8 - widened.size() % 8, ' ');
      } else {
        widened += c;
      }
    }
    char number[16];
    std::snprintf(number, sizeof number, "%4d", length);
    expected.push_back(std::string(number) + std::string(17, ' ') + widened + "\n");
  }
  Assembly a = assemble_text(source + "       END\n");
  EXPECT_EQ(a.run.status, 0);
  for (const std::string& line : expected)
    EXPECT_NE(a.listing.find(line), std::string::npos) << line;
}

}  // namespace
