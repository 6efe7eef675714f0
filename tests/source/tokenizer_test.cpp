// The tokenizer: tokens and their delimiters, comment and blank lines, labels, quoted sections,
// the token length limit and conditional skipping.
#include "source/tokenizer.h"

#include <ostream>
#include <string>
#include <vector>

#include "source/source_fixture.h"
#include "support/test_state.h"

namespace {

/// Each token as its text followed by one character for its delimiter: ':', ',', ' ' or '~' for
/// the end of the statement (NUL).
std::string shown(const char* token, char delimiter) {
  return std::string(token) + (delimiter == '\0' ? '~' : delimiter);
}

class Tokens : public SourceFixture {
 protected:
  /// Every token up to the end of the source (which stops the run: no END in these sources).
  std::vector<std::string> tokens_of(const std::string& bytes, int pass = 1, uint16_t skip = 0) {
    use_source(bytes);
    test_state().pass_number = static_cast<uint16_t>(pass);
    test_state().source.cond_skip = skip;
    std::vector<std::string> tokens;
    try {
      for (int guard = 0; guard < 1000; guard++) {
        char delimiter = 'x';
        next_token(test_state(), test_state().source.token_buffer, &delimiter);
        tokens.push_back(shown(test_state().source.token_buffer, delimiter));
        skip_after.push_back(test_state().source.cond_skip);
      }
    } catch (const FatalStop& stop) {
      stop_status = stop.status;
    }
    return tokens;
  }
  std::string errors() const { return test_state().line_errors.text; }
  /// A fresh state for a second case within one test.
  void restart() {
    TearDown();
    SetUp();
    skip_after.clear();
    stop_status = -1;
  }

