// The pass-2 label checks (first character, phase, agreement with pass 1) and the state pass 2
// starts from, checked through whole assemblies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_support.h"

namespace {

// One row of label checks. The source must end in a newline, because the END line is appended
// directly to it.
struct LabelCase {
  const char* name;
  const char* source;  // statements; END is appended
  std::vector<std::string> messages;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class LabelCheck : public ::testing::TestWithParam<LabelCase> {};

// Any expected message also means exit status 1, so a row cannot expect a diagnostic together with
// a successful run.
TEST_P(LabelCheck, ReportsAsExpected) {
  const LabelCase& c = GetParam();
  Assembly a = assemble_text(std::string(c.source) + "\tEND\n");
  EXPECT_EQ(console_messages(a.run.out), c.messages) << c.source << a.run.out;
  EXPECT_EQ(a.run.status, c.messages.empty() ? 0 : 1);
}

// These three texts are prefixes ending in a blank; about() adds the label that the message
// quotes.
const char* const FIRST_CHARACTER = "Label must begin with a-z, $, _ or .: ";
const char* const MULTIPLE = "Multiple definition of symbol: ";
const char* const PHASE = "Phase error - symbol undefined 2nd Pass: ";

std::string about(const char* message, const char* subject) { return std::string(message) + subject; }

// In the phase rows FWD has no value yet when pass 1 meets the IF, but is 1 in pass 2, so NEW
// first appears there. At address 0 this draws the phase message alone; at address 2 the
// multiple-definition message follows it. In the high-address rows WRAP comes after a word at
// >FFFE and so lands on 0 in both passes, which must not count as a difference.
const LabelCase kLabels[] = {
    {"letters", "Start\tNOP\nlower\tNOP\n", {}},
    {"dollar_dot_underscore", "$L\tNOP\n.L\tNOP\n_L\tNOP\n", {}},
    {"starts_with_digit", "1BAD\tNOP\n", {about(FIRST_CHARACTER, "1BAD")}},
    {"quoted_as_written", "9lab\tNOP\n", {about(FIRST_CHARACTER, "9lab")}},
    {"starts_with_at", "@L\tNOP\n", {about(FIRST_CHARACTER, "@L")}},
    {"question_mark_outside_macro", "?Q\tNOP\n", {"Labels with ? only allowed in macros: ?Q"}},
    {"bad_label_before_equ", "1E\tEQU 5\n", {about(FIRST_CHARACTER, "1E")}},
    {"defined_twice_at_other_address", "L\tNOP\nL\tNOP\n", {about(MULTIPLE, "L")}},
    {"defined_twice_case_differs", "Lab\tNOP\nLAB\tNOP\n", {about(MULTIPLE, "LAB")}},
    {"defined_twice_at_same_address", "L\tNOP\n\tAORG 0\nL\tNOP\n", {}},
    {"second_of_two_labels_differs", "B\tNOP\nA: B: NOP\n", {about(MULTIPLE, "B")}},
    {"equ_label_not_compared", "L\tEQU 5\n\tNOP\n", {}},
    {"lone_label_compared_with_next_statement", "\tNOP\nLONE\n\tNOP\n", {}},
    // Pass 1 skips the IF branch that pass 2 assembles.
    {"phase_error_at_0", "\tIF FWD\nNEW\tNOP\n\tENDIF\nFWD\tEQU 1\n", {about(PHASE, "NEW")}},
    {"phase_error_elsewhere", "\tNOP\n\tIF FWD\nNEW\tNOP\n\tENDIF\nFWD\tEQU 1\n",
     {about(PHASE, "NEW"), about(MULTIPLE, "NEW")}},
    // An origin naming a later symbol moves the labels that follow in pass 2 only.
    {"forward_origin", "\tAORG FWD\nX\tNOP\nFWD\tEQU 6\n", {about(MULTIPLE, "X")}},
    {"forward_block", "\tBSS FWD\nX\tNOP\nFWD\tEQU 6\n", {about(MULTIPLE, "X")}},
    // Addresses at >8000 and above compare as 16-bit values.
    {"high_addresses", "\tAORG >8000\nHI\tNOP\n\tAORG >FFFE\nTOP\tNOP\nWRAP\tNOP\n", {}},
    {"high_relocatable_addresses", "\tRORG >FFFC\nHI\tDATA HI\nTOP\tNOP\nWRAP\tNOP\n", {}},
};

// GoogleTest requires each generated name to be unique and made of letters, digits and
// underscores, so row names must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, LabelCheck, ::testing::ValuesIn(kLabels),
                         [](const auto& info) { return std::string(info.param.name); });

// Pass 1 finishes in absolute code at >102. Pass 2 must not inherit that: the first DATA $ has to
// give a relocatable 0, shown by the apostrophe, and the one after AORG a plain 0100.
TEST(Pass2, StartsRelocatableAtZeroWhateverPass1EndedIn) {
  Assembly a = assemble_text("\tDATA $\n\tAORG >100\n\tDATA $\n\tEND\n");
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:0000'", "0100:0100"}));
  // The leading 0 is followed by 0002, the length of the relocatable part. The word at >100 is
  // absolute and does not add to it.
  EXPECT_EQ(a.object.substr(0, 5), "00002");
}

// The first INC has nothing to encode but still fills its word with zero, which keeps INC R1 at
// 0002, where pass 1 placed it.
TEST(Pass2, MissingOperandFieldEmitsOneZeroWord) {
  Assembly a = assemble_text("\tINC\n\tINC R1\n\tEND\n");
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:0000", "0002:0581"}));
  EXPECT_EQ(console_messages(a.run.out), std::vector<std::string>{"Missing operand(s) or bad syntax"});
}

// The main source has no END of its own; the one in part.yol stops pass 1 while the copy file is
// still open. Word 0001 from the main source must still come first in pass 2, followed by the
// copied 0002.
TEST(Pass2, EndInsideCopyFileStartsPass2FromTheMainSource) {
  Assembly a = assemble_text("\tDATA 1\n\tCOPY \"part.yol\"\n", {}, {{"part.yol", "\tDATA 2\n\tEND\n"}});
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:0001", "0002:0002"}));
}

// The END in the macro body takes effect when FIN is expanded, not when it is defined, since the
// DATA 1 after the definition is still assembled. Pass 2 must leave the unfinished expansion
// behind and read the main source from its top, giving 0001 and then 0009.
TEST(Pass2, EndInsideMacroExpansionStartsPass2FromTheMainSource) {
  Assembly a = assemble_text("FIN\tMACRO\n\tDATA 9\n\tEND\n\tENDM\n\tDATA 1\n\tFIN\n");
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:0001", "0002:0009"}));
}

}  // namespace
