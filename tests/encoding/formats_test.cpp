// Instruction encoders and operand readers, checked through whole assemblies: the words each
// statement emits (address, value, relocation), the messages it draws, and that pass 1 reserved
// exactly the words pass 2 emitted (a label after the statement would otherwise draw
// "Multiple definition of symbol: ").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_support.h"

namespace {

// One row for the Encoding fixture, which three tables below share. Each word is written as
// address:value in hex, and an apostrophe after the value marks it relocatable.
struct EncodingCase {
  const char* name;
  const char* source;  // statements; END is appended
  std::vector<std::string> options;
  std::vector<std::string> words;
  std::vector<std::string> messages;
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

// Shared by both fixtures. The word list is compared in full, so an extra, missing or moved word
// fails the row just as a wrong value does.
void expect_assembly(const std::string& source, const std::vector<std::string>& options,
                     const std::vector<std::string>& words,
                     const std::vector<std::string>& messages) {
  // The blank before END keeps it out of the label column; the source must already end in a
  // newline.
  Assembly a = assemble_text(source + " END\n", options);
  EXPECT_EQ(object_words(a.object), words) << source;
  EXPECT_EQ(console_messages(a.run.out), messages) << source << a.run.out;
  // Any message, a warning included, goes with exit status 1.
  EXPECT_EQ(a.run.status, messages.empty() ? 0 : 1) << source;
}

class Encoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, EmitsWordsAndMessages) {
  const EncodingCase& c = GetParam();
  expect_assembly(c.source, c.options, c.words, c.messages);
}

// Option list for rows with mnemonics of the additional set. Many of these emit a second
// instruction word before any operand word: AM R1,R2 gives 002A and then 4081, which is 4000 plus
// destination 2 shifted left by 6 plus source 1. In TMB 5,R1 the count 5 takes the place of the
// destination, giving 0141.
const std::vector<std::string> H = {"-ph"};
// The displacement counts words from the address after the jump. From >0100, a target of >0200
// gives (0200-0102)/2 = 7F, the largest forward value, and >0002 gives -80, the furthest backward.
// Halving truncates toward zero: >00FF is -3 bytes away and becomes -1, hence 10FF. An
// out-of-range jump still emits the low eight bits.
const char* const JUMP_RANGE = "Relative jump out of range";
// The low eight bits are emitted even when the check fails: SBO 128 gives 1D80, and SBZ -129 gives
// 1E7F.
const char* const CRU_RANGE = "-128 <= CRU displacement <= 127 required";
// A relocatable or undefined displacement draws this message. When the range check fails too, its
// message comes first, as the row with LAB at >100 shows.
const char* const CRU_KIND = "CRU displacement must be absolute";
// The register field keeps the low four bits of the bad value: 17 becomes 1, -1 becomes 15 and 16
// becomes 0. The statement is otherwise encoded as usual.
const char* const BAD_REGISTER = "Invalid register, not between 0 and 15";
// A count of 16 leaves 0 in the count field: SRC R2,16 gives 0B02, and TCMB 16,R1 gives 0001 as
// its second word.
const char* const BAD_COUNT = "Value between 0 and 15 required - value mod 15 used";

// In a two-operand word the source field fills the low six bits and the destination field the six
// above. For MOV @>1234(R3),*R4+ the source is 23 (indexed, register 3) and the destination 34
// (autoincrement, register 4), so C000 + 0D00 + 23 = CD23, with 1234 in the next word. Where $ is
// an operand it must give the address of the statement's first word, not of the word that receives
// it: LI R1,$ at 0002 stores 0002'.
const EncodingCase kFormats[] = {
    // D, W, Z, S, I, R, N
    {"mov_registers", " MOV R1,R2\n", {}, {"0000:C081"}, {}},
    {"mov_indexed_to_autoincrement", " MOV @>1234(R3),*R4+\n", {}, {"0000:CD23", "0002:1234"}, {}},
    {"movb_register_to_symbolic", " MOVB R1,@X\nX DATA 0\n", {}, {"0000:D801", "0002:0004'", "0004:0000"}, {}},
    {"coc", " COC R1,R2\n", {}, {"0000:2081"}, {}},
    {"mpy_symbolic_source", " MPY @X,R5\nX DATA 0\n", {}, {"0000:3960", "0002:0004'", "0004:0000"}, {}},
    {"w_register_out_of_range", " XOR R1,17\n", {}, {"0000:2841"}, {BAD_REGISTER}},
    {"stst", " STST R3\n", {}, {"0000:02C3"}, {}},
    {"z_register_17", " STWP 17\n", {}, {"0000:02A1"}, {BAD_REGISTER}},
    {"z_register_minus_1", " LST -1\n", {}, {"0000:008F"}, {BAD_REGISTER}},
    {"z_undefined_register_is_0", " LWP UNDEF\n", {}, {"0000:0090"}, {"Undefined symbol: UNDEF"}},
    {"z_register_kind_not_examined", " DATA 0\nLAB DATA 0\n STST LAB\n", {},
     {"0000:0000", "0002:0000", "0004:02C2"}, {}},
    {"sla", " SLA R1,4\n", {}, {"0000:0A41"}, {}},
    {"src_count_16", " SRC R2,16\n", {}, {"0000:0B02"}, {BAD_COUNT}},
    {"srl_count_relocatable", "LAB SRL R2,LAB\n", {}, {"0000:0902"},
     {"Evaluated to non-absolute - 0 used"}},
    {"li", " LI R5,>1234\n", {}, {"0000:0205", "0002:1234"}, {}},
    {"ai_relocatable_immediate", "LAB AI R1,LAB\n", {}, {"0000:0221", "0002:0000'"}, {}},
    {"li_dollar_is_statement_address", " DATA 0\n LI R1,$\n", {},
     {"0000:0000", "0002:0201", "0004:0002'"}, {}},
    {"ci_undefined_immediate", " CI R3,UNDEF\n", {}, {"0000:0283", "0002:0000"},
     {"Undefined symbol: UNDEF"}},
    {"i_register_16", " ORI 16,1\n", {}, {"0000:0260", "0002:0001"}, {BAD_REGISTER}},
    {"limi", " LIMI 2\n", {}, {"0000:0300", "0002:0002"}, {}},
    {"lwpi_relocatable", " LWPI WS\nWS BSS 32\n", {}, {"0000:02E0", "0002:0004'"}, {}},
    {"ldcr_symbolic", " LDCR @X,8\nX DATA 0\n", {}, {"0000:3220", "0002:0004'", "0004:0000"}, {}},
    {"xop_symbolic", " XOP @X,2\nX DATA 0\n", {}, {"0000:2CA0", "0002:0004'", "0004:0000"}, {}},
    {"stcr_count_16", " STCR *R1+,16\n", {}, {"0000:3431"}, {BAD_COUNT}},
    {"rest_of_line_ignored", " MOV R1,R2,R3 and a comment\n CLR R1,R2\n", {},
     {"0000:C081", "0002:04C1"}, {}},

    // C
    {"sbo_5", " SBO 5\n", {}, {"0000:1D05"}, {}},
    {"sbo_minus_1", " SBO -1\n", {}, {"0000:1DFF"}, {}},
    {"sbo_128", " SBO 128\n", {}, {"0000:1D80"}, {CRU_RANGE}},
    {"sbz_minus_128", " SBZ -128\n", {}, {"0000:1E80"}, {}},
    {"sbz_minus_129", " SBZ -129\n", {}, {"0000:1E7F"}, {CRU_RANGE}},
    {"tb_relocatable", "LAB TB LAB\n", {}, {"0000:1F00"}, {CRU_KIND}},
    {"tb_relocatable_and_out_of_range", " BSS >100\nLAB TB LAB\n", {}, {"0100:1F00"},
     {CRU_RANGE, CRU_KIND}},
    {"tb_undefined", " TB UNDEF\n", {}, {"0000:1F00"}, {"Undefined symbol: UNDEF", CRU_KIND}},

    // J, the statement at 0x0100
    {"jmp_dollar", " AORG >0100\n JMP $\n", {}, {"0100:10FF"}, {}},
    {"jmp_next_word", " AORG >0100\n JMP >0102\n", {}, {"0100:1000"}, {}},
    {"jmp_furthest_forward", " AORG >0100\n JMP >0200\n", {}, {"0100:107F"}, {}},
    {"jmp_past_forward", " AORG >0100\n JMP >0202\n", {}, {"0100:1080"}, {JUMP_RANGE}},
    {"jmp_odd_forward_truncates", " AORG >0100\n JMP >0101\n", {}, {"0100:1000"}, {}},
    {"jmp_odd_backward_truncates", " AORG >0100\n JMP >00FF\n", {}, {"0100:10FF"}, {}},
    {"jmp_furthest_backward", " AORG >0100\n JMP >0002\n", {}, {"0100:1080"}, {}},
    {"jmp_past_backward", " AORG >0100\n JMP >0000\n", {}, {"0100:107F"}, {JUMP_RANGE}},
    {"jmp_wraps_at_64k", " AORG >FFF0\n JMP >0010\n", {}, {"FFF0:100F"}, {}},
    {"jne_relocatable_target_in_absolute_code", " BSS >100\nLAB NOP\n AORG >0100\n JNE LAB\n", {},
     {"0100:1000", "0100:16FF"}, {}},
    {"jeq_ref", " REF EXT\n JEQ EXT\n", {}, {"0000:13FF"}, {"Relative jump cannot be REF"}},

    // Two-word formats
    {"am", " AM R1,R2\n", H, {"0000:002A", "0002:4081"}, {}},
    {"cr", " CR R1,R2\n", H, {"0000:0301", "0002:0081"}, {}},
    {"slam", " SLAM R1,3\n", H, {"0000:001D", "0002:40C1"}, {}},
    {"tmb", " TMB 5,R1\n", H, {"0000:0C09", "0002:0141"}, {}},
    {"tmb_symbolic", " TMB 5,@X\nX DATA 0\n", H,
     {"0000:0C09", "0002:0160", "0004:0006'", "0006:0000"}, {}},
    {"sm_indexed_to_autoincrement", " SM @X(R2),*R3+\nX DATA 0\n", H,
     {"0000:0029", "0002:4CE2", "0004:0006'", "0006:0000"}, {}},
    {"mm_two_extra_words", " MM @>10,@>20\n", H, {"0000:0302", "0002:0820", "0004:0010", "0006:0020"}, {}},
    {"sram_indirect", " SRAM *R2,15\n", H, {"0000:001C", "0002:43D2"}, {}},
    {"tsmb_autoincrement", " TSMB 15,*R1+\n", H, {"0000:0C0B", "0002:03F1"}, {}},
    {"tcmb_count_16", " TCMB 16,R1\n", H, {"0000:0C0A", "0002:0001"}, {BAD_COUNT}},
    {"am_dollar_is_statement_address", " DATA 0\n AM @$,R1\n", H,
     {"0000:0000", "0002:002A", "0004:4060", "0006:0002'"}, {}},
    {"ar_keeps_operand_field", " AR R5\n AR *R5\n", H, {"0000:0C45", "0002:0C55"}, {}},
    {"lds_ldd_take_an_address", " LDS @>1234\n LDD *R1\n", H, {"0000:07A0", "0002:1234", "0004:07D1"}, {}},
    {"blsk", " BLSK R3,>1234\n", H, {"0000:00B3", "0002:1234"}, {}},

    // MOV @A,@B at 0x0100 takes three words, and the next label confirms 0x0106
    {"mov_two_symbolic", " AORG >0100\n MOV @A,@B\nA DATA 1\nB DATA 2\n", {},
     {"0100:C820", "0102:0106", "0104:0108", "0106:0001", "0108:0002"}, {}},
};

// The prefix Formats separates these cases from the other tables run through the same fixture, so
// a row name needs to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(Formats, Encoding, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Every error path completes the statement with absolute zero words up to the size pass 1
// reserved, so the label NEXT that follows keeps its address.
const EncodingCase kMissingOperands[] = {
    {"d_symbolic_source", " MOV @>10\nNEXT NOP\n", {}, {"0000:0000", "0002:0000", "0004:1000"},
     {"Missing second operand"}},
    {"d_register_source", " MOV R1\nNEXT NOP\n", {}, {"0000:0000", "0002:1000"}, {"Missing second operand"}},
    {"d_blank_after_source", " A R1 R2\nNEXT NOP\n", {}, {"0000:0000", "0002:1000"},
     {"Missing second operand"}},
    {"w_symbolic_source", " COC @>10\nNEXT NOP\n", {}, {"0000:0000", "0002:0000", "0004:1000"},
     {"Missing operand"}},
    {"w_register_source", " DIV R1\nNEXT NOP\n", {}, {"0000:0000", "0002:1000"}, {"Missing operand"}},
    {"n_symbolic_source", " LDCR @>10\nNEXT NOP\n", {}, {"0000:0000", "0002:0000", "0004:1000"},
     {"Missing operand"}},
    {"n_register_source", " STCR R1\nNEXT NOP\n", {}, {"0000:0000", "0002:1000"}, {"Missing operand"}},
    {"s_register", " SLA R1\nNEXT NOP\n", {}, {"0000:0000", "0002:1000"}, {"Missing count operand"}},
    {"i_register", " LI R5\nNEXT NOP\n", {}, {"0000:0000", "0002:0000", "0004:1000"},
     {"Missing immediate operand"}},
    {"g_register_source", " AM R1\nNEXT NOP\n", H, {"0000:002A", "0002:0000", "0004:1000"},
     {"Missing second operand"}},
    {"g_symbolic_source", " SM @>10\nNEXT NOP\n", H,
     {"0000:0029", "0002:0000", "0004:0000", "0006:1000"}, {"Missing second operand"}},
    {"f_symbolic_source", " CR @>10\nNEXT NOP\n", H,
     {"0000:0301", "0002:0000", "0004:0000", "0006:1000"}, {"Missing second operand"}},
    {"m_register", " SLAM R1\nNEXT NOP\n", H, {"0000:001D", "0002:0000", "0004:1000"}, {"Missing operand"}},
    {"m_symbolic", " SRAM @>10\nNEXT NOP\n", H,
     {"0000:001C", "0002:0000", "0004:0000", "0006:1000"}, {"Missing operand"}},
    {"b_count", " TMB 5\nNEXT NOP\n", H, {"0000:0C09", "0002:0000", "0004:1000"}, {"Missing operand"}},
    {"no_operand_field", " CLR\nNEXT NOP\n", {}, {"0000:0000", "0002:1000"},
     {"Missing operand(s) or bad syntax"}},
    {"comment_instead_of_operands", " MOV ; nothing\nNEXT NOP\n", {}, {"0000:0000", "0002:1000"},
     {"Missing operand(s) or bad syntax"}},
    {"comma_after_mnemonic", " MOV,R1,R2\nNEXT NOP\n", {}, {"0000:0000", "0002:1000"},
     {"Missing operand(s) or bad syntax"}},
    {"trailing_comma_continues_on_next_line_i", " LI R5,\n >1234\nNEXT NOP\n", {},
     {"0000:0205", "0002:1234", "0004:1000"}, {}},
    {"trailing_comma_continues_on_next_line_s", " SLA R1,\n 4\nNEXT NOP\n", {}, {"0000:0A41", "0002:1000"}, {}},
    {"trailing_comma_continues_on_next_line_m", " SLAM @>10,\n 4\nNEXT NOP\n", H,
     {"0000:001D", "0002:4120", "0004:0010", "0006:1000"}, {}},
};

// The first word depends on the format. One-word instructions such as MOV or LI give up their
// opcode and emit only zeros, while those with a second instruction word keep the first: AM R1
// gives 002A and then 0000. In both cases a symbolic source that was already read still counts, so
// MOV @>10 fills two words and MOV R1 one. A trailing comma is no error: SLAM @>10, with 4 on the
// next line encodes as if written on one line.
INSTANTIATE_TEST_SUITE_P(MissingOperands, Encoding, ::testing::ValuesIn(kMissingOperands),
                         [](const auto& info) { return std::string(info.param.name); });

// Operand forms, read as the operand of CLR (0x04C0 | field) placed at 0x0008 after
// LABEL (0x0004) and TABLE (0x0006), both relocatable, and SIZE, an absolute 0x0040.
struct OperandCase {
  // Used as the test name, so it has to be a valid GoogleTest name; the operand text with its
  // punctuation could not serve.
  const char* name;
  // Pasted after CLR exactly as written. It may refer to LABEL, TABLE and SIZE, which the test
  // defines; UNDEF is deliberately left without a definition.
  const char* operand;
  std::vector<std::string> words;  // from 0x0008 on
  // Expected in the order printed. A bad index can draw two messages, first for the expression
  // inside the parentheses and then for the addressing form around it.
  std::vector<std::string> messages;
};

// Prints the operand rather than the row name, which the test name already shows.
void PrintTo(const OperandCase& c, std::ostream* os) { *os << c.operand; }

// Separate from Encoding because its rows give only an operand and the words it causes; the test
// adds the surrounding program and the words that belong to it.
class OperandForm : public ::testing::TestWithParam<OperandCase> {};

// The operand is tried in a fixed program, so each row lists only the words of CLR. The expected
// words before and after it are built here and then checked together.
TEST_P(OperandForm, GivesFieldAndExtraWord) {
  const OperandCase& c = GetParam();
  // DATA 0,0 fills 0000 to 0003, which puts LABEL at 0004 and TABLE at 0006, so the two are never
  // confused with address 0. SIZE EQU emits nothing, so CLR starts at 0008.
  std::string source = " DATA 0,0\nLABEL DATA >AAAA\nTABLE DATA >BBBB\nSIZE EQU >40\n CLR " +
                       std::string(c.operand) + "\nNEXT NOP\n";
  std::vector<std::string> words = {"0000:0000", "0002:0000", "0004:AAAA", "0006:BBBB"};
  words.insert(words.end(), c.words.begin(), c.words.end());
  // NEXT follows at 000A after a one-word CLR and at 000C when there is an extra word; 1000 is the
  // NOP. This catches a failed operand that drops its extra word. One branch is a std::string so
  // that the whole conditional is one and can be joined with the text after it.
  words.push_back((c.words.size() == 1 ? "000A" : std::string("000C")) + ":1000");
  expect_assembly(source, {}, words, c.messages);
}

// Index register 0 yields the same field as no index at all: @LABEL(R0) and @LABEL both encode as
// 04E0. The operand is still emitted in full, but the run is expected to end with status 1.
const char* const R0_WARNING = "WARNING: Using R0 is really symbolic addressing";

// The field is the addressing mode times 16 plus the register: R5 is 05, *R5 is 15, @LABEL(R3) is
// 23 and *R5+ is 35, each added to 04C0. A plain @LABEL uses mode 2 with register 0. An operand
// that cannot be evaluated gives field 0, and the @ forms still emit a zero extra word so that the
// size agrees with pass 1. A register merely out of range keeps its mode: *17 becomes 04D1.
const OperandCase kOperands[] = {
    {"register", "R5", {"0008:04C5"}, {}},
    {"register_number", "5", {"0008:04C5"}, {}},
    {"label_is_a_register_number", "TABLE", {"0008:04C6"}, {}},
    {"indirect", "*R5", {"0008:04D5"}, {}},
    {"autoincrement", "*R5+", {"0008:04F5"}, {}},
    {"symbolic_relocatable", "@LABEL", {"0008:04E0", "000A:0004'"}, {}},
    {"symbolic_absolute", "@SIZE", {"0008:04E0", "000A:0040"}, {}},
    {"symbolic_constant", "@>1234", {"0008:04E0", "000A:1234"}, {}},
    {"indexed", "@LABEL(R3)", {"0008:04E3", "000A:0004'"}, {}},
    {"indexed_expression", "@TABLE+2(R3)", {"0008:04E3", "000A:0008'"}, {}},
    {"indexed_absolute", "@SIZE(R15)", {"0008:04EF", "000A:0040"}, {}},
    {"indexed_by_r0", "@LABEL(R0)", {"0008:04E0", "000A:0004'"}, {R0_WARNING}},
    {"indexed_by_16", "@LABEL(16)", {"0008:04E0", "000A:0004'"}, {BAD_REGISTER}},
    // R16 is no register name: the index fails like any undefined symbol.
    {"indexed_by_r16", "@LABEL(R16)", {"0008:04C0", "000A:0000"},
     {"Undefined symbol: R16", "Badly formed indexed addressing: @LABEL"}},
    {"indexed_without_closing", "@LABEL(R1", {"0008:04C0", "000A:0000"}, {"Undefined symbol: LABEL(R1"}},
    {"indexed_without_address", "@(R1)", {"0008:04C0", "000A:0000"},
     {"Badly formed expression, can't evaluate: "}},
    {"indexed_without_opening", "@LABEL)", {"0008:04C0", "000A:0000"},
     {"Badly formed indexed addressing: @LABEL"}},
    {"index_undefined", "@LABEL(UNDEF)", {"0008:04C0", "000A:0000"},
     {"Undefined symbol: UNDEF", "Badly formed indexed addressing: @LABEL"}},
    {"index_relocatable", "@LABEL(TABLE)", {"0008:04C0", "000A:0000"},
     {"Badly formed indexed addressing: @LABEL"}},
    {"symbolic_undefined", "@UNDEF", {"0008:04C0", "000A:0000"}, {"Undefined symbol: UNDEF"}},
    {"indexed_undefined_address", "@UNDEF(R2)", {"0008:04C0", "000A:0000"}, {"Undefined symbol: UNDEF"}},
    {"symbolic_empty", "@", {"0008:04C0", "000A:0000"}, {"Badly formed expression, can't evaluate: "}},
    {"closing_parenthesis_alone", "@)", {"0008:04C0", "000A:0000"}, {"Badly formed indexed addressing: @"}},
    {"empty_index", "@()", {"0008:04C0", "000A:0000"},
     {"Badly formed expression, can't evaluate: ", "Badly formed indexed addressing: @"}},
    {"autoincrement_without_register", "*+", {"0008:04C0"}, {"Badly formed expression, can't evaluate: "}},
    {"register_17", "17", {"0008:04C1"}, {BAD_REGISTER}},
    {"register_minus_1", "-1", {"0008:04CF"}, {BAD_REGISTER}},
    {"indirect_17", "*17", {"0008:04D1"}, {BAD_REGISTER}},
    {"autoincrement_minus_1", "*-1+", {"0008:04FF"}, {BAD_REGISTER}},
    {"register_undefined", "UNDEF", {"0008:04C0"}, {"Undefined symbol: UNDEF"}},
    {"indirect_undefined_gives_field_0", "*UNDEF", {"0008:04C0"}, {"Undefined symbol: UNDEF"}},
    {"plus_without_star", "R5+", {"0008:04C0"}, {"Badly formed expression, can't evaluate: R5+"}},
};

// Names come from the name field, not from PrintTo, whose output contains characters GoogleTest
// does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(Operands, OperandForm, ::testing::ValuesIn(kOperands),
                         [](const auto& info) { return std::string(info.param.name); });

