// Expression evaluation: terms, left-to-right operators, kinds, REF chains, 4-bit operands.
#include "symbols/expression.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/state.h"
#include "encoding/operands.h"
#include "support/test_state.h"

namespace {

// Starts the tests from one known state: pass 2, relocatable code at >0120, and symbols of the
// three valid kinds. The state is shared by the whole test program, so a test that changes the
// pass, the mode or the chain of EXT relies on the next SetUp to undo it.
class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_state(test_state(), Console{});
    test_state().pass_number = 2;
    test_state().location_counter = 0x0120;
    test_state().relocatable_mode = 1;
    insert_symbol(test_state(), "START", 0x0100, KIND_RELOCATABLE);
    insert_symbol(test_state(), "LAB", 0x0200, KIND_RELOCATABLE);
    insert_symbol(test_state(), "SIZE", 0x0010, KIND_ABSOLUTE);
    insert_symbol(test_state(), "ZERO", 0x0000, KIND_ABSOLUTE);
    // MINUS holds the bits of -1. The table uses it to show that a symbol's value is divided as a
    // signed number: MINUS/2 is -1/2, which gives 0, not >7FFF.
    insert_symbol(test_state(), "MINUS", 0xFFFF, KIND_ABSOLUTE);
    insert_symbol(test_state(), "EXT", 0x0000, KIND_EXTERNAL);
  }

  /// The word the value goes into, the head of a REF symbol's chain.
  uint16_t word_address = 0;

  /// Evaluates text and gives the messages it recorded, then empties the line's buffer.
  ExprValue evaluate(const char* text, std::string* messages) {
    ExprValue v = evaluate_expression(test_state(), text, word_address);
    *messages = test_state().line_errors.text;
    // The text has to be copied out before this line clears it. Without the clearing, the next
    // evaluation would find old messages in the buffer. The state's error_count is not touched
    // here, so it keeps growing across the cases of a test.
    test_state().line_errors = LineErrors{};
    return v;
  }

  // Reads the raw 16-bit word from the symbol's slot, because the value that find_symbol hands
  // back is sign-extended to 32 bits. The slot is valid only while EXT is in the table: an absent
  // name gives slot 0.
  uint16_t ext_value() {
    int32_t value = 0;
    int slot = find_symbol(test_state(), "EXT", &value);
    return test_state().symbols.symbol_value[slot];
  }
};

constexpr const char* BAD = "Badly formed expression, can't evaluate: ";

