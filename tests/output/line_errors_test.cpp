// The per-line error buffer: layout of several messages, pass-1 silence, the 400-character
// limit, and the console and listing copies of the error block.
#include "output/line_errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/state.h"
#include "support/console_fixture.h"
#include "support/test_state.h"

namespace {

// Drives the error buffer of one source line through the shared assembler state that test_state()
// returns. The add functions append messages to line_errors and raise error_count;
// flush_line_errors then prints the gathered block and empties the buffer for the next line. SetUp
// selects pass 2 because pass 1 drops messages without counting them, so a test of recorded text
// would otherwise see an empty buffer. Tests that check the printed block set the line number and
// source text before flushing, since the block quotes both.
class LineErrorsTest : public ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    test_state().pass_number = 2;
  }
  void TearDown() override {
    // Only a test that opens a temporary listing leaves a stream here, and fclose must not be
    // given a null pointer. Clearing the field afterwards keeps the shared state from holding a
    // closed stream.
    if (test_state().listing.listing_file != nullptr)
      std::fclose(test_state().listing.listing_file);
    test_state().listing.listing_file = nullptr;
    ConsoleFixture::TearDown();
  }
  const LineErrors& errors() const { return test_state().line_errors; }
};

TEST_F(LineErrorsTest, MessagesAfterTheFirstBeginWithATab) {
  add_line_error_about(test_state(), "Undefined symbol: ", "FOO");
  add_line_error(test_state(), "Missing operand");
  add_line_error_about(test_state(), "Invalid register: ", "");
  // Each message ends with its own newline, and the tab belongs to the message that follows. An
  // empty subject leaves just the prefix.
  EXPECT_STREQ(errors().text, "Undefined symbol: FOO\n\tMissing operand\n\tInvalid register: \n");
  EXPECT_EQ(errors().length, static_cast<int16_t>(std::strlen(errors().text)));
  EXPECT_EQ(errors().has_errors, 1);
  EXPECT_EQ(test_state().error_count, 3);
}

TEST_F(LineErrorsTest, Pass1RecordsAndCountsNothing) {
  test_state().pass_number = 1;
  add_line_error(test_state(), "Missing operand");
  add_line_error_about(test_state(), "Undefined symbol: ", "X");
  EXPECT_EQ(errors().length, 0);
  EXPECT_EQ(errors().has_errors, 0);
  EXPECT_STREQ(errors().text, "");
  EXPECT_EQ(test_state().error_count, 0);
}

TEST_F(LineErrorsTest, MessageTextStopsAt400AndSeparatorsAt402) {
  std::string a(300, 'a');
  std::string b(300, 'b');
  add_line_error(test_state(), a.c_str());
  add_line_error_about(test_state(), b.c_str(), "subject");
  // 300 + newline + tab = 302; message characters stop at 400; the newline still fits.
  std::string expected = a + "\n\t" + std::string(98, 'b') + "\n";
  EXPECT_EQ(std::string(errors().text), expected);
  // 300 + newline + tab + 98 characters reach 400, and the newline makes 401. The subject is lost
  // entirely because its prefix already ran into the limit.
  EXPECT_EQ(errors().length, 401);
  add_line_error(test_state(), "third");  // only its tab and newline fit: 401 -> 403
  EXPECT_EQ(std::string(errors().text), expected + "\t\n");
  EXPECT_EQ(errors().length, 403);
  add_line_error(test_state(), "fourth");  // nothing more fits
  add_line_error(test_state(), "fifth");
  EXPECT_EQ(errors().length, 403);
  // The terminator sits at index 403, so the text array needs at least 404 elements.
  EXPECT_EQ(errors().text[403], '\0');
  EXPECT_EQ(std::string(errors().text), expected + "\t\n");
  // Messages that add no text are still counted, so the total can exceed what the block shows.
  EXPECT_EQ(test_state().error_count, 5);
  EXPECT_EQ(errors().has_errors, 1);
}

TEST_F(LineErrorsTest, MessageEndingExactlyAtTheLimitKeepsItsNewline) {
  add_line_error(test_state(), std::string(400, 'x').c_str());
  EXPECT_EQ(std::string(errors().text), std::string(400, 'x') + "\n");
  add_line_error(test_state(), "more");
  // The first message takes 400 + 1 = 401 characters; the second adds only its tab and newline,
  // giving 403.
  EXPECT_EQ(std::string(errors().text), std::string(400, 'x') + "\n\t\n");
  add_line_error(test_state(), "more");
  EXPECT_EQ(errors().length, 403);
}

TEST_F(LineErrorsTest, BlockOnTheConsoleAndInTheListing) {
  test_state().line_number = 7;
  std::strcpy(test_state().source.line_buffer, "LAB, TEXT 'AB");
  test_state().listing.listing_file = std::tmpfile();
  test_state().listing.listing_on = 0;  // the copy is written while the listing is switched off too
  test_state().listing.lines_on_page = 10;
  add_line_error(test_state(), "Invalid use of comma after label, treated as ':'.");
  add_line_error(test_state(), "Character constant missing trailing \" or '");
  flush_line_errors(test_state());
  EXPECT_EQ(console_output(),
            "---------------------------------------------------------------\n"
            "   7 LAB, TEXT 'AB\n"
            "**** Error(s): Invalid use of comma after label, treated as ':'.\n"
            "\tCharacter constant missing trailing \" or '\n"
            "\n");
  // The listing copy is still in the output buffer, so it has to be written to the stream before
  // the file is read back.
  ASSERT_TRUE(flush_output(test_state().listing.buffer, test_state().listing.listing_file));
  EXPECT_EQ(text_of(test_state().listing.listing_file),
            "**** Error(s): Invalid use of comma after label, treated as ':'.\n"
            "\tCharacter constant missing trailing \" or '\n"
            "\n");
  EXPECT_EQ(test_state().listing.lines_on_page, 11);  // the whole block counts as one line
  EXPECT_EQ(errors().length, 0);
  EXPECT_EQ(errors().has_errors, 0);
  // Flushing resets the line's buffer but leaves the running error total alone.
  EXPECT_EQ(test_state().error_count, 2);
}

TEST_F(LineErrorsTest, FlushWithoutErrorsPrintsNothing) {
  flush_line_errors(test_state());
  EXPECT_EQ(console_output(), "");
  // After a flush the next line's first message starts at position 0 again.
  add_line_error(test_state(), "one");
  flush_line_errors(test_state());
  add_line_error(test_state(), "two");
  EXPECT_STREQ(errors().text, "two\n");
}

TEST_F(LineErrorsTest, LineNumbersWiderThanFourDigits) {
  test_state().line_number = 123456;
  std::strcpy(test_state().source.line_buffer, " NOP");
  add_line_error(test_state(), "Missing operand");
  flush_line_errors(test_state());
  // The leading newline in the pattern proves that the number starts its line: four columns is a
  // minimum width, and six digits are neither cut nor padded.
  EXPECT_NE(console_output().find("\n123456  NOP\n**** Error(s): Missing operand\n\n"),
            std::string::npos);
}

}  // namespace