// Relocation of extra words and immediates, and the external-reference chain, which relies on
// each operand being evaluated for the address of the word that receives it.
const EncodingCase kRelocation[] = {
    {"relocatable_label", "LABEL DATA 0\n MOV @LABEL,R1\n", {}, {"0000:0000", "0002:C060", "0004:0000'"}, {}},
    {"absolute_equ", "SIZE EQU 4\n MOV @SIZE,R1\n", {}, {"0000:C060", "0002:0004"}, {}},
    {"relocatable_label_in_absolute_code", "LABEL DATA 0\n AORG >100\n MOV @LABEL,R1\n", {},
     {"0000:0000", "0100:C060", "0102:0000'"}, {}},
    {"ref_first_use_absolute_then_chained", " REF EXT\n MOV @EXT,R1\n MOV @EXT,R2\n", {},
     {"0000:C060", "0002:0000", "0004:C0A0", "0006:0002'"}, {}},
    {"ref_every_format",
     " REF EXT\n"
     " MOV @EXT,@EXT\n"  // 0000: the source at 0002, the destination at 0004
     " LI R1,EXT\n"      // 0006: immediate at 0008
     " LIMI EXT\n"       // 000A: immediate at 000C
     " MOV R1,@EXT\n"    // 000E: destination at 0010
     " COC @EXT,R1\n"    // 0012: source at 0014
     " LDCR @EXT,0\n"    // 0016: source at 0018
     " CLR @EXT\n"       // 001A: operand at 001C
     " AM @EXT,@EXT\n"   // 001E: second word 0020, source at 0022, destination at 0024
     " SLAM @EXT,3\n"    // 0026: second word 0028, operand at 002A
     " TMB 5,@EXT\n"     // 002C: second word 002E, operand at 0030
     " CLR @EXT\n",      // 0032: operand at 0034
     H,
     {"0000:C820", "0002:0000", "0004:0002'", "0006:0201", "0008:0004'", "000A:0300", "000C:0008'",
      "000E:C801", "0010:000C'", "0012:2060", "0014:0010'", "0016:3020", "0018:0014'", "001A:04E0",
      "001C:0018'", "001E:002A", "0020:4820", "0022:001C'", "0024:0022'", "0026:001D", "0028:40E0",
      "002A:0024'", "002C:0C09", "002E:0160", "0030:002A'", "0032:04E0", "0034:0030'"},
     {}},
    {"ref_extra_word_at_address_0", " ref ext\n AORG >FFFE\n MOV @ext,R1\n", {}, {"FFFE:C060", "0000:0000"},
     {"External reference at address 0 can't be linked: EXT"}},
    {"ref_second_use_at_address_0", " REF EXT\n AORG >FFFC\n MOV @EXT,@EXT\n", {},
     {"FFFC:C820", "FFFE:0000", "0000:FFFE"}, {"External reference at address 0 can't be linked: EXT"}},
    {"ref_immediate_at_address_0", " REF Ext\n AORG >FFFE\n LI R1,Ext\n", {}, {"FFFE:0201", "0000:0000"},
     {"External reference at address 0 can't be linked: EXT"}},
    {"absolute_immediate_at_address_0", " AORG >FFFE\n LI R1,5\n", {}, {"FFFE:0201", "0000:0005"}, {}},
};

