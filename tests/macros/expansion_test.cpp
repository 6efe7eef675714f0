// Capacity limits of the macro tables, at and just past each boundary, and the ?x generator's
// overflow. The sources are generated, so they are built here rather than kept as golden files.
#include <gtest/gtest.h>

#include <string>

#include "driver/state.h"
#include "support/run_support.h"
#include "support/test_state.h"

namespace {

/// count definitions of one-line macros, then a call of the first.
std::string many_macros(int count) {
  std::string source;
  for (int i = 0; i < count; i++) source += "M" + std::to_string(i) + "\tMACRO\n\tNOP\n\tENDM\n";
  return source + "\tM0\n\tEND\n";
}

TEST(MacroLimits, EightyDefinitionsFitTheEntryTable) {
  Assembly a = assemble_text(many_macros(80));
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(a.run.err, "");
  EXPECT_EQ(test_state().macros.entry_count, 80);
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:1000"}));
}

TEST(MacroLimits, EightyFirstDefinitionIsFatalInPassOne) {
  Assembly a = assemble_text(many_macros(81));
  EXPECT_EQ(a.run.status, 999);
  EXPECT_EQ(a.run.err, "\nFATAL error: Out of macro entry space on M80\n");
  EXPECT_EQ(a.run.out.find("End of Pass 1"), std::string::npos) << a.run.out;
}

/// A macro whose name and body take exactly `total` characters of the text store: the name
/// and its NUL, 74-character stored lines, one 17-character line and the body's NUL.
std::string macro_of_size(const std::string& name, int total) {
  int rest = total - static_cast<int>(name.size()) - 1 - 1 - 17;
  EXPECT_EQ(rest % 74, 0);
  std::string source = name + "\tMACRO\n";
  for (int i = 0; i < rest / 74; i++) source += "\tT\t" + std::string(70, 'X') + "\n";
  source += "\tT\t" + std::string(13, 'Y') + "\n\tENDM\n\tEND\n";
  return source;
}

TEST(MacroLimits, TwentyThousandCharactersFitTheTextStore) {
  Assembly a = assemble_text(macro_of_size("B", 20000));
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(a.run.err, "");
  EXPECT_EQ(test_state().macros.used, 20000);
  EXPECT_EQ(test_state().macros.text[19999], '\0');
}

TEST(MacroLimits, TextStoreOverflowIsFatalOnStandardError) {
  Assembly a = assemble_text(macro_of_size("BB", 20001));
  EXPECT_EQ(a.run.status, 999);
  EXPECT_EQ(a.run.err, "\nFATAL error: Out of macro table space on BB\n");
  EXPECT_EQ(a.run.out.find("End of Pass 1"), std::string::npos) << a.run.out;
  EXPECT_EQ(test_state().macros.used, 20000);
}

/// A call whose three parameters are symbol names of the given lengths, each defined by EQU
/// in the body, so that a run that fits has no errors. A call line cannot hold 180 characters
/// of parameters, so the list goes on after a comma at the end of the line.
std::string call_with_parameters(int a, int b, int c) {
  return "DEF3\tMACRO\n%1\tEQU 1\n%2\tEQU 2\n%3\tEQU 3\n\tENDM\n\tDEF3\t" + std::string(a, 'A') +
         ",\n\t" + std::string(b, 'B') + "," + std::string(c, 'C') + "\n\tEND\n";
}

TEST(MacroLimits, ParameterTextOf179CharactersFits) {
  // 59 + 59 + 58 characters and three terminators.
  Assembly a = assemble_text(call_with_parameters(59, 59, 58));
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  int32_t value = 0;
  EXPECT_NE(find_symbol(test_state(), std::string(58, 'C').c_str(), &value), 0);
  EXPECT_EQ(value, 3);
}

TEST(MacroLimits, ParameterTextOf180CharactersIsFatal) {
  Assembly a = assemble_text(call_with_parameters(59, 59, 59));
  EXPECT_EQ(a.run.status, 999);
  EXPECT_EQ(a.run.err, "");
  const std::string message = "Fatal Error: Out of space for parameters to macro\n";
  ASSERT_GE(a.run.out.size(), message.size());
  EXPECT_EQ(a.run.out.substr(a.run.out.size() - message.size()), message);
  EXPECT_EQ(a.run.out.find("End of Pass 1"), std::string::npos) << a.run.out;
}

TEST(LabelGenerator, OverflowComesAtThe676thExpansionAndCountingGoesOnFromZero) {
  // Definition on lines 1 to 3, call k on line 3 + k; expansions without ?x do not advance.
  std::string source = "GEN\tMACRO\n?A\tEQU\t0\n\tENDM\n";
  for (int k = 1; k <= 677; k++) source += "\tGEN\n";
  source += "PLAIN\tMACRO\n\tNOP\n\tENDM\n\tPLAIN\n\tEND\n";
  Assembly a = assemble_text(source);
  EXPECT_EQ(console_messages(a.run.out),
            (std::vector<std::string>{"Macro symbol generator overflow - too many ? labels"}));
  EXPECT_NE(a.run.out.find(" 679 ?A0a:\tEQU\t0\n**** Error(s): Macro symbol generator overflow"),
            std::string::npos)
      << a.run.out;
  int32_t value = -1;
  EXPECT_NE(find_symbol(test_state(), "?Aab", &value), 0);
  EXPECT_NE(find_symbol(test_state(), "?Azz", &value), 0);
  EXPECT_NE(find_symbol(test_state(), "?A0b", &value), 0);
  EXPECT_EQ(find_symbol(test_state(), "?Aaa", &value), 0);
}

}  // namespace