TEST_F(ExpressionTest, TableOfExpressions) {
  const std::string bad = BAD;
  // Division shows which intermediate results are kept wide. 200*400/100 must give 800, so the
  // 80000 reaches the division whole; wrapped to 16 bits first it would be 14464 and give 144. In
  // the same way 65535/2 is 0 because the constant counts as -1, while the two characters >FF01
  // count as 65281 and give >7F80.
  const struct {
    const char* text;
    uint16_t value;
    // The kind depends on the order of the terms. SIZE+LAB and LAB+SIZE both give >0210, but the
    // first is relocatable and the second absolute, because the absolute symbol comes last. A
    // plain number does not have this effect: START+2 stays relocatable. Two relocatable terms, as
    // in LAB-START, give an absolute result.
    ExprKind kind;
    // The exact text of the line's error buffer. Each message ends in a newline, and a second one
    // is set off by a tab, as for 'A'XQQ, where the undefined QQ is reported before the badly
    // formed whole.
    std::string messages;
  } cases[] = {
      // Operators apply strictly left to right.
      {"2+3*4", 20, KIND_ABSOLUTE, ""},
      {"10-2-3", 5, KIND_ABSOLUTE, ""},
      {"5|>30", 0x35, KIND_ABSOLUTE, ""},
      {">F0&>3C", 0x30, KIND_ABSOLUTE, ""},
      {"-5", 0xFFFB, KIND_ABSOLUTE, ""},
      {"5*-3", 0, KIND_INVALID, bad + "5*-3\n"},
      {"+5", 0, KIND_INVALID, bad + "+5\n"},
      {"--5", 0, KIND_INVALID, bad + "--5\n"},
      {"5+*3", 0, KIND_INVALID, bad + "5+*3\n"},
      {"5+", 0, KIND_INVALID, bad + "5+\n"},
      {"-", 0, KIND_INVALID, bad + "-\n"},
      {"", 0, KIND_INVALID, bad + "\n"},
      // Character constants.
      {"'A'", 0x0041, KIND_ABSOLUTE, ""},
      {"'AB'", 0x4142, KIND_ABSOLUTE, ""},
      {"' '", 0x0020, KIND_ABSOLUTE, ""},
      {"'''", 0x0027, KIND_ABSOLUTE, ""},
      {"'A'+1", 0x0042, KIND_ABSOLUTE, ""},
      {"1+'AB'", 0x4143, KIND_ABSOLUTE, ""},
      {"'ABC'", 0, KIND_INVALID, "Expecting chars of form 'cc': 'ABC\n"},
      {"'A", 0, KIND_INVALID, "Expecting chars of form 'cc': 'A\n"},
      {"'", 0, KIND_INVALID, "Expecting chars of form 'cc': '\n"},
      // The character after a constant takes the operator's place.
      {"'A'X", 0, KIND_INVALID, bad + "'A'X\n"},
      {"'A'X5", 0, KIND_INVALID, bad + "'A'X5\n"},
      {"'A'XQQ", 0, KIND_INVALID, "Undefined symbol: QQ\n\t" + bad + "'A'XQQ\n"},
      // Hexadecimal constants.
      {">1F", 0x001F, KIND_ABSOLUTE, ""},
      {">1f", 0x001F, KIND_ABSOLUTE, ""},
      {">aBcD", 0xABCD, KIND_ABSOLUTE, ""},
      {">12345", 0x2345, KIND_ABSOLUTE, ""},
      {">", 0, KIND_ABSOLUTE, ""},
      {">1G", 0, KIND_INVALID, "Invalid hex constant: >1G\n"},
      {">-1", 0xFFFF, KIND_ABSOLUTE, ""},
      // Decimal constants wrap to 16 bits without a message.
      {"65537", 1, KIND_ABSOLUTE, ""},
      {"65535", 0xFFFF, KIND_ABSOLUTE, ""},
      {"007", 7, KIND_ABSOLUTE, ""},
      {"12A", 0, KIND_INVALID, "Invalid decimal constant: 12A\n"},
      // Only division sees more than 16 bits; constants are signed, characters unsigned.
      {"200*400/100", 800, KIND_ABSOLUTE, ""},
      {"-1/2", 0, KIND_ABSOLUTE, ""},
      {"-7/2", 0xFFFD, KIND_ABSOLUTE, ""},
      {"65535/2", 0, KIND_ABSOLUTE, ""},
      {">FF00/2", 0xFF80, KIND_ABSOLUTE, ""},
      {"MINUS/2", 0, KIND_ABSOLUTE, ""},
      {"'\xFF\x01'/2", 0x7F80, KIND_ABSOLUTE, ""},
      {"'\xFF'", 0x00FF, KIND_ABSOLUTE, ""},
      // 16-bit wrap of the result.
      {">FFFF+2", 1, KIND_ABSOLUTE, ""},
      {">7FFF+1", 0x8000, KIND_ABSOLUTE, ""},
      {"300*300", 0x5F90, KIND_ABSOLUTE, ""},
      {"65535*65535", 1, KIND_ABSOLUTE, ""},
      // Location counter and kinds.
      {"$", 0x0120, KIND_RELOCATABLE, ""},
      {"$+2", 0x0122, KIND_RELOCATABLE, ""},
      {"$-START", 0x0020, KIND_ABSOLUTE, ""},
      {"START+2", 0x0102, KIND_RELOCATABLE, ""},
      {"5+LAB", 0x0205, KIND_RELOCATABLE, ""},
      {"-START", 0xFF00, KIND_RELOCATABLE, ""},
      {"LAB-START", 0x0100, KIND_ABSOLUTE, ""},
      {"SIZE+LAB", 0x0210, KIND_RELOCATABLE, ""},
      {"LAB+SIZE", 0x0210, KIND_ABSOLUTE, ""},
      {"lab+Size", 0x0210, KIND_ABSOLUTE, ""},
      {"START-$", 0xFFE0, KIND_ABSOLUTE, ""},
      {"$1", 0, KIND_INVALID, "Undefined symbol: $1\n"},
      // Division by zero.
      {"10/0", 0, KIND_INVALID, "Division by zero: 10/0\n"},
      {"10/ZERO+1", 0, KIND_INVALID, "Division by zero: 10/ZERO+1\n"},
      {"10/undef", 0, KIND_INVALID, "Undefined symbol: undef\n"},
      {"10/12A", 0, KIND_INVALID, "Invalid decimal constant: 12A\n"},
      // Evaluation stops at the first failing term.
      {"10/0+UNDEF", 0, KIND_INVALID, "Division by zero: 10/0+UNDEF\n"},
      {"UNDEF+QQ", 0, KIND_INVALID, "Undefined symbol: UNDEF\n"},
      {"12A+>1G", 0, KIND_INVALID, "Invalid decimal constant: 12A\n"},
      {"1+>1G+", 0, KIND_INVALID, "Invalid hex constant: >1G\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The counter runs on from case to case, so the check works on the difference.
    int32_t errors_before = test_state().error_count;
    std::string messages;
    ExprValue v = evaluate(c.text, &messages);
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(messages, c.messages);
    int expected_errors = 0;
    // One newline stands for one counted error. The two messages for 'A'XQQ must therefore raise
    // the counter by 2, and a case without messages must leave it as it was.
    for (char ch : c.messages) expected_errors += ch == '\n';
    EXPECT_EQ(test_state().error_count - errors_before, expected_errors);
  }
}

// Register names are found without a search while the predefined registers are in the table;
// the shortcut must give what the table gives, and nothing for names that only look alike.
TEST_F(ExpressionTest, RegisterNames) {
  std::string messages;
  ExprValue v = evaluate("R5", &messages);
  EXPECT_EQ(messages, "Undefined symbol: R5\n") << "no registers inserted by this fixture";

  // Starts again with a table that holds the registers. They go in before the test's own symbols
  // because the first insertion of a name wins: the later R5 with >99 must stay hidden behind the
  // register.
  reset_state(test_state(), Console{});
  test_state().pass_number = 2;
  test_state().symbols.pool_next = 1;
  empty_symbol_table(test_state());
  insert_registers(test_state());
  // The value is >16, which is 22, so a lookup that took the number from the name would give 16
  // and fail. R05 works the same way through its kind: its value equals that of R5, but it is
  // relocatable and the register is absolute.
  insert_symbol(test_state(), "R16", 0x16, KIND_ABSOLUTE);
  insert_symbol(test_state(), "R05", 0x05, KIND_RELOCATABLE);
  insert_symbol(test_state(), "R5", 0x99, KIND_RELOCATABLE);  // a second insertion is never found
  const struct {
    const char* text;
    uint16_t value;
    ExprKind kind;
  } cases[] = {
      {"R0", 0, KIND_ABSOLUTE},     {"r9", 9, KIND_ABSOLUTE},        {"R10", 10, KIND_ABSOLUTE},
      {"r15", 15, KIND_ABSOLUTE},   {"R16", 0x16, KIND_ABSOLUTE},    {"R05", 5, KIND_RELOCATABLE},
      {"R5", 5, KIND_ABSOLUTE},     {"R1+R2*R3", 9, KIND_ABSOLUTE},  {"R05+R5", 10, KIND_ABSOLUTE},
      {"R5+R05", 10, KIND_RELOCATABLE},
  };
  for (const auto& c : cases) {
    v = evaluate(c.text, &messages);
    EXPECT_EQ(v.value, c.value) << c.text;
    EXPECT_EQ(v.kind, c.kind) << c.text;
    EXPECT_EQ(messages, "") << c.text;
  }
  EXPECT_EQ(evaluate("R", &messages).kind, KIND_INVALID);
  EXPECT_EQ(messages, "Undefined symbol: R\n");
}

TEST_F(ExpressionTest, DollarIsAbsoluteInAbsoluteCode) {
  test_state().relocatable_mode = 0;
  std::string messages;
  ExprValue v = evaluate("$", &messages);
  EXPECT_EQ(v.value, 0x0120);
  EXPECT_EQ(v.kind, KIND_ABSOLUTE);
  // START is relocatable, but the absolute $ comes last, so the sum >0100 + >0120 = >0220 is
  // expected to be absolute.
  v = evaluate("START+$", &messages);
  EXPECT_EQ(v.value, 0x0220);
  EXPECT_EQ(v.kind, KIND_ABSOLUTE);
}

TEST_F(ExpressionTest, Pass1FailsSilently) {
  test_state().pass_number = 1;
  for (const char* text : {"FORWARD", "10/0", "5+", "12A", "'ABC'"}) {
    SCOPED_TRACE(text);
    // Calls evaluate_expression directly, since the fixture's evaluate would empty the message
    // buffer after each text. This way the checks after the loop cover all five failures at once.
    ExprValue v = evaluate_expression(test_state(), text, word_address);
    EXPECT_EQ(v.value, 0);
    EXPECT_EQ(v.kind, KIND_INVALID);
  }
  EXPECT_STREQ(test_state().line_errors.text, "");
  EXPECT_EQ(test_state().error_count, 0);
}

TEST_F(ExpressionTest, ExternalChainLinksReferringWords) {
  std::string messages;
  // EXT starts with 0, the end of the chain. The first reference gets that 0 and leaves its own
  // address >0104 as the symbol's value; the second, at >0110, gets >0104 and leaves >0110. The
  // symbol thus holds the last referring word, and each word links to the one before it.
  word_address = 0x0104;
  ExprValue first = evaluate("EXT", &messages);
  EXPECT_EQ(first.value, 0x0000);
  EXPECT_EQ(first.kind, KIND_EXTERNAL);
  EXPECT_EQ(messages, "");
  word_address = 0x0110;
  ExprValue second = evaluate("ext", &messages);
  EXPECT_EQ(second.value, 0x0104);
  EXPECT_EQ(second.kind, KIND_EXTERNAL);
  EXPECT_EQ(ext_value(), 0x0110);
  // The end of the chain stays absolute; a link to a relocatable word is relocated.
  EXPECT_FALSE(is_relocatable_word(test_state(), first));
  EXPECT_TRUE(is_relocatable_word(test_state(), second));
}

// In pass 1 the kind is already external, but the symbol's value must stay 0. Had it moved to
// >0104, the first reference of pass 2 would link to that address instead of ending the chain.
TEST_F(ExpressionTest, Pass1LeavesTheChainAlone) {
  test_state().pass_number = 1;
  word_address = 0x0104;
  ExprValue v = evaluate_expression(test_state(), "EXT", word_address);
  EXPECT_EQ(v.value, 0);
  EXPECT_EQ(v.kind, KIND_EXTERNAL);
  EXPECT_EQ(ext_value(), 0);
}

TEST_F(ExpressionTest, LinkRelocationFollowsTheWordPointedTo) {
  // A word in relocatable code, then one after AORG: the link still points to relocatable code.
  word_address = 0x0104;
  // The result is dropped on purpose: the call is made to leave >0104, a word in relocatable code,
  // at the head of the chain.
  evaluate_expression(test_state(), "EXT", word_address);
  test_state().relocatable_mode = 0;
  word_address = 0x0300;
  ExprValue into_relocatable = evaluate_expression(test_state(), "EXT", word_address);
  EXPECT_EQ(into_relocatable.value, 0x0104);
  EXPECT_TRUE(is_relocatable_word(test_state(), into_relocatable));
  // Back in relocatable code, the link points to the absolute word at >0300.
  test_state().relocatable_mode = 1;
  word_address = 0x0108;
  ExprValue into_absolute = evaluate_expression(test_state(), "EXT", word_address);
  EXPECT_EQ(into_absolute.value, 0x0300);
  // The mode is relocatable again at this point, yet the link must not be relocated. What counts
  // is the mode in which the word at >0300 was made, not the mode of the word that holds the link.
  EXPECT_FALSE(is_relocatable_word(test_state(), into_absolute));
  EXPECT_EQ(ext_value(), 0x0108);
  EXPECT_STREQ(test_state().line_errors.text, "");
}

TEST_F(ExpressionTest, ExternalMustStandAlone) {
  const std::string stand_alone = "External reference must stand alone in an expression: ";
  // The rows build on each other, since each expression takes the address of the row before as the
  // value of EXT. EXT+4 starts from 0 and gives 4; -EXT negates >0104 to >FEFC; LAB+EXT adds >0200
  // and >0110; EXT*2 doubles >0120 to >0240. Reordering or inserting a row changes the expected
  // values after it.
  const struct {
    const char* text;
    uint16_t address;
    uint16_t value;
    ExprKind kind;
  } cases[] = {
      {"EXT+4", 0x0104, 0x0004, KIND_EXTERNAL},
      {"-EXT", 0x0110, 0xFEFC, KIND_EXTERNAL},
      {"LAB+EXT", 0x0120, 0x0310, KIND_ABSOLUTE},
      {"EXT*2", 0x0130, 0x0240, KIND_EXTERNAL},
  };
  uint16_t head = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    word_address = c.address;
    std::string messages;
    ExprValue v = evaluate(c.text, &messages);
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(messages, stand_alone + c.text + "\n");
    EXPECT_EQ(ext_value(), c.address);
    head = c.address;
  }
  // A failing expression reports only its own failure, though the chain still moves on.
  word_address = 0x0140;
  std::string messages;
  ExprValue v = evaluate("EXT+UNDEF", &messages);
  EXPECT_EQ(v.kind, KIND_INVALID);
  EXPECT_EQ(messages, "Undefined symbol: UNDEF\n");
  // Compares with the address of the last row, >0130, to show that the failing expression really
  // moved the head.
  EXPECT_NE(ext_value(), head);
  EXPECT_EQ(ext_value(), 0x0140);
}

