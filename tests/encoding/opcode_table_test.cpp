// The opcode table's rows and order, and the four-character, case-blind lookup with set gates.
#include "encoding/opcode_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/state.h"
#include "support/run_support.h"
#include "support/test_state.h"

namespace {

// Checks the opcode table and its lookup against a second, hand-written copy of the rows. Two
// tests walk the table itself, for order and padding and then for content; the others call
// lookup_opcode and compare the format and opcode it returns. The fixture tests share one driver
// state, reset before each test, and set the two instruction set switches in it before any lookup.
// The last test goes through whole assemblies instead, so that the command line options and the
// emitted words are covered too.
struct Row {
  // Written without padding: padded() adds the blanks for the comparison with the table, while the
  // lookup tests pass the name as it stands.
  const char* mnemonic;
  char format;
  char instruction_set;
  // Not unique: CKON and U5 share 0x03A0, RET and RT share 0x045B, so a row is identified by its
  // mnemonic and not by its opcode.
  uint16_t opcode;
};

// Every machine instruction the assembler knows, in table order.
const Row EXPECTED_ROWS[] = {
    {"A", 'D', ' ', 0xA000},
    {"AB", 'D', ' ', 0xB000},
    {"ABS", 'O', ' ', 0x0740},
    {"AI", 'I', ' ', 0x0220},
    {"AM", 'G', 'h', 0x002A},
    {"ANDI", 'I', ' ', 0x0240},
    {"AR", 'O', 'h', 0x0C40},
    {"B", 'O', ' ', 0x0440},
    {"BIND", 'O', 'h', 0x0140},
    {"BL", 'O', ' ', 0x0680},
    {"BLSK", 'I', 'h', 0x00B0},
    {"BLWP", 'O', ' ', 0x0400},
    {"C", 'D', ' ', 0x8000},
    {"CB", 'D', ' ', 0x9000},
    {"CER", 'A', 'h', 0x0C06},
    {"CI", 'I', ' ', 0x0280},
    {"CIR", 'O', 'h', 0x0C80},
    {"CKOF", 'A', ' ', 0x03C0},
    {"CKON", 'A', ' ', 0x03A0},
    {"CLR", 'O', ' ', 0x04C0},
    {"COC", 'W', ' ', 0x2000},
    {"CR", 'F', 'h', 0x0301},
    {"CRE", 'A', 'h', 0x0C04},
    {"CRI", 'A', 'h', 0x0C00},
    {"CZC", 'W', ' ', 0x2400},
    {"DEC", 'O', ' ', 0x0600},
    {"DECT", 'O', ' ', 0x0640},
    {"DIV", 'W', ' ', 0x3C00},
    {"DIVS", 'O', 'g', 0x0180},
    {"DR", 'O', 'h', 0x0D40},
    {"IDLE", 'A', ' ', 0x0340},
    {"INC", 'O', ' ', 0x0580},
    {"INCT", 'O', ' ', 0x05C0},
    {"INV", 'O', ' ', 0x0540},
    {"JEQ", 'J', ' ', 0x1300},
    {"JGT", 'J', ' ', 0x1500},
    {"JH", 'J', ' ', 0x1B00},
    {"JHE", 'J', ' ', 0x1400},
    {"JL", 'J', ' ', 0x1A00},
    {"JLE", 'J', ' ', 0x1200},
    {"JLT", 'J', ' ', 0x1100},
    {"JMP", 'J', ' ', 0x1000},
    {"JNC", 'J', ' ', 0x1700},
    {"JNE", 'J', ' ', 0x1600},
    {"JNO", 'J', ' ', 0x1900},
    {"JOC", 'J', ' ', 0x1800},
    {"JOP", 'J', ' ', 0x1C00},
    {"LDCR", 'N', ' ', 0x3000},
    {"LDD", 'O', 'h', 0x07C0},
    {"LDS", 'O', 'h', 0x0780},
    {"LI", 'I', ' ', 0x0200},
    {"LIMI", 'R', ' ', 0x0300},
    {"LR", 'O', 'h', 0x0D80},
    {"LREX", 'A', ' ', 0x03E0},
    {"LST", 'Z', 'g', 0x0080},
    {"LWP", 'Z', 'g', 0x0090},
    {"LWPI", 'R', ' ', 0x02E0},
    {"MM", 'F', 'h', 0x0302},
    {"MOV", 'D', ' ', 0xC000},
    {"MOVB", 'D', ' ', 0xD000},
    {"MPY", 'W', ' ', 0x3800},
    {"MPYS", 'O', 'g', 0x01C0},
    {"MR", 'O', 'h', 0x0D00},
    {"NEG", 'O', ' ', 0x0500},
    {"NEGR", 'A', 'h', 0x0C02},
    {"NOP", 'A', ' ', 0x1000},
    {"ORI", 'I', ' ', 0x0260},
    {"RET", 'A', ' ', 0x045B},
    {"RSET", 'A', ' ', 0x0360},
    {"RT", 'A', ' ', 0x045B},
    {"RTWP", 'A', ' ', 0x0380},
    {"S", 'D', ' ', 0x6000},
    {"SB", 'D', ' ', 0x7000},
    {"SBO", 'C', ' ', 0x1D00},
    {"SBZ", 'C', ' ', 0x1E00},
    {"SETO", 'O', ' ', 0x0700},
    {"SLA", 'S', ' ', 0x0A00},
    {"SLAM", 'M', 'h', 0x001D},
    {"SM", 'G', 'h', 0x0029},
    {"SOC", 'D', ' ', 0xE000},
    {"SOCB", 'D', ' ', 0xF000},
    {"SR", 'O', 'h', 0x0CC0},
    {"SRA", 'S', ' ', 0x0800},
    {"SRAM", 'M', 'h', 0x001C},
    {"SRC", 'S', ' ', 0x0B00},
    {"SRL", 'S', ' ', 0x0900},
    {"STCR", 'N', ' ', 0x3400},
    {"STR", 'O', 'h', 0x0DC0},
    {"STST", 'Z', ' ', 0x02C0},
    {"STWP", 'Z', ' ', 0x02A0},
    {"SWPB", 'O', ' ', 0x06C0},
    {"SZC", 'D', ' ', 0x4000},
    {"SZCB", 'D', ' ', 0x5000},
    {"TB", 'C', ' ', 0x1F00},
    {"TCMB", 'B', 'h', 0x0C0A},
    {"TMB", 'B', 'h', 0x0C09},
    {"TSMB", 'B', 'h', 0x0C0B},
    {"U5", 'A', ' ', 0x03A0},
    {"U6", 'A', ' ', 0x03C0},
    {"U7", 'A', ' ', 0x03E0},
    {"X", 'O', ' ', 0x0480},
    {"XOP", 'N', ' ', 0x2C00},
    {"XOR", 'W', ' ', 0x2800},
};

constexpr int EXPECTED_COUNT = sizeof EXPECTED_ROWS / sizeof EXPECTED_ROWS[0];

// Brings a name to the table's fixed width of four, so "AB" becomes "AB" and two blanks. A longer
// name would be cut to four characters.
std::string padded(const char* mnemonic) {
  std::string s = mnemonic;
  s.resize(4, ' ');
  return s;
}

class OpcodeTableTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_state(test_state(), Console{}); }

  // Writes the switches straight into the state without resetting it, so a test can change them
  // between lookups.
  void set_switches(uint16_t extended, uint16_t tms99000) {
    test_state().extended_set_enabled = extended;
    test_state().tms99000_set_enabled = tms99000;
  }
};

