// The Editor/Assembler rules of --dialect=ea, through whole assemblies: the words each source
// places and the messages it draws. A label after the statement under test shows the size that
// pass 1 gave it; a disagreement of the passes would show as a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_support.h"

namespace {

// Defined ahead of the tables because ImageCase copies it as a default: objects in one file are
// initialized in the order of their definitions.
const std::vector<std::string> EA = {"--dialect=ea"};

struct RuleCase {
  const char* name;
  const char* source;  // statements; END is appended
  // Address and value in hex, in the order of the object file, which need not be address order. An
  // apostrophe after the value marks a word that the loader relocates.
  std::vector<std::string> words;
  // The exact messages in order; an empty list also means that the run must exit with 0.
  std::vector<std::string> messages;
};

// googletest calls this to describe a parameter; without it a failing case would be shown as raw
// bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class Rule : public ::testing::TestWithParam<RuleCase> {};

// Runs once for each case of the Placement, Origins and Operands tables. The words show the result
// of pass 2, and the labels in them the addresses of pass 1, so one comparison covers both.
TEST_P(Rule, PlacesWordsAndReports) {
  const RuleCase& c = GetParam();
  Assembly a = assemble_text(std::string(c.source) + "\tEND\n", EA);
  EXPECT_EQ(object_words(a.object), c.words) << c.source;
  EXPECT_EQ(console_messages(a.run.out), c.messages) << c.source << a.run.out;
  // A warning counts as well: group_with_r0_index draws nothing but a warning and still expects
  // status 1.
  EXPECT_EQ(a.run.status, c.messages.empty() ? 0 : 1) << c.source;
}

// googletest accepts letters, digits and underscores in these names and wants them unique within a
// table, which limits what a case may be called.
std::string id(const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; }

// The case type can't be deduced where the function is handed over as an argument, so the tables
// below write id_of<ImageCase>.
template <typename Case>
std::string id_of(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// A byte fills the high half of its word, and a gap left by alignment reads as zero: BYTE 1 then
// EVEN gives 0100 and puts L at 2. TEXT 'A' right after BYTE 1 shares its word, 0141. JMP $ after
// a byte moves to 2 and jumps to itself, (2 - 4) / 2 = -1, so 10FF. A DXOP name assembles as >2C00
// plus 64 times its number plus the operand: for 10 and *R1, >2C00 + >280 + >11 = >2E91.
const RuleCase kPlacement[] = {
    {"even_at_even_location_does_nothing",
     "\tDATA 1\n\tEVEN\nL\tDATA L\n",
     {"0000:0001", "0002:0002'"},
     {}},
    {"even_at_odd_location_advances_by_one",
     "\tBYTE 1\n\tEVEN\nL\tDATA L\n",
     {"0000:0100", "0002:0002'"},
     {}},
    {"instruction_after_byte_moves_to_even_address",
     "\tBYTE 1\nL\tNOP\n\tDATA L\n",
     {"0000:0100", "0002:1000", "0004:0002'"},
     {}},
    {"instruction_size_after_alignment",
     "\tBYTE 1\n\tMOV @2,R1\nL\tDATA L\n",
     {"0000:0100", "0002:C060", "0004:0002", "0006:0006'"},
     {}},
    {"data_after_text", "\tTEXT 'ABC'\nL\tDATA L\n", {"0000:4142", "0002:4300", "0004:0004'"}, {}},
    {"labels_alone_on_lines_take_the_even_address",
     "\tBYTE 7\nA:\nB\n\tDATA A,B\n",
     {"0000:0700", "0002:0002'", "0004:0002'"},
     {}},
    {"jump_to_dollar_after_alignment", "\tBYTE 7\n\tJMP $\n", {"0000:0700", "0002:10FF"}, {}},
    {"text_byte_and_bss_keep_byte_addresses",
     "\tBYTE 1\nL\tTEXT 'A'\nM\tBYTE 2\nN\tBSS 1\n\tDATA L,M,N\n",
     {"0000:0141", "0002:0200", "0004:0001'", "0006:0002'", "0008:0003'"},
     {}},
    {"aligned_in_absolute_code",
     "\tAORG >A001\n\tBYTE 1\n\tDATA $\n",
     {"A002:0100", "A004:A004"},
     {"AORG must be even address, rounded up"}},
    {"bes_label_takes_the_address_after_the_block",
     "L\tBES 4\nM\tBSS 2\n\tDATA L,M\n",
     {"0006:0004'", "0008:0004'"},
     {}},
    // The first word of the object file goes before a byte that waits for its partner.
    {"bes_keeps_byte_addresses", "\tBYTE 1\nL\tBES 3\n\tDATA L\n", {"0004:0004'", "0000:0100"}, {}},
    {"bes_value_must_be_absolute",
     "L\tDATA 0\n\tBES L\n",
     {"0000:0000"},
     {"BES value MUST be ABSOLUTE"}},
    {"dxop_names_an_xop",
     "\tDXOP VDPW,10\n\tVDPW @>8C00\n\tVDPW *R1\nL\tDATA L\n",
     {"0000:2EA0", "0002:8C00", "0004:2E91", "0006:0006'"},
     {}},
    {"dxop_instruction_is_aligned",
     "\tDXOP CALL,1\n\tBYTE 1\nL\tCALL R2\n\tDATA L\n",
     {"0000:0100", "0002:2C42", "0004:0002'"},
     {}},
    {"dxop_in_lower_case", "\tdxop call,1\n\tCall R2\n", {"0000:2C42"}, {}},
    {"dxop_without_number", "\tDXOP CALL\n\tDATA 1\n", {"0000:0001"}, {"Missing operand: DXOP"}},
    {"dxop_number_range",
     "\tDXOP CALL,16\n\tCALL R2\n",
     {"0000:2C02"},
     {"Value between 0 and 15 required - value mod 15 used"}},
    // Pass 1 sizes an expression with groups as pass 2 does.
    {"groups_in_a_pass_one_operand", "\tBSS (1+1)*2\nM\tDATA M\n", {"0004:0004'"}, {}},
};
INSTANTIATE_TEST_SUITE_P(Placement, Rule, ::testing::ValuesIn(kPlacement), id);

// A bare RORG goes back to the highest relocatable address reached, not the last one. In the
// fourth case DATA 1,2,3 reaches 6, RORG 2 with one word ends at 4, and the bare RORG still gives
// L address 6. Dummy and absolute sections don't move that mark: F takes >20 while L's line
// resumes at 2. In the last case the mark is 1, and DATA aligns it to 2.
const RuleCase kOrigins[] = {
    {"rorg_alone_at_the_start", "\tAORG >100\n\tRORG\nL\tDATA L\n", {"0000:0000'"}, {}},
    {"rorg_alone_after_aorg",
     "\tDATA 1,2\n\tAORG >A000\n\tDATA 3\n\tRORG\nL\tDATA L\n",
     {"0000:0001", "0002:0002", "A000:0003", "0004:0004'"},
     {}},
    {"rorg_alone_after_dorg",
     "\tDATA 1\n\tDORG >20\nF\tBSS 2\n\tRORG\nL\tDATA L,F\n",
     {"0000:0001", "0002:0002'", "0004:0020"},
     {}},
    {"rorg_alone_resumes_at_the_highest_address",
     "\tDATA 1,2,3\n\tRORG 2\n\tDATA 9\n\tAORG 0\n\tRORG\nL\tDATA L\n",
     {"0000:0001", "0002:0002", "0004:0003", "0002:0009", "0006:0006'"},
     {}},
    {"rorg_alone_writes_a_waiting_byte",
     "\tBYTE 1\n\tAORG >100\n\tBYTE 2\n\tRORG\n\tDATA $\n",
     {"0000:0100", "0100:0200", "0002:0002'"},
     {}},
};
INSTANTIATE_TEST_SUITE_P(Origins, Rule, ::testing::ValuesIn(kOrigins), id);

// Parentheses that hold a register are the index; other groups belong to the value. In
// @(TAB+2)(R3), TAB is 4, so the second word is 0006' and the first is C0A3. Index register 0 has
// the same code as no index, C0A0 either way, hence the warning. The malformed operand still takes
// its second word, so TAB stays at 4 and the passes agree.
const RuleCase kOperands[] = {
    {"indexed", "\tMOV @TAB(R1),R2\nTAB\tDATA 0\n", {"0000:C0A1", "0002:0004'", "0004:0000"}, {}},
    {"group_before_the_index",
     "\tMOV @(TAB+2)(R3),R2\nTAB\tDATA 0\n",
     {"0000:C0A3", "0002:0006'", "0004:0000"},
     {}},
    {"group_alone_is_symbolic",
     "\tMOV @(TAB+2),R2\nTAB\tDATA 0\n",
     {"0000:C0A0", "0002:0006'", "0004:0000"},
     {}},
    {"index_in_a_group_of_its_own",
     "\tMOV @TAB((R1)),R2\nTAB\tDATA 0\n",
     {"0000:C0A1", "0002:0004'", "0004:0000"},
     {}},
    {"signed_displacement", "\tMOV @-2(R1),R2\n", {"0000:C0A1", "0002:FFFE"}, {}},
    {"group_with_r0_index",
     "\tMOV @(TAB)(R0),R2\nTAB\tDATA 0\n",
     {"0000:C0A0", "0002:0004'", "0004:0000"},
     {"WARNING: Using R0 is really symbolic addressing"}},
    {"unbalanced_index",
     "\tMOV @TAB),R2\nTAB\tDATA 0\n",
     {"0000:C080", "0002:0000", "0004:0000"},
     {"Badly formed indexed addressing: @TAB"}},
};
INSTANTIATE_TEST_SUITE_P(Operands, Rule, ::testing::ValuesIn(kOperands), id);

// One expression, assembled as the second word of a small program where L is 0, $ is 2 and EXT is
// an external reference. The expected values depend on those places.
struct ExpressionCase {
  const char* text;
  const char* word;     // "" when the expression fails
  const char* message;  // "" when none
};

void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.text; }

class Expression : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(Expression, Evaluates) {
  const ExpressionCase& c = GetParam();
  // DATA 1 puts the expression at address 2, so that $ differs from L: $+(2) is 0004', which L+(2)
  // could not give.
  Assembly a =
      assemble_text("\tREF EXT\nL\tDATA 1\n\tDATA " + std::string(c.text) + "\n\tEND\n", EA);
  std::vector<std::string> words = object_words(a.object);
  // Stops before words[1] is read if the word is missing. The count holds for failing expressions
  // too, since those still place a word.
  ASSERT_EQ(words.size(), 2u) << a.run.out;
  // A failed expression is expected to leave 0000, not to drop its word and shift what follows.
  EXPECT_EQ(words[1], std::string("0002:") + (c.word[0] != '\0' ? c.word : "0000")) << c.text;
  std::vector<std::string> expected;
  if (c.message[0] != '\0') expected.push_back(c.message);
  EXPECT_EQ(console_messages(a.run.out), expected) << c.text;
}

// Operators work left to right with no precedence: 2+3*4 is 20, >14, while 2+(3*4) is 14, >E.
// Steps in between aren't cut to 16 bits: 200*400 is 80000, and divided by 100 gives 800, >320;
// cut first, it would give 144. A group keeps the kind of its value, so (L)-L is absolute and
// (L-L)+L relocatable. (EXT) still counts as standing alone; with +1 it is reported, and the word
// is 0001 because the reference adds 0.
const ExpressionCase kExpressions[] = {
    {"+31", "001F", ""},
    {"5*-3", "FFF1", ""},
    {"L+-2", "FFFE'", ""},
    {"-(2+3)", "FFFB", ""},
    {"--5", "0005", ""},
    {"+-+5", "FFFB", ""},
    {"(2+3)*4", "0014", ""},
    {"2+(3*4)", "000E", ""},
    {"2+3*4", "0014", ""},
    {"(200*400)/100", "0320", ""},
    {"((7))", "0007", ""},
    {"('A')+1", "0042", ""},
    {"-'A'", "FFBF", ""},
    {"(L+2)", "0002'", ""},
    {"L+(2*3)", "0006'", ""},
    {"(L)-L", "0000", ""},
    {"(L-L)+L", "0000'", ""},
    {"$+(2)", "0004'", ""},
    {"(EXT)", "0000", ""},
    {"-EXT", "0000", "External reference must stand alone in an expression: -EXT"},
    {"(EXT)+1", "0001", "External reference must stand alone in an expression: (EXT)+1"},
    {"(1", "", "Badly formed expression, can't evaluate: (1"},
    {"1)", "", "Badly formed expression, can't evaluate: 1)"},
    {"()", "", "Badly formed expression, can't evaluate: ()"},
    {"5(3)", "", "Badly formed expression, can't evaluate: 5(3)"},
    {"(5+)", "", "Badly formed expression, can't evaluate: (5+)"},
    {"-", "", "Badly formed expression, can't evaluate: -"},
    {"(4/(2-2))", "", "Division by zero: (4/(2-2))"},
    {"(NOWHERE)+1", "", "Undefined symbol: NOWHERE"},
};
// The texts hold characters that test names can't, so these cases go by index, and one added in
// the middle renumbers those after it. PrintTo shows which expression failed.
INSTANTIATE_TEST_SUITE_P(Groups, Expression, ::testing::ValuesIn(kExpressions));

// The memory a loader makes of the object file, a relocatable program loaded at >A000, worked
// out by hand from the Editor/Assembler's rules. A label after each statement under test shows,
// through its word, the address pass 1 gave it; a disagreement of the passes would show as a
// message.
struct ImageCase {
  // Becomes part of the test's name through id_of, so the limits on names hold here too.
  const char* name;
  const char* source;  // statements; END is appended
  const char* memory;  // bytes from first, ".." for a byte no word wrote
  std::vector<std::string> messages;
  // An explicit {} in this place assembles without the option; the native_ cases use it to pin
  // down the default behaviour next to the rule it differs from.
  std::vector<std::string> options = EA;
  // Equal to the load address passed in the test, so byte 0 of a dump is relocatable address 0.
  uint16_t first = 0xA000;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class Image : public ::testing::TestWithParam<ImageCase> {};

// Compares loaded bytes, not object words, so neither the order of the words nor the way they are
// tagged in the file matters, just what ends up in memory.
TEST_P(Image, LoadsAsWorkedOutByHand) {
  const ImageCase& c = GetParam();
  Assembly a = assemble_text(std::string(c.source) + "\tEND\n", c.options);
  // Each byte takes two digits and a blank, except that the last has no blank: 8 bytes are 23
  // characters, and (23 + 1) / 3 is 8. An empty text gives 0.
  int count = static_cast<int>((std::string(c.memory).size() + 1) / 3);
  EXPECT_EQ(loaded_memory(a.object, c.first, count, 0xA000), c.memory) << c.source << a.object;
  EXPECT_EQ(console_messages(a.run.out), c.messages) << c.source << a.run.out;
  EXPECT_EQ(a.run.status, c.messages.empty() ? 0 : 1) << c.source;
}

// An absolute DORG gives its labels fixed addresses and its statements no memory. In the first
// case SCR is 8300 and R is 8302, DATA R writes nothing, and RORG returns to 2, so L lands at 6
// and loads as A006. In the default case SCR is relocatable: 8300 + A000 is 12300, which wraps to
// 2300.
const ImageCase kDummyBlocks[] = {
    {"absolute_dorg_inside_relocatable_code",
     "\tDATA 1\n\tDORG >8300\nSCR\tBSS 2\nR\tDATA R\n\tRORG\n\tDATA SCR,R\nL\tDATA L\n",
     "00 01 83 00 83 02 A0 06",
     {}},
    {"dollar_in_an_absolute_dorg",
     "\tDORG >100\nX\tEQU $\n\tRORG\n\tDATA X\nL\tDATA L\n",
     "01 00 A0 02",
     {}},
    // A relocatable operand is refused as before, and the block's labels stay relocatable.
    {"relocatable_dorg_operand",
     "B\tDATA 0\n\tDORG B+2\nF\tBSS 2\n\tRORG\n\tDATA F\nL\tDATA L\n",
     "00 00 A0 02 A0 04",
     {"DORG address cannot be REF"}},
    // By default the dummy block keeps the section's kind: the loader moves SCR by the base.
    {"native_dorg_keeps_the_section_kind",
     "\tDORG >8300\nSCR\tBSS 2\n\tRORG 0\n\tDATA SCR\n",
     "23 00",
     {},
     {}},
};
INSTANTIATE_TEST_SUITE_P(DummyBlocks, Image, ::testing::ValuesIn(kDummyBlocks), id_of<ImageCase>);

// With the option a label on EVEN belongs to the aligned address: after one byte L is 2, loaded as
// A002. By default it is 1, loaded as A001, though the DATA word itself lies at 2 in both.
const ImageCase kEvenLabels[] = {
    {"label_on_even_takes_the_aligned_address",
     "\tBYTE 1\nL\tEVEN\n\tDATA L\nM\tDATA M\n",
     "01 00 A0 02 A0 04",
     {}},
    {"label_on_even_at_an_even_location", "\tDATA 1\nL\tEVEN\n\tDATA L\n", "00 01 A0 02", {}},
    {"label_alone_before_even", "\tBYTE 1\nL\n\tEVEN\n\tDATA L\n", "01 00 A0 02", {}},
    // By default the label takes the odd address before the alignment.
    {"native_label_on_even", "\tBYTE 1\nL\tEVEN\n\tDATA L\n", "01 00 A0 01", {}, {}},
};
INSTANTIATE_TEST_SUITE_P(EvenLabels, Image, ::testing::ValuesIn(kEvenLabels), id_of<ImageCase>);

// Relocatable when the relocatable terms added outnumber those subtracted by one, absolute when
// they balance; any other mix is reported, its value kept as an absolute word.
const ImageCase kRelocatableArithmetic[] = {
    {"label_plus_absolute_symbol",
     "SIZE\tEQU 4\nLAB\tDATA LAB+SIZE\nL\tDATA L\n",
     "A0 04 A0 02",
     {}},
    {"absolute_symbol_plus_label",
     "SIZE\tEQU 4\nLAB\tDATA SIZE+LAB\nL\tDATA L\n",
     "A0 04 A0 02",
     {}},
    {"label_minus_constant", "\tDATA 0\nLAB\tDATA LAB-2\nL\tDATA L\n", "00 00 A0 00 A0 04", {}},
    {"difference_of_labels", "A\tDATA B-A\nB\tDATA A-B\nL\tDATA L\n", "00 02 FF FE A0 04", {}},
    {"two_added_one_subtracted", "A\tDATA B-A+B\nB\tDATA 0\nL\tDATA L\n", "A0 04 00 00 A0 04", {}},
    {"dollar_minus_label", "START\tDATA 0\n\tDATA $-START\nL\tDATA L\n", "00 00 00 02 A0 04", {}},
    {"symbolic_operand_with_an_offset",
     "OFF\tEQU 2\n\tCLR @BUF+OFF\nBUF\tBSS 4\nL\tDATA L\n",
     "04 E0 A0 06 .. .. .. .. A0 08",
     {}},
    {"equate_of_label_plus_absolute_symbol",
     "SIZE\tEQU 4\nLAB\tDATA 0\nX\tEQU LAB+SIZE\n\tDATA X\nL\tDATA L\n",
     "00 00 A0 04 A0 04",
     {}},
    {"difference_in_a_group_times_two",
     "A\tDATA 0\nB\tDATA (B-A)*2\nL\tDATA L\n",
     "00 00 00 04 A0 04",
     {}},
    {"label_times_two",
     "\tDATA 0\nLAB\tDATA LAB*2\nL\tDATA L\n",
     "00 00 00 04 A0 04",
     {"Illegal relocatable expression: LAB*2"}},
    {"two_times_label",
     "\tDATA 0\nLAB\tDATA 2*LAB\nL\tDATA L\n",
     "00 00 00 04 A0 04",
     {"Illegal relocatable expression: 2*LAB"}},
    {"label_divided",
     "\tDATA 0\nLAB\tDATA LAB/2\nL\tDATA L\n",
     "00 00 00 01 A0 04",
     {"Illegal relocatable expression: LAB/2"}},
    // Left to right this is (LAB+2)*3: the relocatable value so far is multiplied.
    {"relocatable_value_so_far_multiplied",
     "\tDATA 0\nLAB\tDATA LAB+2*3\nL\tDATA L\n",
     "00 00 00 0C A0 04",
     {"Illegal relocatable expression: LAB+2*3"}},
    {"relocatable_term_before_a_product",
     "A\tDATA 0\nB\tDATA B-A*2\nL\tDATA L\n",
     "00 00 00 04 A0 04",
     {"Illegal relocatable expression: B-A*2"}},
    {"two_labels_added",
     "\tDATA 0\nLAB\tDATA LAB+LAB\nL\tDATA L\n",
     "00 00 00 04 A0 04",
     {"Illegal relocatable expression: LAB+LAB"}},
    {"label_negated",
     "\tDATA 0\nLAB\tDATA -LAB\nL\tDATA L\n",
     "00 00 FF FE A0 04",
     {"Illegal relocatable expression: -LAB"}},
    {"illegal_expression_in_an_instruction",
     "\tDATA 0\nLAB\tLI R1,LAB*2\nL\tDATA L\n",
     "00 00 02 01 00 04 A0 06",
     {"Illegal relocatable expression: LAB*2"}},
    // A REF term keeps its own rule: the one message is that it must stand alone.
    {"external_reference_with_a_label",
     "\tREF EXT\nLAB\tDATA 0\n\tDATA LAB+EXT\nL\tDATA L\n",
     "00 00 00 00 A0 04",
     {"External reference must stand alone in an expression: LAB+EXT"}},
    // By default the second symbol makes the expression absolute.
    {"native_label_plus_absolute_symbol",
     "SIZE\tEQU 4\nLAB\tDATA LAB+SIZE\nL\tDATA L\n",
     "00 04 A0 02",
     {},
     {}},
};
// Loading at >A000 tells the two kinds apart: B-A+B is 2-0+2 = 4 with one label left over, so it
// loads as A004, while the refused LAB*2 is also 4 but stays 0004. (B-A)*2 is accepted because the
// group is already absolute when it is multiplied; B-A*2 reaches the same 4 and is reported. A
// refused expression still fills its word, so L keeps its address.
INSTANTIATE_TEST_SUITE_P(RelocatableArithmetic, Image, ::testing::ValuesIn(kRelocatableArithmetic),
                         id_of<ImageCase>);

// Character constants: any character between the quotes, wherever the constant stands in the
// operand, two quotes for one; TEXT -'..' negates the last character.
const ImageCase kCharacterConstants[] = {
    {"comma_after_an_operator", "\tDATA 1+','\nL\tDATA L\n", "00 2D A0 02", {}},
    {"blank_and_semicolon_after_operators",
     "\tDATA ' '+1,1+';'\nL\tDATA L\n",
     "00 21 00 3C A0 04",
     {}},
    {"semicolon_before_a_comment", "\tDATA 2*';' ; twice\nL\tDATA L\n", "00 76 A0 02", {}},
    {"doubled_quote", "\tDATA ''''\nL\tDATA L\n", "00 27 A0 02", {}},
    {"doubled_quote_second_of_two", "\tDATA 'A'''\nL\tDATA L\n", "41 27 A0 02", {}},
    {"byte_list", "\tBYTE 1+',',';'-1\nL\tDATA L\n", "2D 3A A0 02", {}},
    {"instruction_operand", "\tLI R1,'A'+' '\nL\tDATA L\n", "02 01 00 61 A0 04", {}},
    {"three_characters",
     "\tDATA 'A,C'\nL\tDATA L\n",
     "00 00 A0 02",
     {"Expecting chars of form 'cc': 'A,C'"}},
    {"text_last_character_negated", "\tTEXT -'AB'\nL\tDATA L\n", "41 BE A0 02", {}},
    {"text_one_character_negated", "\tTEXT -'A'\n\tEVEN\nL\tDATA L\n", "BF 00 A0 02", {}},
    {"text_negated_quote", "\tTEXT -'A'''\nL\tDATA L\n", "41 D9 A0 02", {}},
};
// A comma, blank or semicolon inside quotes must not end the operand or start a comment: 1+',' is
// 1 + >2C = >2D. Two characters fill a word, so 'A''' is 4127. TEXT -'AB' keeps >41 and stores
// -(>42) as BE; in -'A''' the last character is the quote, and -(>27) is D9. The three-character
// constant is refused but keeps its word, so L stays at 2.
INSTANTIATE_TEST_SUITE_P(CharacterConstants, Image, ::testing::ValuesIn(kCharacterConstants),
                         id_of<ImageCase>);

/// The directives that need an operand report it missing and leave the next line alone.
TEST(MissingOperand, ReportedOnTheDirectivesOwnLine) {
  // EQU needs a label, so the test line puts L before each name. IF and IFEQ are here to show that
  // a condition without an operand doesn't skip the lines after it.
  const char* const names[] = {"AORG", "DORG", "BSS", "BES",  "DATA", "BYTE", "TEXT", "EQU",
                               "DEF",  "REF",  "IF",  "IFEQ", "IDT",  "TITL", "COPY", "DXOP"};
  for (const char* name : names) {
    Assembly a = assemble_text("L\t" + std::string(name) + "\n\tDATA 5\n\tEND\n", EA);
    // DATA 5 at address 0 shows two things: the directive used no space and moved no origin, and
    // it didn't take the next line as its operand.
    EXPECT_EQ(object_words(a.object), std::vector<std::string>{"0000:0005"}) << name;
    // Exactly one message: IF and IFEQ stand without an ENDIF, and that must not add a second.
    EXPECT_EQ(console_messages(a.run.out),
              std::vector<std::string>{"Missing operand: " + std::string(name)})
        << name;
  }
}

/// The first record of a program's object file.
std::string first_record(const std::string& object) { return object.substr(0, object.find('\n')); }

// The entry field has to come after the reference to EXT and just before the 7 that starts the
// checksum field. The first 45 columns are the header (13), the address and two words (15), the
// reference (11), the entry 20000 (5) and the 7; the checksum digits are left out.
TEST(EntryPoint, FollowsTheReferencesInTheLastRecord) {
  Assembly a = assemble_text("\tREF EXT\nSTART\tB @EXT\n\tEND START\n", EA);
  EXPECT_EQ(first_record(a.object).substr(0, 45), "00004        A0000B0460B000030002EXT   200007")
      << a.object;
  EXPECT_EQ(a.run.status, 0) << a.run.out;
}

// Tag 1 gives an absolute entry address and tag 2 a relocatable one. The absolute program also has
// size 0000 in its header, since its code lies outside the relocatable section.
TEST(EntryPoint, TagOfTheLabelsKind) {
  Assembly absolute = assemble_text("\tAORG >A000\nSTART\tNOP\n\tEND START\n", EA);
  EXPECT_EQ(first_record(absolute.object).substr(0, 29), "00000        9A000B10001A0007");
  // Without the rules END reads no operand.
  Assembly native = assemble_text("START\tNOP\n\tEND START\n");
  // The 7 follows B1000 directly, so no entry field was written.
  EXPECT_EQ(first_record(native.object).substr(0, 24), "00002        A0000B10007");
}

TEST(EntryPoint, ClosesAFullRecordFirst) {
  // Seven words leave the record at 53 columns, eight at 58: more than 55 closes it.
  Assembly fits = assemble_text("START\tDATA 1,2,3,4,5,6,7\n\tEND START\n", EA);
  // The header takes 13 columns and the address 5, then each word 5: 18 + 7 * 5 = 53, where the
  // entry field starts.
  EXPECT_EQ(first_record(fits.object).substr(53, 6), "200007");
  Assembly full = assemble_text("START\tDATA 1,2,3,4,5,6,7,8\n\tEND START\n", EA);
  std::string second = full.object.substr(full.object.find('\n') + 1);
  // With eight words column 58 holds the closing 7 in place of the entry, which then opens the
  // second record.
  EXPECT_EQ(first_record(full.object)[58], '7');
  EXPECT_EQ(second.substr(0, 6), "200007");
}

TEST(EntryPoint, MustBeALabelOfThisProgram) {
  // Two ways to fail: a name defined nowhere, and one that REF declares but this program doesn't
  // define.
  for (const char* operand : {"NOWHERE", "EXT"}) {
    Assembly a = assemble_text("\tREF EXT\n\tB @EXT\n\tEND " + std::string(operand) + "\n", EA);
    EXPECT_EQ(console_messages(a.run.out),
              std::vector<std::string>{"END operand must be a label of this program: " +
                                       std::string(operand)});
    // A relocatable entry at address 0 would appear as 20000. The program is short enough for it
    // to fit in the first record, so searching that one is enough.
    EXPECT_EQ(first_record(a.object).find("2000"), std::string::npos);
  }
}

// X is defined in the copied file alone, so the word 0007 shows that the apostrophes were taken
// off the name and the file was read. EQU places nothing, which leaves DATA at address 0.
TEST(Copy, NameInApostrophes) {
  Assembly a =
      assemble_text("\tCOPY 'defs.inc'\n\tDATA X\n\tEND\n", EA, {{"defs.inc", "X\tEQU 7\n"}});
  EXPECT_EQ(object_words(a.object), std::vector<std::string>{"0000:0007"}) << a.run.out;
}

}  // namespace