TEST_F(ExpressionTest, RelocationRule) {
  EXPECT_FALSE(is_relocatable_word(test_state(), ExprValue{0x1234, KIND_ABSOLUTE}));
  EXPECT_TRUE(is_relocatable_word(test_state(), ExprValue{0x0000, KIND_RELOCATABLE}));
  EXPECT_FALSE(is_relocatable_word(test_state(), ExprValue{0x0000, KIND_INVALID}));
  test_state().relocatable_mode = 0;
  // The kind alone decides for these values: a relocatable value is still relocated when the
  // current code is absolute.
  EXPECT_TRUE(is_relocatable_word(test_state(), ExprValue{0x1234, KIND_RELOCATABLE}));
  EXPECT_FALSE(is_relocatable_word(test_state(), ExprValue{0x1234, KIND_INVALID}));
}

TEST_F(ExpressionTest, LongestTermAndTokenTooBig) {
  // 80 characters is the longest term that is still looked up, here to be reported as undefined.
  // One more character, in the second term of the expression below, stops the run.
  std::string name(80, 'Q');
  std::string messages;
  ExprValue v = evaluate(name.c_str(), &messages);
  EXPECT_EQ(v.kind, KIND_INVALID);
  EXPECT_EQ(messages, "Undefined symbol: " + name + "\n");

  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  // The fatal message goes to the console's error stream, so a temporary file stands in for it and
  // is read back after the stop.
  test_state().console.err = err;
  std::string too_long = "1+" + std::string(81, '7');
  // Stays 0 if nothing is thrown, so the check below also fails when the evaluation returns
  // normally.
  int status = 0;
  try {
    evaluate_expression(test_state(), too_long.c_str(), word_address);
  } catch (const FatalStop& stop) {
    status = stop.status;
  }
  EXPECT_EQ(status, FATAL_EXIT_STATUS);
  std::rewind(err);
  char text[64] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, err);
  std::fclose(err);
  // The state outlives this test, so it must not keep a pointer to the file just closed.
  test_state().console.err = stderr;
  EXPECT_EQ(std::string(text, n), "Fatal Error: Token too big\n");
}

