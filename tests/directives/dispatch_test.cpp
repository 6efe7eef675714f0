// Directive names: recognised in any case, and only as whole names.
#include <gtest/gtest.h>

#include <string>

#include "support/run_support.h"

namespace {

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string mixed_case(std::string text) {
  for (size_t i = 0; i < text.size(); i += 2) text[i] = static_cast<char>(text[i] - 'A' + 'a');
  return text;
}

// COPY, MACRO, ELSE, ENDIF and END change what the lines after them are; they have tests of
// their own. A name with a character more or less is no directive (nor any operation).
TEST(DirectiveNames, AnyCaseIsTheDirectiveButNoLongerOrShorterName) {
  const char* const names[] = {"AORG", "BYTE", "BSS",  "DORG", "DEF",  "DATA", "EVEN", "EQU",
                               "IFLT", "IFLE", "IFGT", "IFGE", "IFEQ", "IFNE", "IF",   "IDT",
                               "LIST", "PAGE", "RORG", "REF",  "TITL", "TEXT", "UNL"};
  const std::string undefined = "Undefined opcode or macro: ";
  for (const std::string name : names) {
    for (const std::string& spelling : {lower_case(name), mixed_case(name)}) {
      SCOPED_TRACE(spelling);
      Assembly a = assemble_text("       " + spelling + " 1\n       END\n");
      EXPECT_EQ(a.run.out.find(undefined), std::string::npos) << a.run.out;
    }
    for (const std::string& other : {name + "Q", name.substr(0, name.size() - 1)}) {
      SCOPED_TRACE(other);
      Assembly a = assemble_text("       " + other + " 1\n       END\n");
      EXPECT_NE(a.run.out.find(undefined + other + "\n"), std::string::npos) << a.run.out;
    }
  }
}

}  // namespace
