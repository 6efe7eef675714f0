// Pass 1 sizes every statement; pass 2 confirms each size, since the label L after the statement
// would otherwise draw "Multiple definition of symbol: L". DATA L shows where pass 1 put L.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_support.h"

namespace {

// One row of the size table. The messages are compared as a whole list, so an empty list demands
// an assembly without any diagnostic, and a row in error must name each one in order.
struct SizeCase {
  const char* name;
  const char* statement;
  int size;
  std::vector<std::string> messages;
  // Rows that leave this out get false. Setting it adds -ph, without which a mnemonic such as SLAM
  // is reported as undefined and takes no space.
  bool tms99000 = false;
};

// GoogleTest finds this overload through argument-dependent lookup and prints the row name when a
// case fails.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class Pass1Size : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Pass1Size, AgreesWithPass2) {
  const SizeCase& c = GetParam();
  // The statement stands alone in front of L, so the address of L equals the statement's size. A
  // statement may hold a newline itself, as the trailing-comma rows do.
  std::string source = std::string("\t") + c.statement + "\nL\tDATA L\n\tEND\n";
  std::vector<std::string> options;
  if (c.tms99000) options.push_back("-ph");
  Assembly a = assemble_text(source, options);
  EXPECT_EQ(console_messages(a.run.out), c.messages) << source << a.run.out;
  std::vector<std::string> words = object_words(a.object);
  char label_word[16];
  // DATA L stores the value of L at the address of L, so the size appears twice, and the
  // apostrophe marks a relocatable value. LI R1,5 takes 4 bytes and gives 0004:0004'.
  std::snprintf(label_word, sizeof label_word, "%04X:%04X'", c.size, c.size);
  // This has to be an ASSERT, because calling back() on an empty vector in the next check is
  // undefined.
  ASSERT_FALSE(words.empty()) << a.object;
  EXPECT_EQ(words.back(), label_word) << source;
  char last_location[48];
  // DATA L itself adds two bytes, so a 4-byte statement ends at >6. The number is expected in
  // lowercase hex without padding, followed by a blank.
  std::snprintf(last_location, sizeof last_location, "Last location used: >%x \n", c.size + 2);
  EXPECT_NE(a.run.out.find(last_location), std::string::npos) << a.run.out;
}

const char* const NO_OPERAND = "Missing operand(s) or bad syntax";