class FourBitOperandTest : public ExpressionTest {
 protected:
  /// Reads the operand from a line as it follows a mnemonic.
  uint16_t read(const char* operand, char* delimiter, std::string* messages) {
    // The two blanks stand for the gap after a mnemonic, which the reader has to skip. The cursor
    // is set back to 0 below because the line is replaced for each operand.
    std::snprintf(test_state().source.line_buffer, sizeof test_state().source.line_buffer, "  %s",
                  operand);
    test_state().source.line_cursor = 0;
    uint16_t value = read_four_bit_operand(test_state(), 0, delimiter);
    *messages = test_state().line_errors.text;
    test_state().line_errors = LineErrors{};
    return value;
  }
};

TEST_F(FourBitOperandTest, ValuesAndMessages) {
  const std::string range = "Value between 0 and 15 required - value mod 15 used\n";
  const std::string non_absolute = "Evaluated to non-absolute - 0 used\n";
  // Out of range, the low four bits are used: 16 gives 0, 17 gives 1, and -1, which is >FFFF,
  // gives 15. The range applies to the result and not to the terms, so SIZE-1 passes with 16-1 =
  // 15. A failed expression is not absolute either and so adds a second message.
  const struct {
    const char* operand;
    uint16_t value;
    std::string messages;
  } cases[] = {
      {"15", 15, ""},
      {"0", 0, ""},
      {"SIZE-1", 15, ""},
      {"16", 0, range},
      {"17", 1, range},
      {"-1", 15, range},
      {">8001", 1, range},
      {"LAB", 0, non_absolute},
      {"$", 0, non_absolute},
      {"EXT", 0, non_absolute},
      {"UNDEF", 0, "Undefined symbol: UNDEF\n\t" + non_absolute},
      {"5+", 0, std::string(BAD) + "5+\n\t" + non_absolute},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operand);
    // Starts as a character that no case expects, so the '\0' for the end of the line must have
    // been stored by the call.
    char delimiter = 'x';
    std::string messages;
    EXPECT_EQ(read(c.operand, &delimiter, &messages), c.value);
    EXPECT_EQ(delimiter, '\0');
    EXPECT_EQ(messages, c.messages);
  }
}

TEST_F(FourBitOperandTest, HandsBackTheDelimiter) {
  char delimiter = 0;
  std::string messages;
  // The operand ends at the comma, so R5 is not taken into the value.
  EXPECT_EQ(read("3,R5", &delimiter, &messages), 3);
  EXPECT_EQ(delimiter, ',');
  EXPECT_EQ(messages, "");
}

}  // namespace
