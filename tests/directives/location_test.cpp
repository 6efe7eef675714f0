// Directive dispatch and the location directives AORG, RORG, DORG, EVEN, BSS and END, checked
// through whole assemblies: the messages each statement draws and where the following words land
// (a DATA $ after the directive shows the location counter and its section).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_support.h"

namespace {

// The words are address:value pairs in hexadecimal, in the order of the object file. An apostrophe
// marks a relocatable value, and a question mark the place of a statement with an unknown
// operation.
struct DirectiveCase {
  const char* name;
  const char* source;  // statements; END is appended
  std::vector<std::string> words;
  std::vector<std::string> messages;
};

// Without this GoogleTest would print the bytes of the struct when a case fails.
void PrintTo(const DirectiveCase& c, std::ostream* os) { *os << c.name; }

class Directive : public ::testing::TestWithParam<DirectiveCase> {};

TEST_P(Directive, PlacesWordsAndReports) {
  const DirectiveCase& c = GetParam();
  // No option is passed, so these are the native rules. Some differ from those of --dialect=ea, as
  // EVEN at an even location does.
  Assembly a = assemble_text(std::string(c.source) + "\tEND\n");
  EXPECT_EQ(object_words(a.object), c.words) << c.source;
  // The whole list is compared in order, so an additional message fails the case as much as a
  // missing one.
  EXPECT_EQ(console_messages(a.run.out), c.messages) << c.source << a.run.out;
  EXPECT_EQ(a.run.status, c.messages.empty() ? 0 : 1) << c.source;
}

// The rows for DEF, REF and PAGE write their message out in full, because its wording differs from
// this one.
const char* const BLANK_OR_TAB = "Pseudo op must be followed by blank or tab: ";

std::string blank_or_tab(const char* name) { return std::string(BLANK_OR_TAB) + name; }

// An odd address goes up by one in 16 bits: >101 becomes 0102 and >FFFF becomes 0000. AORG turns
// the section absolute first, so $+4 at 0002 gives absolute 0006, but a relocatable label, an
// external or an undefined symbol is refused and the code goes to 0000. DORG refuses $ in
// relocatable code. RORG refuses only the external symbol: its result is relocatable even for an
// absolute operand, so RORG >20 gives 0020'. When AORG takes >300 from the next line, the rest of
// that line is dropped, so no word 7 appears.
const DirectiveCase kOrigins[] = {
    {"aorg_even", "\tAORG >100\n\tDATA $\n", {"0100:0100"}, {}},
    {"aorg_odd_rounds_up", "\tAORG >101\n\tDATA $\n", {"0102:0102"},
     {"AORG must be even address, rounded up"}},
    {"aorg_ffff_wraps_to_0", "\tAORG >FFFF\n\tDATA $\n", {"0000:0000"},
     {"AORG must be even address, rounded up"}},
    // The section becomes absolute before the operand is evaluated.
    {"aorg_dollar_in_relocatable", "\tDATA 1\n\tAORG $+4\n\tDATA $\n", {"0000:0001", "0006:0006"}, {}},
    {"aorg_relocatable_label", "L\tDATA 1\n\tAORG L\n\tDATA $\n", {"0000:0001", "0000:0000"},
     {"AORG address cannot be REF"}},
    {"aorg_external", "\tREF EXT\n\tAORG EXT\n\tDATA 1\n", {"0000:0001"},
     {"AORG address cannot be REF"}},
    {"aorg_undefined_symbol", "\tAORG NOWHERE\n\tDATA $\n", {"0000:0000"},
     {"Undefined symbol: NOWHERE", "AORG address cannot be REF"}},
    {"aorg_lower_case", "\taorg >200\n\tDATA $\n", {"0200:0200"}, {}},
    {"aorg_blank_then_comma", "\tAORG >100 ,>200\n\tDATA $\n", {"0100:0100"}, {"Too many values for AORG"}},
    {"aorg_comma", "\tAORG >100,>200\n\tDATA $\n", {"0100:0100"}, {"Too many values for AORG"}},
    {"aorg_blank_then_word_ignored", "\tAORG >100 >200\n\tDATA $\n", {"0100:0100"}, {}},
    {"aorg_followed_by_comma", "\tAORG,>100\n\tDATA $\n", {"0100:0100"}, {blank_or_tab("AORG")}},
    // Without an operand on its line the origin takes the first token of the next line.
    {"aorg_operand_on_next_line", "\tAORG\n\t>300 DATA 7\n\tDATA $\n", {"0300:0300"},
     {blank_or_tab("AORG")}},
    {"rorg_relocatable_operand", "L\tDATA 1\n\tAORG >100\n\tRORG L+4\n\tDATA $\n",
     {"0000:0001", "0004:0004'"}, {}},
    {"rorg_dollar_is_relocatable", "\tAORG >100\n\tRORG $\n\tDATA $\n", {"0100:0100'"}, {}},
    {"rorg_absolute_operand", "\tRORG >20\n\tDATA $\n", {"0020:0020'"}, {}},
    {"rorg_undefined_accepted_silently", "\tRORG NOWHERE\n\tDATA $\n", {"0000:0000'"},
     {"Undefined symbol: NOWHERE"}},
    {"rorg_external", "\tREF EXT\n\tRORG EXT\n\tDATA 1\n", {"0000:0001"}, {"RORG address cannot be REF"}},
    {"rorg_odd", "\tRORG >11\n\tDATA $\n", {"0012:0012'"}, {"RORG must be even address, rounded up"}},
    {"rorg_too_many", "\tRORG 2,4\n\tDATA $\n", {"0002:0002'"}, {"Too many values for RORG"}},
    {"dorg_drops_words", "\tDATA 1\n\tDORG >2000\n\tDATA 2\n", {"0000:0001"}, {}},
    {"dorg_dollar_in_relocatable", "\tDATA 1\n\tDORG $\n\tDATA 2\n", {"0000:0001"},
     {"DORG address cannot be REF"}},
    {"dorg_dollar_in_absolute", "\tAORG >10\n\tDORG $\n\tDATA 2\n", {}, {}},
    {"dorg_odd", "\tDORG >21\n\tDATA 2\n", {}, {"DORG must be even address, rounded up"}},
    {"dorg_too_many", "\tDORG >20 ,2\n", {}, {"Too many values for DORG"}},
    // Labels in a dummy section take its addresses; the next origin resumes the object output.
    {"dorg_labels_then_aorg", "\tDORG >2000\nFIELD\tBSS 2\n\tAORG >100\n\tDATA FIELD\n",
     {"0100:2000'"}, {}},
    {"label_on_origin_line_keeps_old_location", "\tDATA 1\nL\tAORG >100\n\tDATA L\n",
     {"0000:0001", "0100:0002'"}, {}},
};

// EVEN moves on by two when the location is already even, so at 0000 it leads to 0002, just as it
// does from 0001. BSS adds its value as a signed number: -2 after two words goes from 0004 back to
// 0002, and that address is written twice. A relocatable BSS value adds nothing. After a missing
// blank the operand is still used, as DATA,5 shows. Uses of an external symbol form a chain: the
// first word holds 0000, and the one at 0004 holds 0002', the address of the use before it.
const DirectiveCase kOthers[] = {
    {"even_at_odd_location", "\tBYTE 1\n\tEVEN\n\tDATA $\n", {"0000:0100", "0002:0002'"}, {}},
    {"even_at_even_location", "\tEVEN\n\tDATA $\n", {"0002:0002'"}, {}},
    {"even_ignores_operand_field", "\tEVEN,7 junk\n\tDATA $\n", {"0002:0002'"}, {}},
    {"bss_advances", "\tBSS 10\n\tDATA $\n", {"000A:000A'"}, {}},
    // The first word of the program goes out before a byte that is still waiting.
    {"bss_keeps_odd_location", "\tBYTE 1\n\tBSS 10\n\tDATA $\n", {"000B:000B'", "0000:0100"}, {}},
    {"bss_negative_moves_back", "\tDATA 1,2\n\tBSS -2\n\tDATA $\n",
     {"0000:0001", "0002:0002", "0002:0002'"}, {}},
    {"bss_relocatable_value", "L\tBSS 2\n\tBSS L\n\tDATA $\n", {"0002:0002'"}, {"BSS value MUST be ABSOLUTE"}},
    {"bss_too_many", "\tBSS 2,4\n\tDATA $\n", {"0002:0002'"}, {"Too many values for BSS"}},
    {"bss_followed_by_comma", "\tBSS,4\n\tDATA $\n", {"0004:0004'"}, {blank_or_tab("BSS")}},
    {"end_ignores_operand_and_later_lines", "\tDATA 1\n\tEND START, junk\n\tDATA 2\n\tFOO\n",
     {"0000:0001"}, {}},
    {"end_lower_case", "\tDATA 1\n\tend\n\tDATA 2\n", {"0000:0001"}, {}},
    // An unknown word marks its place and does not move the location counter.
    {"undefined_opcode", "\tNOP\n\tFOO 1,2\n\tDATA $\n", {"0000:1000", "0002:0000?", "0002:0002'"},
     {"Undefined opcode or macro: FOO"}},
    {"h_set_mnemonic_without_option", "\tAM R1,R2\n", {"0000:0000?"}, {"Undefined opcode or macro: AM"}},
    {"data_without_blank", "\tDATA,5\n", {"0000:0005"}, {blank_or_tab("DATA")}},
    {"def_without_blank", "L\tDATA 1\n\tDEF,L\n", {"0000:0001"},
     {"Psuedo op must be followed by blank or tab: DEF"}},
    {"ref_without_blank", "\tREF,EXT\n\tNOP\n\tDATA EXT\n\tDATA EXT\n",
     {"0000:1000", "0002:0000", "0004:0002'"},
     {"Psuedo op must be followed by blank or tab: REF"}},
    {"page_without_operand", "\tPAGE\n\tDATA 1\n", {"0000:0001"}, {}},
    {"page_followed_by_comma", "\tPAGE,\n\tDATA 1\n", {"0000:0001"},
     {"Pseudo op must be followed by blank, tab, or eol: PAGE"}},
    {"list_followed_by_comma", "\tLIST,\n\tDATA 1\n", {"0000:0001"}, {blank_or_tab("LIST")}},
    {"equ_without_blank", "L\tEQU,5\n\tDATA L\n", {"0000:0005"}, {blank_or_tab("EQU")}},
};

// The suite prefix is part of the test name, so only names within one table must be unique, and
// each must consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Origins, Directive, ::testing::ValuesIn(kOrigins),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Others, Directive, ::testing::ValuesIn(kOthers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DirectiveMessages, AreShownOnceWithTheLine) {
  Assembly a = assemble_text("\tAORG >101\n\tEND\n");
  // The report quotes the source line with its number and its tab as written, followed by the
  // message and an empty line.
  const std::string block =
      "---------------------------------------------------------------\n"
      "   1 \tAORG >101\n"
      "**** Error(s): AORG must be even address, rounded up\n\n";
  size_t at = a.run.out.find(block);
  ASSERT_NE(at, std::string::npos) << a.run.out;
  // The search starts behind the first block, so a repeat by the other pass would be found here.
  EXPECT_EQ(a.run.out.find("**** Error(s)", at + block.size()), std::string::npos) << a.run.out;
  // The count has to agree: one message shown, one error counted.
  EXPECT_NE(a.run.out.find("Errors: 1\n"), std::string::npos);
}

}  // namespace