// A one-word instruction starts at 2 bytes and grows by 2 for an immediate and for each symbolic
// or indexed operand: MOV @>10,@>20 is 2+2+2 = 6. Formats with a second instruction word start at
// 4, so SM @>10,@>20 is 8.
const SizeCase kSizes[] = {
    {"a_rt", "RT", 2, {}},
    {"a_ignores_rest_of_line", "RTWP @>10,@>20", 2, {}},
    {"c_sbo", "SBO 5", 2, {}},
    {"j_jmp", "JMP $", 2, {}},
    {"s_sla", "SLA R1,3", 2, {}},
    {"z_stst", "STST R1", 2, {}},
    {"i_li", "LI R1,5", 4, {}},
    {"i_li_symbolic_looking_immediate", "LI R1,@>10", 4, {"Undefined symbol: @>10"}},
    {"r_limi", "LIMI 2", 4, {}},
    {"r_lwpi", "LWPI >83E0", 4, {}},
    {"o_register", "CLR R1", 2, {}},
    {"o_indirect", "B *R11", 2, {}},
    {"o_symbolic", "BLWP @>10", 4, {}},
    {"o_indexed", "INC @>10(R2)", 4, {}},
    {"n_symbolic", "LDCR @>10,8", 4, {}},
    {"n_register", "STCR R1,8", 2, {}},
    {"n_xop", "XOP @>10,1", 4, {}},
    {"w_symbolic", "COC @>10,R1", 4, {}},
    {"w_register", "MPY R1,R2", 2, {}},
    {"d_two_symbolic", "MOV @>10,@>20", 6, {}},
    {"d_symbolic_destination", "MOV R1,@>20", 4, {}},
    {"d_registers", "MOV *R1+,R2", 2, {}},
    {"d_indexed_source", "MOVB @>10(R1),R2", 4, {}},
    {"d_blank_before_comma", "A @>10 ,@>20", 6, {}},
    {"g_symbolic_source", "AM @>10,R2", 6, {}, true},
    {"g_two_symbolic", "SM @>10,@>20", 8, {}, true},
    {"f_registers", "CR R1,R2", 4, {}, true},
    {"f_symbolic_destination", "MM R1,@>20", 6, {}, true},
    {"m_register", "SLAM R1,3", 4, {}, true},
    {"m_symbolic", "SRAM @>10,3", 6, {}, true},
    {"b_register", "TCMB 3,R1", 4, {}, true},
    {"b_symbolic", "TMB 3,@>10", 6, {}, true},
    {"i_blsk", "BLSK R1,>1234", 4, {}, true},
    {"o_bind_symbolic", "BIND @>10", 4, {}, true},
    {"o_lds_symbolic", "LDS @>10", 4, {}, true},
    // Statements in error keep the size pass 1 gave them.
    {"o_without_operand_field", "CLR", 2, {NO_OPERAND}},
    {"d_without_operand_field", "MOV ; comment", 2, {NO_OPERAND}},
    {"d_missing_second_operand", "MOV @>10", 4, {"Missing second operand"}},
    {"i_missing_immediate", "LI R5", 4, {"Missing immediate operand"}},
    // A trailing comma takes the next operand from the following line, in both passes.
    {"i_trailing_comma", "LI R5,\n\t7", 4, {}},
    {"d_trailing_comma", "MOV R1,\n\t@>20", 4, {}},
    {"n_trailing_comma", "LDCR @>10,\n\t8", 4, {}},
    {"w_trailing_comma", "COC @>10,\n\tR1", 4, {}},
    {"s_trailing_comma", "SRL R1,\n\t4", 2, {}},
    {"b_trailing_comma", "TMB 3,\n\t@>10", 6, {}, true},
    {"m_trailing_comma", "SLAM @>10,\n\t3", 6, {}, true},
    // A mnemonic of a set that is not enabled is no instruction.
    {"h_set_without_option", "SLAM R1,3", 0, {"Undefined opcode or macro: SLAM"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Pass1Size, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a trailing comma continues a statement on the next line. CLR has none, so END must still be
// seen as END, while CLR keeps its one word and moves the location to >2.
TEST(Pass1, InstructionWithoutOperandBeforeEndDoesNotSwallowEnd) {
  Assembly a = assemble_text("\tCLR\n\tEND\n");
  EXPECT_EQ(a.run.status, 1);
  EXPECT_EQ(console_messages(a.run.out), std::vector<std::string>{NO_OPERAND});
  EXPECT_EQ(a.run.out.find("Missing END"), std::string::npos) << a.run.out;
  EXPECT_NE(a.run.out.find("End of Pass 1 -- Last location used: >2 \n"), std::string::npos);
  EXPECT_EQ(object_words(a.object), std::vector<std::string>{"0000:0000"});
}

// DATA 1 fills 0000, so LONE passes over the blank line to the NOP at 0002, and A and B both name
// the NOP at 0004. The last DATA shows these values as 0002', 0004' and 0004'.
TEST(Pass1, LabelsTakeTheAddressOfTheirStatement) {
  // A lone label belongs to the next statement; two labels on one line share an address.
  Assembly a = assemble_text("\tDATA 1\nLONE\n\n\tNOP\nA: B: NOP\n\tDATA LONE,A,B\n\tEND\n");
  EXPECT_EQ(console_messages(a.run.out), std::vector<std::string>{});
  EXPECT_EQ(object_words(a.object),
            (std::vector<std::string>{"0000:0001", "0002:1000", "0004:1000", "0006:0002'", "0008:0004'",
                                      "000A:0004'"}));
}

// The block runs from >100 for >1E bytes and ends at >11e. Had the DATA after END been counted,
// the result would be >120.
TEST(Pass1, EndsAtEndAndReportsTheLastLocation) {
  Assembly a = assemble_text("\tAORG >100\n\tBSS >1E\n\tEND\n\tDATA 1\n");
  EXPECT_NE(a.run.out.find("\nEnd of Pass 1 -- Last location used: >11e \n"), std::string::npos)
      << a.run.out;
  EXPECT_EQ(a.run.status, 0);
}

}  // namespace