TEST_F(OpcodeTableTest, RowsAreStrictlyAscendingAndBlankPadded) {
  ASSERT_EQ(OPCODE_COUNT, EXPECTED_COUNT);
  for (int i = 0; i < OPCODE_COUNT; i++) {
    const OpcodeEntry& row = OPCODE_TABLE[i];
    SCOPED_TRACE(row.mnemonic);
    EXPECT_EQ(row.mnemonic[4], '\0');
    // Set at the first blank; a letter or digit after it fails. "AB" with two trailing blanks
    // passes, "A B" does not.
    bool ended = false;
    for (int pos = 0; pos < 4; pos++) {
      char c = row.mnemonic[pos];
      if (c == ' ') {
        ended = true;
      } else {
        EXPECT_FALSE(ended) << "blank inside the mnemonic";
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
      }
    }
    // The comparison is strict, so a duplicate mnemonic fails as well as a misplaced one. A blank
    // sorts below digits and letters, which puts "A" before "AB" and "AB" before "ABS".
    if (i > 0) {
      EXPECT_LT(std::memcmp(OPCODE_TABLE[i - 1].mnemonic, row.mnemonic, 4), 0)
          << "out of order after " << OPCODE_TABLE[i - 1].mnemonic;
    }
  }
}

TEST_F(OpcodeTableTest, EveryRowHasItsFormatSetAndOpcode) {
  // Must stop the test on a mismatch, because the loop below uses one index for both arrays and
  // would read past the shorter one.
  ASSERT_EQ(OPCODE_COUNT, EXPECTED_COUNT);
  for (int i = 0; i < OPCODE_COUNT; i++) {
    const Row& want = EXPECTED_ROWS[i];
    const OpcodeEntry& row = OPCODE_TABLE[i];
    SCOPED_TRACE(want.mnemonic);
    EXPECT_EQ(std::string(row.mnemonic), padded(want.mnemonic));
    EXPECT_EQ(row.format, want.format);
    EXPECT_EQ(row.instruction_set, want.instruction_set);
    EXPECT_EQ(row.opcode, want.opcode);
  }
}