  std::vector<uint16_t> skip_after;
  int stop_status = -1;
};

struct TokenCase {
  const char* name;
  std::string source;
  std::vector<std::string> tokens;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

const TokenCase token_cases[] = {
    // Comment and blank lines yield nothing.
    {"comment_and_blank_lines",
     "; comment\n   ; indented comment\n* star comment\n\n     \n\t \t\n NOP ; tail\n",
     {"NOP~"}},
    {"star_only_in_first_column", " *R1+,*R2\n", {"*R1+,", "*R2~"}},
    {"star_after_tab", "\t*R3\n", {"*R3~"}},
    {"semicolon_ends_a_token", " A;B\n", {"A~"}},
    // Labels: a token in the first column reports ':' whatever ends it.
    {"label_alone_on_its_line", "LAB\n NOP\n", {"LAB:", "NOP~"}},
    {"label_then_blank", "LAB  NOP\n", {"LAB:", "NOP~"}},
    {"label_then_colon", "LAB:NOP R1\n", {"LAB:", "NOP ", "R1~"}},
    {"label_then_semicolon", "LAB;c\n NOP\n", {"LAB:", "NOP~"}},
    {"label_then_comma", "LAB,X\n", {"LAB:", "X~"}},
    {"label_blank_then_comma", "LAB ,X\n", {"LAB:", ",", "X~"}},
    {"colon_after_blanks", " A: B :C\n", {"A:", "B:", "C~"}},
    {"empty_label", ":X\n", {":", "X~"}},
    // Blank look-ahead.
    {"blanks_and_tabs_between_operands", "\tMOV\t R1 ,\t R2 \t; c\n", {"MOV ", "R1,", "R2~"}},
    {"comma_after_blanks_is_the_delimiter", " DATA ,X\n", {"DATA,", "X~"}},
    {"blank_separated_words", " A B  C   \n", {"A ", "B ", "C~"}},
    {"trailing_tab", " NOP\t\n", {"NOP~"}},
    {"operand_with_parentheses_and_plus",
     " MOV @TAB+2(R1),*R3+\n",
     {"MOV ", "@TAB+2(R1),", "*R3+~"}},
    // Empty tokens between commas; a trailing comma takes the next token from the next line.
    {"empty_token_between_commas", " DATA 1,,2\n", {"DATA ", "1,", ",", "2~"}},
    {"trailing_comma_continues_on_next_line", " DATA 1,\n 2\n", {"DATA ", "1,", "2~"}},
    // Quoted sections.
    {"quoted_section_keeps_semicolon_and_comma", " TEXT 'A;B',X\n", {"TEXT ", "'A;B',", "X~"}},
    {"quoted_section_then_comment", " TEXT 'AB';comment\n", {"TEXT ", "'AB'~"}},
    {"quoted_section_keeps_blanks_and_colons", " TEXT 'A: B' X\n", {"TEXT ", "'A: B' ", "X~"}},
    {"double_quotes", " TEXT \"it's\",1\n", {"TEXT ", "\"it's\",", "1~"}},
    {"text_after_closing_quote", " BYTE 'A'+1,2\n", {"BYTE ", "'A'+1,", "2~"}},
    {"quote_inside_a_token_is_ordinary", " DATA A'B;C'\n", {"DATA ", "A'B~"}},
    {"unterminated_quote_gets_its_quote", " TEXT 'AB\n", {"TEXT ", "'AB'~"}},
    {"quoted_label", "'L' NOP\n", {"'L':", "NOP~"}},
    // Conditional skipping while cond_skip is 0: ELSE starts a skip at any token start.
    {"else_starts_skipping", " ELSE\n NOP\n ENDIF\n X\n", {"ENDIF~", "X~"}},
    {"else_later_in_a_line", " NOP ELSE\n A\n ENDIF\n", {"NOP ", "ENDIF~"}},
    {"lower_case_else_starts_skipping", " else\n NOP\n endif\n", {"endif~"}},
    {"else_followed_by_comment", " ELSE;x\n NOP\n Endif;y\n", {"Endif~"}},
    {"else_followed_by_comma", " ELSE,1\n NOP\n ENDIF,2\n", {"ENDIF,", "2~"}},
    {"else_as_label", "ELSE:\n NOP\nENDIF\n", {"ENDIF:"}},
    {"words_beginning_with_else_or_endif",
     " ELSE$ ELSEWHERE,ENDIFX\n",
     {"ELSE$ ", "ELSEWHERE,", "ENDIFX~"}},
    {"endif_without_skip_returned", " ENDIF\n X\n", {"ENDIF~", "X~"}},
    // Bytes above 127 and tokens at the edge of the 79-character limit.
    {"bytes_above_127_are_token_characters", " \xE9\xFF,\x80\n", {"\xE9\xFF,", "\x80~"}},
    {"token_of_79_characters", " " + std::string(79, 'T') + "\n", {std::string(79, 'T') + "~"}},
    {"quoted_token_of_79_characters",
     " '" + std::string(77, 'q') + "'\n",
     {"'" + std::string(77, 'q') + "'~"}},
    {"label_of_79_characters", std::string(79, 'L') + "\n", {std::string(79, 'L') + ":"}},
};

class TokenCases : public Tokens, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenCases, GivesTokensWithTheirDelimiters) {
  EXPECT_EQ(tokens_of(GetParam().source), GetParam().tokens);
  EXPECT_EQ(stop_status, FATAL_EXIT_STATUS);  // the source ends without END
  EXPECT_EQ(console_errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, TokenCases, ::testing::ValuesIn(token_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SkipCase {
  const char* name;
  std::string source;
  std::vector<std::string> tokens;
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

// While cond_skip is 1: lines are skipped until a whole-word ELSE (any case) toggles the flag
// off or ENDIF clears it; the token that ends the skip is returned.
const SkipCase skip_cases[] = {
    {"else_ends_skip", " A\nL B\n ELSE\n C\n", {"ELSE~", "C~"}},
    {"endif_ends_skip", " A\n ENDIF\n C\n", {"ENDIF~", "C~"}},
    {"lower_case_else_ends_skip", " A\n else\n C\n", {"else~", "C~"}},
    {"lower_case_endif_ends_skip", " A\n endif\n C\n", {"endif~", "C~"}},
    {"mixed_case_else_ends_skip", " A\n eLsE ;c\n C\n", {"eLsE~", "C~"}},
    {"else_label_ends_skip", "ELSE NOP\n", {"ELSE:", "NOP~"}},
    {"prefixes_do_not_end_skip",
     " ELSE$\n ELSEWHERE\n ENDIFX\nELSEX\n ENDIF\n C\n",
     {"ENDIF~", "C~"}},
    {"else_inside_quotes_does_not_count", " 'ELSE'\n ENDIF\n", {"ENDIF~"}},
    {"skipped_line_is_not_searched_further", " A ELSE\n B\n ENDIF\n", {"ENDIF~"}},
    {"else_then_else_skips_again", " ELSE\n A\n ELSE\n B\n ENDIF\n", {"ELSE~", "A~", "ENDIF~"}},
};

class SkipCases : public Tokens, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipCases, SkipsUntilElseOrEndif) {
  EXPECT_EQ(tokens_of(GetParam().source, 1, 1), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(Lines, SkipCases, ::testing::ValuesIn(skip_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tokens, SkipFlagFollowsElseAndEndif) {
  // ELSE toggles and ENDIF clears while skipping; an ENDIF met outside a skip leaves it at 0.
  EXPECT_EQ(tokens_of(" ELSE\n ENDIF\n ENDIF\n"), (std::vector<std::string>{"ENDIF~", "ENDIF~"}));
  EXPECT_EQ(skip_after, (std::vector<uint16_t>{0, 0}));
}

TEST_F(Tokens, TokenOf80CharactersEndsTheRun) {
  std::string big(80, 'B');
  tokens_of(" NOP\n " + big + "\n");
  EXPECT_EQ(stop_status, FATAL_EXIT_STATUS);
  EXPECT_EQ(console_errors(), "Token too big: " + big.substr(0, 79) + "\n\n");
  EXPECT_EQ(console_output(), "");
}

TEST_F(Tokens, QuotedTokenOf80CharactersWithItsQuotesEndsTheRun) {
  std::string text = "'" + std::string(78, 'q') + "'";
  tokens_of(" TEXT " + text + "\n");
  EXPECT_EQ(console_errors(), "Token too big: " + text.substr(0, 79) + "\n\n");
  // An unterminated one is too long once its added quote is counted.
  restart();
  std::string open = "'" + std::string(78, 'q');
  tokens_of(" TEXT " + open + "\n");
  EXPECT_EQ(console_errors(), "Token too big: " + open + "\n\n");
  EXPECT_EQ(stop_status, FATAL_EXIT_STATUS);
}

TEST_F(Tokens, PiecesOfALongLineAreSeparateLines) {
  // 4 + 174 blanks fill the first piece; the rest of the line starts a new one in column 1.
  std::string line = " NOP" + std::string(174, ' ') + "B C";
  EXPECT_EQ(tokens_of(line + "\n"), (std::vector<std::string>{"NOP~", "B:", "C~"}));
  // A token that crosses the 178th character is cut in two, the second part a label.
  restart();
  std::string split = std::string(160, ' ') + std::string(18, 'X') + std::string(12, 'Y');
  EXPECT_EQ(tokens_of(split + "\n"),
            (std::vector<std::string>{std::string(18, 'X') + "~", std::string(12, 'Y') + ":"}));
}

TEST_F(Tokens, TokenReachedBeyondColumn129EndsTheLine) {
  // The look-ahead after NOP reaches Z in column 141; the cursor is then past column 129, so the
  // next request reads a new line and Z is never delivered.
  std::string line = " NOP" + std::string(136, ' ') + "Z";
  EXPECT_EQ(tokens_of(line + "\n X\n"), (std::vector<std::string>{"NOP ", "X~"}));
  // A token that the blank skipping of one request reaches is still delivered.
  restart();
  std::string late = std::string(140, ' ') + "Y,Q";
  EXPECT_EQ(tokens_of(late + "\n X\n"), (std::vector<std::string>{"Y,", "X~"}));
}

TEST_F(Tokens, CarriageReturnsAndLastLineWithoutLineFeed) {
  EXPECT_EQ(tokens_of(" MOV R1,R2\r\n CLR R3"),
            (std::vector<std::string>{"MOV ", "R1,", "R2~", "CLR ", "R3~"}));
}

TEST_F(Tokens, CtrlZEndsTheSource) {
  EXPECT_EQ(tokens_of(" A\n\x1A B\n"), (std::vector<std::string>{"A~"}));
}

TEST_F(Tokens, NulByteEndsTheLine) {
  EXPECT_EQ(tokens_of(std::string(" A B\0C D\n E\n", 12)),
            (std::vector<std::string>{"A ", "B~", "E~"}));
}

TEST_F(Tokens, StatementErrorsAreRecordedInPass2) {
  tokens_of("LAB,X\n TEXT 'AB\n", 2);
  EXPECT_EQ(errors(),
            "Invalid use of comma after label, treated as ':'.\n"
            "\tCharacter constant missing trailing \" or '\n");
  EXPECT_EQ(test_state().error_count, 2);
}

TEST_F(Tokens, StatementErrorsAreNotRecordedInPass1) {
  tokens_of("LAB,X\n TEXT 'AB\n", 1);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(test_state().error_count, 0);
}

TEST_F(Tokens, ConsumedLineIsLeftForTheNextRequest) {
  use_source(" MOV R1,R2 comment text\n NOP\n");
  test_state().pass_number = 1;
  char d = 'x';
  char* token = test_state().source.token_buffer;
  next_token(test_state(), token, &d);
  next_token(test_state(), token, &d);
  next_token(test_state(), token, &d);
  EXPECT_EQ(shown(token, d), "R2 ");
  // The consumer discards the rest of the statement.
  test_state().source.line_cursor = LINE_CONSUMED;
  next_token(test_state(), token, &d);
  EXPECT_EQ(shown(token, d), "NOP~");
  EXPECT_GT(test_state().source.line_cursor, LAST_TOKEN_COLUMN);
  EXPECT_EQ(test_state().line_number, 2);
}

TEST_F(Tokens, UpperCaseInPlaceChangesOnlyLetters) {
  char text[] = "ab_Z9\xE9q";
  upper_case_in_place(text);
  EXPECT_STREQ(text, "AB_Z9\xE9Q");
}

}  // namespace