// Words that refer to an external symbol form a backward chain. The first use holds an absolute 0,
// and each later one holds the address of the use before it: in MOV @EXT,@EXT at 0000 the source
// word at 0002 is 0000 and the destination word at 0004 is 0002'. Because 0 ends the chain, a use
// located at address 0 cannot be pointed to, which is why that case draws a message. The message
// names the symbol in capitals however it was written. A plain constant at address 0 is
// unaffected.
INSTANTIATE_TEST_SUITE_P(Relocation, Encoding, ::testing::ValuesIn(kRelocation),
                         [](const auto& info) { return std::string(info.param.name); });

// The object file passes on only the newest link; the earlier uses are reached through the words
// themselves. MOV takes 0000 and 0002, so TMB has its instruction words at 0004 and 0006 and its
// operand word at 0008.
TEST(ExternalChain, HeadIsTheLastReferringWord) {
  Assembly a = assemble_text(" REF EXT\n MOV @EXT,R1\n TMB 5,@EXT\n END\n", H);
  // TMB at 0004: its operand word at 0008 is the last use.
  EXPECT_NE(a.object.find("30008EXT   "), std::string::npos) << a.object;
  // Chaining several uses is normal and must not draw a message.
  EXPECT_EQ(console_messages(a.run.out), std::vector<std::string>{});
}

