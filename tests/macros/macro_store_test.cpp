// The stored form of macro definitions: pass 1 rebuilds each body line from its tokens.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "driver/state.h"
#include "support/run_support.h"
#include "support/test_state.h"

using namespace std::string_view_literals;

namespace {

/// The whole macro text store after a run: names and bodies with their NULs.
std::string stored_text() {
  // Names and bodies are separated by NULs, so the text is taken by its used length; a string
  // built from the pointer alone would end after the first name.
  const MacroTable& m = test_state().macros;
  return std::string(m.text, static_cast<size_t>(m.used));
}

struct StoreCase {
  const char* what;
  const char* source;         // assembled with END appended
  // A view carries its own length, which the NULs inside the text require. The sv literals do not
  // count the terminator the language adds, so the body's closing NUL is written out.
  std::string_view expected;  // the store after pass 1 (the run keeps the state)
};

// In the first row M and its NUL come first, then the rebuilt line: a tab, MOV, a tab, the
// operands without blanks around the comma, and a newline. The final NUL ends the body.
const StoreCase STORE_CASES[] = {
    {"instruction line gets a leading tab, blanks become one tab, comma kept",
     "M MACRO\n    MOV   %1 ,  %2\n ENDM\n", "M\0\tMOV\t%1,%2\n\0"sv},
    {"tabs between fields become one tab", "M MACRO\n\t\tA\t\t%1,%2\n\tENDM\n",
     "M\0\tA\t%1,%2\n\0"sv},
    {"first-column label becomes label, colon, tab", "M MACRO\nLOOP DEC %1\n ENDM\n",
     "M\0LOOP:\tDEC\t%1\n\0"sv},
    {"label with a colon after blanks stored the same way", "M MACRO\n  LOOP: DEC %1\n ENDM\n",
     "M\0LOOP:\tDEC\t%1\n\0"sv},
    {"two labels on one line", "M MACRO\nA: B: NOP\n ENDM\n", "M\0A:\tB:\tNOP\n\0"sv},
    {"comments, comment lines and empty lines are not stored",
     "M MACRO\n* full-line comment\n\n   \n ; another\n INC %1 ; trailing comment\n ENDM\n",
     "M\0\tINC\t%1\n\0"sv},
    {"quoted tokens are kept whole, blanks and semicolons included",
     "M MACRO\n TEXT 'A B;C'\n BYTE \"x,y\",2\n ENDM\n",
     "M\0\tTEXT\t'A B;C'\n\tBYTE\t\"x,y\",2\n\0"sv},
    {"a line holding only a label joins the next line", "M MACRO\nLAB\n INC R1\n ENDM\n",
     "M\0LAB:\tINC\tR1\n\0"sv},
    {"ENDM as an operand ends the definition and closes the line", "M MACRO\n NOP ENDM\n",
     "M\0\tNOP\t\n\0"sv},
    {"ENDM after a label closes the label's line", "M MACRO\nLAB ENDM\n", "M\0LAB:\t\n\0"sv},
    {"ENDM in lower case ends the definition", "M MACRO\n RT\n endm\n", "M\0\tRT\n\0"sv},
    {"empty body is the NUL alone", "M MACRO\n ENDM\n", "M\0\0"sv},
    {"name stored in upper case, MACRO operands ignored", "mixed MACRO X,Y\n ENDM\n",
     "MIXED\0\0"sv},
    {"? and % and brackets stored as written", "M MACRO\n?A JMP [%1]\n ENDM\n",
     "M\0?A:\tJMP\t[%1]\n\0"sv},
    {"two macros one after another", "ONE MACRO\n NOP\n ENDM\nTWO MACRO\n RT\n ENDM\n",
     "ONE\0\tNOP\n\0TWO\0\tRT\n\0"sv},
    {"an ELSE token starts the reader's skipping, so the lines up to ENDIF are not stored",
     "M MACRO\n IFEQ %1\n DATA 1\n ELSE\n DATA 2\n ENDIF\n ENDM\n",
     "M\0\tIFEQ\t%1\n\tDATA\t1\n\tENDIF\n\0"sv},
};

class MacroStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(MacroStore, BodyIsRebuiltFromTokens) {
  const StoreCase& c = GetParam();
  // The returned Assembly is not needed: the store is read from test_state, which still holds what
  // this run left.
  assemble_text(std::string(c.source) + " END\n");
  EXPECT_EQ(stored_text(), std::string(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, MacroStore, ::testing::ValuesIn(STORE_CASES));

TEST(MacroStoreEntries, RowsPointAtNameAndBody) {
  // The store becomes FIRST, NUL, the five characters of the NOP line, NUL, SECOND, NUL, NUL. That
  // puts the names at 0 and 12, the bodies at 6 and 19, and used at 20.
  assemble_text("first MACRO\n NOP\n ENDM\nSECOND MACRO\n ENDM\n END\n");
  const MacroTable& m = test_state().macros;
  ASSERT_EQ(m.entry_count, 2);
  EXPECT_STREQ(m.text + m.entries[0].name_start, "FIRST");
  EXPECT_STREQ(m.text + m.entries[0].body_start, "\tNOP\n");
  EXPECT_STREQ(m.text + m.entries[1].name_start, "SECOND");
  EXPECT_EQ(m.text[m.entries[1].body_start], '\0');
  // An empty body is just its closing NUL, the last character in use: 20 - 1 = 19.
  EXPECT_EQ(m.entries[1].body_start, m.used - 1);
}

}  // namespace