TEST_F(OpcodeTableTest, EveryMnemonicInEveryCaseUnderEverySwitchSetting) {
  // Which rows each setting of the two switches enables: the base set, the TMS9900 extended
  // set ('g') and the TMS99000 extended set ('h').
  const struct {
    uint16_t extended;
    uint16_t tms99000;
    const char* enabled_sets;
  } settings[] = {{1, 0, " g"}, {1, 1, " gh"}, {0, 0, " "}, {0, 1, " gh"}};
  // The state is not reset between settings, so the same names are asked again under other
  // switches. AM must go from 'P' to 'G', back to 'P' and to 'G' again, which an answer remembered
  // without regard to the switches would get wrong.
  for (const auto& setting : settings) {
    set_switches(setting.extended, setting.tms99000);
    for (const Row& row : EXPECTED_ROWS) {
      // A blank is in each of the strings, so base rows count as enabled under all four settings.
      bool enabled =
          std::string(setting.enabled_sets).find(row.instruction_set) != std::string::npos;
      std::string upper = row.mnemonic;
      std::string lower = upper;
      std::string mixed = upper;
      for (size_t k = 0; k < upper.size(); k++) {
        if (upper[k] >= 'A' && upper[k] <= 'Z') {
          lower[k] = static_cast<char>(upper[k] - 'A' + 'a');
          // Only odd positions become lower case: MOVB gives "MoVb". Digits stay, so U5 is the
          // same in all three spellings.
          if (k % 2 == 1) mixed[k] = lower[k];
        }
      }
      for (const std::string& token : {upper, lower, mixed}) {
        SCOPED_TRACE(token + " extended=" + std::to_string(setting.extended) +
                     " tms99000=" + std::to_string(setting.tms99000));
        OpcodeMatch m = lookup_opcode(test_state(), token.c_str());
        // A row whose set is switched off must look just like an unknown name: format 'P' and
        // opcode 0.
        EXPECT_EQ(m.format, enabled ? row.format : 'P');
        EXPECT_EQ(m.opcode, enabled ? row.opcode : 0);
      }
    }
  }
}

