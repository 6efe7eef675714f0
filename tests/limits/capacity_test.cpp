// Whole runs at the edges of the fixed capacities: the last entry that fits is accepted, the
// next one ends the run with its fatal message and status 999, and nothing of the summary
// follows. (Macro store and parameter limits are tested with the macros.)
#include <gtest/gtest.h>

#include <string>

#include "support/run_support.h"

namespace {

constexpr int FATAL = 999;
const char SYMBOLS_FULL[] = "Fatal Error: Out of symbol table space\n";
const char NAMES_FULL[] = "Fatal Error: Out of symbol name space\n";

std::string blanks(size_t n) { return std::string(n, ' '); }

/// count lines "Lk NOP", k = 0, 1, ...; every label is short, so the name pool never fills first.
std::string labelled_nops(int count) {
  std::string source;
  for (int k = 0; k < count; k++) source += "L" + std::to_string(k) + " NOP\n";
  return source + "       END\n";
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

/// A fatal stop during pass 1: the message is the last console output, there is no end-of-pass
/// line and no summary, and the object file stays empty (records are written in pass 2 only).
void expect_fatal_in_pass1(const Assembly& a, const std::string& message) {
  EXPECT_EQ(a.run.status, FATAL);
  EXPECT_TRUE(ends_with(a.run.out, message)) << a.run.out.substr(a.run.out.size() > 300 ? a.run.out.size() - 300 : 0);
  EXPECT_EQ(a.run.out.find("End of Pass 1"), std::string::npos);
  EXPECT_EQ(a.run.out.find("Errors: "), std::string::npos);
  EXPECT_EQ(a.object, "");
}

struct SlotCase {
  const char* name;
  std::vector<std::string> options;
  int labels;
  bool fits;
};

class SymbolSlots : public ::testing::TestWithParam<SlotCase> {};

// 2000 slots: with R0..R15 predefined, 1984 labels fill the table; without them (-pn), 2000.
TEST_P(SymbolSlots, LastSlotIsUsableAndTheNextInsertionStops) {
  const SlotCase& c = GetParam();
  Assembly a = assemble_text(labelled_nops(c.labels), c.options);
  if (c.fits) {
    EXPECT_EQ(a.run.status, 0) << a.run.out.substr(0, 400);
    EXPECT_TRUE(ends_with(a.run.out, "Errors: 0\n\n"));
    EXPECT_EQ(object_words(a.object).size(), static_cast<size_t>(c.labels));
  } else {
    expect_fatal_in_pass1(a, SYMBOLS_FULL);
  }
}

INSTANTIATE_TEST_SUITE_P(Capacity, SymbolSlots,
                         ::testing::Values(SlotCase{"registers_and_1984_labels", {}, 1984, true},
                                           SlotCase{"registers_and_1985_labels", {}, 1985, false},
                                           SlotCase{"no_registers_2000_labels", {"-pn"}, 2000, true},
                                           SlotCase{"no_registers_2001_labels", {"-pn"}, 2001, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SymbolSlots, ReferenceSymbolsAndEquatesTakeSlotsToo) {
  // 1982 labels, one EQU and one REF fill the table with the registers; one more REF stops it.
  std::string head = labelled_nops(1982);
  head.resize(head.size() - std::string("       END\n").size());
  Assembly fits = assemble_text(head + "Q      EQU  1\n       REF  X\n       DATA X\n       END\n");
  EXPECT_EQ(fits.run.status, 0) << fits.run.out.substr(0, 400);
  Assembly full = assemble_text(head + "Q      EQU  1\n       REF  X,Y\n       DATA X,Y\n       END\n");
  expect_fatal_in_pass1(full, SYMBOLS_FULL);
}

// The pool holds 12010 characters, offset 0 unused: 12009 for names and their terminators.
// Without registers, 150 labels of 79 characters take 12000 of them; 9 remain.
std::string long_labels_then(const std::string& last_label) {
  std::string source;
  for (int k = 0; k < 150; k++) {
    std::string number = std::to_string(k);
    source += std::string(79 - number.size(), 'N') + number + " NOP\n";
  }
  return source + last_label + " NOP\n       END\n";
}

TEST(NamePool, NameEndingOnTheLastCharacterFits) {
  Assembly a = assemble_text(long_labels_then("EIGHTCHR"), {"-pn"});
  EXPECT_EQ(a.run.status, 0) << a.run.out.substr(0, 400);
  EXPECT_TRUE(ends_with(a.run.out, "Errors: 0\n\n"));
  EXPECT_EQ(object_words(a.object).size(), 151u);
}

TEST(NamePool, NameOneCharacterTooLongStops) {
  expect_fatal_in_pass1(assemble_text(long_labels_then("NINECHARS"), {"-pn"}), NAMES_FULL);
}

TEST(NamePool, RegistersCountAgainstThePool) {
  // R0..R15 take 54 characters, so the 150 long labels alone no longer leave room for 8 more.
  expect_fatal_in_pass1(assemble_text(long_labels_then("EIGHTCHR")), NAMES_FULL);
}

// Tokens: 79 characters are accepted wherever a token stands; 80 end the run at once (pass 1),
// with the first 79 characters on standard error.
TEST(TokenLength, SeventyNineCharactersAreAccepted) {
  // A label of 79 characters, and a quoted listing name whose token, quotes included, has 79.
  std::string label(79, 'T');
  std::string name(77, 'q');
  TempDir dir;
  dir.write("t.yol", label + " DATA " + label + "\n       LIST \"" + name + "\"\n       END\n");
  RunResult run = run_in_process(dir, {"-ot", "t"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(object_words(dir.read("t.x99")), (std::vector<std::string>{"0000:0000'"}));
  EXPECT_TRUE(dir.exists(name));
}

TEST(TokenLength, EightyCharactersStopTheRun) {
  struct {
    std::string source;
    std::string shown;
  } const cases[] = {
      {std::string(80, 'T') + " NOP\n       END\n", std::string(79, 'T')},
      {"       DATA " + std::string(80, '9') + "\n       END\n", std::string(79, '9')},
      {"       DATA '" + std::string(78, 'q') + "'\n       END\n", "'" + std::string(78, 'q')},
  };
  for (const auto& c : cases) {
    Assembly a = assemble_text(c.source);
    EXPECT_EQ(a.run.status, FATAL);
    EXPECT_EQ(a.run.err, "Token too big: " + c.shown + "\n\n");
    EXPECT_EQ(a.run.out.find("End of Pass 1"), std::string::npos);
    EXPECT_EQ(a.run.out.find("Errors: "), std::string::npos);
  }
}

// Lines are read in pieces of at most 178 characters; a piece is a line of its own.
TEST(LinePieces, LineOf178CharactersIsOneLine) {
  std::string line = "       DATA 1";
  line += blanks(178 - line.size());
  Assembly a = assemble_text(line + "\n       DATA 3\n       END\n");
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:0001", "0002:0003"}));
  // The END statement is on line 3: no empty line came between.
  EXPECT_NE(a.listing.find("\n   3                        END"), std::string::npos) << a.listing;
}

TEST(LinePieces, CharactersBeyond178StartTheNextLine) {
  std::string line = "       DATA 1";
  line += blanks(178 - line.size());
  Assembly a = assemble_text(line + "       DATA 2\n       END\n");
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:0001", "0002:0002"}));
  EXPECT_NE(a.listing.find("\n   2 0002   0002            DATA 2"), std::string::npos) << a.listing;
  EXPECT_NE(a.listing.find("\n   3                        END"), std::string::npos) << a.listing;
}

TEST(LinePieces, PieceBeyond178IsItsOwnStatement) {
  // The second piece begins in column 1, so its first word is a label.
  std::string line = "* comment";
  line += std::string(178 - line.size(), '-');
  Assembly a = assemble_text(line + "LAB NOP\n       DATA LAB\n       END\n");
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:1000", "0002:0000'"}));
}

// Token columns: a request that starts with the cursor past index 129 reads a new line.
TEST(TokenColumns, OperandStartingAtIndex129IsRead) {
  std::string line = "       CLR";
  line += blanks(129 - line.size()) + "R1";
  Assembly a = assemble_text(line + "\n       END\n");
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:04C1"}));
}

TEST(TokenColumns, OperandStartingAtIndex130IsTakenFromTheNextLine) {
  // The look-ahead after CLR leaves the cursor on R1 at index 130, past the last token column,
  // so the operand request reads the next line: CLR takes R3 in both passes and R1 is lost.
  std::string line = "       CLR";
  line += blanks(130 - line.size()) + "R1";
  Assembly a = assemble_text(line + "\n       R3\n       END\n");
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:04C3"}));
}

TEST(TokenColumns, TokenFarRightIsDeliveredWhenBlankSkippingReachesIt) {
  Assembly a = assemble_text(blanks(150) + "NOP\n       MOV  R1," + blanks(140) + "R2\n       END\n");
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:1000", "0002:C081"}));
}

// Error text: at most 400 message characters per line; every error still counts.
TEST(ErrorText, MessagesStopAt400CharactersAndAllAreCounted) {
  // Each 'ABC' item gives "Expecting chars of form 'cc': 'ABC" (34 characters); 19 items fit
  // before the token column limit.
  const std::string message = "Expecting chars of form 'cc': 'ABC";
  std::string line = "       DATA 'ABC'";
  for (int k = 1; k < 19; k++) line += ",'ABC'";
  ASSERT_LE(line.size(), 130u);
  Assembly a = assemble_text(line + "\n       END\n");
  EXPECT_EQ(a.run.status, 1);
  EXPECT_TRUE(ends_with(a.run.out, "Errors: 19\n\n"));
  std::string all;
  for (int k = 0; k < 19; k++) all += (k == 0 ? "" : "\t") + message + "\n";
  // Message characters stop at 400, four characters into the 12th message; its newline (401),
  // the 13th message's tab (402) and its newline (403) still fit before the terminator; nothing
  // more is stored.
  std::string stored = all.substr(0, 400) + "\n\t\n";
  EXPECT_NE(a.run.out.find("   1 " + line + "\n**** Error(s): " + stored + "\n"), std::string::npos)
      << a.run.out;
  EXPECT_NE(a.listing.find("**** Error(s): " + stored + "\n"), std::string::npos);
  EXPECT_EQ(object_words(a.object).size(), 19u);
}

// Line numbers keep counting past 9999; from 10000 on they take five columns.
TEST(LineNumbers, NumbersAbove10000InErrorBlocksAndListing) {
  std::string source;
  for (int k = 1; k < 10001; k++) source += "*\n";
  source += "       DATA UNDEF\n       END\n";
  Assembly a = assemble_text(source);
  EXPECT_EQ(a.run.status, 1);
  EXPECT_NE(a.run.out.find("\n10001        DATA UNDEF\n**** Error(s): Undefined symbol: UNDEF\n"),
            std::string::npos);
  EXPECT_NE(a.listing.find("\n10001 0000   0000            DATA UNDEF\n"), std::string::npos);
  EXPECT_NE(a.listing.find("\n10002                        END\n"), std::string::npos);
}

// File names from the command line are never cut, whatever their length.
TEST(CommandLineNames, LongSourceNameIsKeptWhole) {
  TempDir dir;
  std::string name(200, 'n');
  RunResult run = run_in_process(dir, {name});
  EXPECT_EQ(run.status, FATAL);
  EXPECT_TRUE(ends_with(run.out, "\nSource file " + name + ".yol not found - aborting assembly\n"));
  dir.write(name + ".yol", "       DATA 7\n       END\n");
  run = run_in_process(dir, {"-o" + name, name});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(object_words(dir.read(name + ".x99")), (std::vector<std::string>{"0000:0007"}));
}

}  // namespace
