// The line reader: text-mode reading of the main source and COPY files, 178-character pieces,
// and the missing-END abort when the main source runs out.
#include "source/line_reader.h"

#include <ostream>
#include <string>
#include <vector>

#include "source/source_fixture.h"
#include "support/test_state.h"

namespace {

class LineReader : public SourceFixture {
 protected:
  /// Every line delivered until the main source runs out; the run's stop status in stop_status.
  std::vector<std::string> read_all() {
    std::vector<std::string> lines;
    try {
      for (int guard = 0; guard < 1000; guard++) {
        next_source_line(test_state());
        lines.emplace_back(test_state().source.line_buffer);
        numbers.push_back(test_state().line_number);
      }
    } catch (const FatalStop& stop) {
      stop_status = stop.status;
    }
    return lines;
  }
  std::vector<int> numbers;
  int stop_status = -1;
};

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

std::string run_of(char c, size_t n) { return std::string(n, c); }

/// 81 lines of 99 characters fill 8100 bytes; the next line of 150 goes on in the next block.
ReaderCase lines_across_the_block_end() {
  ReaderCase c{"line_across_the_block_end", "", {}};
  for (int i = 0; i < 81; i++) {
    c.bytes += run_of('a', 99) + "\n";
    c.lines.push_back(run_of('a', 99));
  }
  c.bytes += run_of('b', 150) + "\r\nZ\n";
  c.lines.push_back(run_of('b', 150));
  c.lines.push_back("Z");
  return c;
}

/// Lines of 0 to 40 characters, their ends on both sides of chunk edges, read from a block that
/// holds more than a piece after each of them.
ReaderCase lines_of_every_short_length() {
  ReaderCase c{"lines_of_every_short_length", "", {}};
  for (int length = 0; length <= 40; length++) {
    c.bytes += run_of(static_cast<char>('a' + length % 26), static_cast<size_t>(length)) + "\n";
    c.lines.push_back(run_of(static_cast<char>('a' + length % 26), static_cast<size_t>(length)));
  }
  c.bytes += run_of('z', 200) + "\n";
  c.lines.push_back(run_of('z', 178));
  c.lines.push_back(run_of('z', 22));
  return c;
}

const ReaderCase reader_cases[] = {
    {"plain_lines", "A\nB\n", {"A", "B"}},
    {"empty_lines_are_lines", "\n\nX\n", {"", "", "X"}},
    {"last_line_without_line_feed", "A\nLAST", {"A", "LAST"}},
    {"carriage_returns_dropped", "A\r\nB\rC\r\n\r", {"A", "BC"}},
    {"ctrl_z_ends_the_file",
     "A\nB\x1A"
     "C\nD\n",
     {"A", "B"}},
    {"ctrl_z_at_line_start",
     "A\n\x1A"
     "B\n",
     {"A"}},
    {"nul_byte_ends_the_text_of_its_line", std::string("A\0B\nC\n", 6), {"A", "C"}},
    {"bytes_above_127_kept", "\xE9\xFF\x80\n", {"\xE9\xFF\x80"}},
    {"line_of_177", run_of('a', 177) + "\nZ\n", {run_of('a', 177), "Z"}},
    {"line_of_178_is_one_line", run_of('a', 178) + "\nZ\n", {run_of('a', 178), "Z"}},
    {"line_of_178_with_crlf", run_of('a', 178) + "\r\nZ\n", {run_of('a', 178), "Z"}},
    {"line_of_178_at_end_of_file", run_of('a', 178), {run_of('a', 178)}},
    {"line_of_179_gives_two_pieces", run_of('a', 178) + "b\nZ\n", {run_of('a', 178), "b", "Z"}},
    {"line_of_356_gives_two_pieces",
     run_of('a', 178) + run_of('b', 178) + "\nZ\n",
     {run_of('a', 178), run_of('b', 178), "Z"}},
    {"line_of_400_gives_three_pieces",
     run_of('a', 178) + run_of('b', 178) + run_of('c', 44) + "\n",
     {run_of('a', 178), run_of('b', 178), run_of('c', 44)}},
    {"line_of_178_then_empty_line", run_of('a', 178) + "\n\nZ\n", {run_of('a', 178), "", "Z"}},
    // With more text after them than a piece's length, lines are read from the block at once,
    // unless a carriage return, a Ctrl-Z or the block's end comes first.
    {"long_text_carriage_returns_dropped",
     "A\r\nB\rC\r\n" + run_of('x', 200) + "\n",
     {"A", "BC", run_of('x', 178), run_of('x', 22)}},
    {"long_text_ctrl_z_ends_the_file", "A\nB\x1A" + run_of('y', 200) + "\n", {"A", "B"}},
    {"long_text_line_of_177", run_of('a', 177) + "\n" + run_of('b', 200) + "\n",
     {run_of('a', 177), run_of('b', 178), run_of('b', 22)}},
    {"long_text_line_of_178", run_of('a', 178) + "\n" + run_of('b', 200) + "\n",
     {run_of('a', 178), run_of('b', 178), run_of('b', 22)}},
    lines_across_the_block_end(),
    lines_of_every_short_length(),
};

class ReaderCases : public LineReader, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderCases, DeliversTheLinesOfTheFile) {
  use_source(GetParam().bytes);
  std::vector<std::string> lines = read_all();
  EXPECT_EQ(lines, GetParam().lines);
  // Every piece counts as a line of its own.
  for (size_t i = 0; i < numbers.size(); i++) EXPECT_EQ(numbers[i], static_cast<int>(i) + 1);
  EXPECT_EQ(stop_status, FATAL_EXIT_STATUS);
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderCases, ::testing::ValuesIn(reader_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineReader, EndOfSourceWithoutEndAbortsWithBothLines) {
  use_source(" NOP\n");
  test_state().location_counter = 0x1AF;
  read_all();
  EXPECT_EQ(stop_status, FATAL_EXIT_STATUS);
  EXPECT_EQ(console_output(),
            "\nError: Missing END directive - Aborting assembly!\n"
            "\nEnd of Pass 1 -- Last location used: >1af \n");
  EXPECT_EQ(console_errors(), "");
}

TEST_F(LineReader, CopyFileComesFirstAndItsEndContinuesWithTheMainSource) {
  use_source("MAIN2\nMAIN3\n");
  use_source("COPY1\nCOPY2", "c.inc");
  std::vector<std::string> lines = read_all();
  EXPECT_EQ(lines, (std::vector<std::string>{"COPY1", "COPY2", "MAIN2", "MAIN3"}));
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(source_depth(test_state()), 1);
}

TEST_F(LineReader, CopyFileReadInTextModeToo) {
  use_source("");
  use_source("A\r\n" + run_of('c', 178) + "\nB\x1AX\n", "c.inc");
  EXPECT_EQ(read_all(), (std::vector<std::string>{"A", run_of('c', 178), "B"}));
}

// A piece comes without its line feed, which its count includes; a piece of 178 characters has
// taken the line feed after it too, but not in its count.
TEST_F(LineReader, ReadTextPieceCountsTheLineFeedItDrops) {
  for (const std::string& tail : {std::string(), run_of('t', 300) + "\n"}) {
    SCOPED_TRACE(tail.size());  // with a long tail the block holds more than a piece
    TextFile f;
    f.file = stream_of("AB\n" + run_of('x', 178) + "\nC\r\n" + tail);
    char buffer[LINE_READ_SIZE + SCAN_WIDTH];
    EXPECT_EQ(read_text_piece(f, buffer), 3);
    EXPECT_STREQ(buffer, "AB");
    EXPECT_EQ(read_text_piece(f, buffer), 178);
    EXPECT_EQ(std::string(buffer), run_of('x', 178));
    EXPECT_EQ(read_text_piece(f, buffer), 2);
    EXPECT_STREQ(buffer, "C");
    if (tail.empty()) {
      EXPECT_EQ(read_text_piece(f, buffer), 0);
      EXPECT_EQ(read_text_piece(f, buffer), 0);
    }
    close_text_file(f);
  }
}

}  // namespace