// The lookup keeps the answers of the names it has seen; thousands of other names (macro calls,
// say) fill every place it has, and each name still gets its own answer.
TEST_F(OpcodeTableTest, AnswersStayRightWhenManyNamesWereLookedUp) {
  // With both switches on every row is enabled, so the expected values can be taken from the rows
  // unconditionally.
  set_switches(1, 1);
  // The second round asks for the same 5000 names again, after the first has already filled the
  // lookup.
  for (int round = 0; round < 2; round++) {
    // The name spells n in mixed radix, lowest part first: n = 4999 gives 7, 10 and 7, hence
    // "QHK7".
    for (int n = 0; n < 5000; n++) {
      // No mnemonic begins with Q; the four characters that count differ for every n.
      char name[8] = {'Q', static_cast<char>('A' + n % 26), static_cast<char>('A' + n / 26 % 26),
                      static_cast<char>('0' + n / 676), '\0'};
      ASSERT_EQ(lookup_opcode(test_state(), name).format, 'P') << name;
      for (const Row& row : EXPECTED_ROWS) {
        // Real mnemonics are checked only when n is a multiple of 97, which is 52 times a round;
        // otherwise the loop ends at its first row.
        if (n % 97 != 0) break;
        OpcodeMatch m = lookup_opcode(test_state(), row.mnemonic);
        ASSERT_EQ(m.format, row.format) << row.mnemonic;
        ASSERT_EQ(m.opcode, row.opcode) << row.mnemonic;
      }
    }
  }
}

TEST_F(OpcodeTableTest, OnlyTheFirstFourCharactersCount) {
  set_switches(1, 1);
  // "limit" is cut to LIMI and matches, but "XORX" differs from XOR within the first four
  // characters and does not. The byte 0xC1 is 'A' with the top bit set and must not be taken for a
  // letter.
  const struct {
    const char* token;
    char format;
    uint16_t opcode;
  } cases[] = {
      {"MOVBX", 'D', 0xD000},
      {"limit", 'R', 0x0300},
      {"CKONXYZ", 'A', 0x03A0},
      {"SZCB1", 'D', 0x5000},
      {"XORX", 'P', 0},
      {"MO", 'P', 0},
      {"MOVX", 'P', 0},
      {"MOVXY", 'P', 0},
      {"A1", 'P', 0},
      {"JN", 'P', 0},
      {"R", 'P', 0},
      {"U8", 'P', 0},
      {"XOX", 'P', 0},
      {"Z", 'P', 0},
      {"", 'P', 0},
      {"EQU", 'P', 0},
      {"DATA", 'P', 0},
      {"END", 'P', 0},
      {"MYMACRO", 'P', 0},
      {"[", 'P', 0},
      {"~", 'P', 0},
      {"\xC1", 'P', 0},
      {"MOV\xC1", 'P', 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    OpcodeMatch m = lookup_opcode(test_state(), c.token);
    EXPECT_EQ(m.format, c.format);
    EXPECT_EQ(m.opcode, c.opcode);
  }
}

TEST(OpcodeSetOptions, TheHOptionEnablesTheTms99000Set) {
  const std::string source =
      "       DIVS R1\n"
      "       AM   R1,R2\n"
      "       CKON\n"
      "       END\n";
  // DIVS is accepted with no option as well as with -pg, so AM alone is reported.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"-pg"}}) {
    Assembly a = assemble_text(source, options);
    EXPECT_EQ(console_messages(a.run.out),
              std::vector<std::string>{"Undefined opcode or macro: AM"});
  }
  Assembly a = assemble_text(source, {"-ph"});
  EXPECT_EQ(console_messages(a.run.out), std::vector<std::string>{});
  // DIVS R1 is 0x0180 plus register 1. AM takes two words, the second holding register 2 shifted
  // left six bits (0x80) plus register 1, so CKON lands at 0006.
  EXPECT_EQ(object_words(a.object),
            (std::vector<std::string>{"0000:0181", "0002:002A", "0004:4081", "0006:03A0"}));
}

}  // namespace