// The two address words of MOV repeat line number 2 and show their own addresses, but carry no
// source text. The text must come back with the next statement, A DATA 1 at 0106.
TEST(FurtherWords, AreListedWithABlankText) {
  Assembly a = assemble_text(" AORG >0100\n MOV @A,@B\nA DATA 1\nB DATA 2\n END\n");
  // The blanks at the end of the word-only lines are part of the expected text, so an editor that
  // strips trailing blanks would break this check.
  EXPECT_NE(a.listing.find("   2 0100   C820      MOV @A,@B\n"
                           "   2 0102   0106      \n"
                           "   2 0104   0108      \n"
                           "   3 0106   0001     A DATA 1\n"),
            std::string::npos)
      << a.listing;
}

// LI R5 lacks its immediate, yet both reserved words are listed as zeros before the error line.
// The block closes with an empty line, and an error printed between the two words would fail the
// match.
TEST(FurtherWords, ErrorBlockFollowsTheZeroWords) {
  Assembly a = assemble_text(" LI R5\n END\n");
  EXPECT_NE(a.listing.find("   1 0000   0000      LI R5\n"
                           "   1 0002   0000      \n"
                           "**** Error(s): Missing immediate operand\n\n"),
            std::string::npos)
      << a.listing;
}

}  // namespace
