// The instruction table against the TMS9900 data sheet: which words decode to what, and the
// clock cycles and memory accesses of instructions as written.
#include <gtest/gtest.h>

#include <string>

#include "encoding/opcode_table.h"
#include "isa/isa.h"

using namespace isa;

namespace {

// The bounds are inclusive and cover 512 + 32 + 128 + 1024 = 1696 of the 65536 words. The argument
// is wider than a word so that the callers' loops can count to >10000 and stop.
bool in_illegal_range(unsigned w) {
  return w <= 0x01FF || (w >= 0x0320 && w <= 0x033F) || (w >= 0x0780 && w <= 0x07FF) ||
         (w >= 0x0C00 && w <= 0x0FFF);
}

// The comparison runs both ways: a legal word decoded as illegal fails just as an illegal word
// given a row does. The counter is unsigned int because a uint16_t would wrap from >FFFF to 0 and
// never end the loop.
TEST(Decode, IllegalExactlyInTheFourRanges) {
  for (unsigned w = 0; w < 0x10000; w++) {
    ASSERT_EQ(decode(static_cast<uint16_t>(w)) == Op::ILLEGAL, in_illegal_range(w)) << std::hex << w;
  }
}

// Masking a word with its row's mask must leave exactly the row's opcode, so an opcode with a bit
// outside its own mask fails here too. ASSERT stops at the first bad word instead of reporting
// thousands.
TEST(Decode, EveryWordMatchesItsRowAndOnlyItsRow) {
  for (unsigned w = 0; w < 0x10000; w++) {
    Op op = decode(static_cast<uint16_t>(w));
    if (op == Op::ILLEGAL) continue;
    const Instruction& r = instruction(op);
    ASSERT_EQ(w & r.mask, r.opcode) << std::hex << w;
    ASSERT_EQ(r.processor, Processor::TMS9900);
  }
}

// Bits outside a row's mask must not change the result: >0210 is LI (>0200) with bit >0010 set,
// and >0381 is RTWP (>0380) with the lowest bit set.
TEST(Decode, UnusedBitsIgnored) {
  EXPECT_EQ(decode(0x0210), Op::LI);
  EXPECT_EQ(decode(0x0381), Op::RTWP);
  EXPECT_EQ(decode(0x02FF), Op::LWPI);
  EXPECT_EQ(decode(0x031F), Op::LIMI);
  EXPECT_EQ(decode(0x03FF), Op::LREX);
  EXPECT_EQ(decode(0x02AF), Op::STWP);
}

// decode_family answers for the processors after the TMS9900 and gives nullopt for a word that
// belongs to none of them, such as JMP's >1000. A word may have both readings: >0301 lies outside
// the illegal ranges, so decode takes it as a TMS9900 instruction, yet here it is CR.
TEST(Decode, LaterProcessorsNamed) {
  EXPECT_EQ(decode_family(0x0180), Op::DIVS);
  EXPECT_EQ(decode_family(0x0083), Op::LST);
  EXPECT_EQ(decode_family(0x0301), Op::CR);
  EXPECT_EQ(decode_family(0x0C0A), Op::TCMB);
  EXPECT_EQ(decode_family(0x1000), std::nullopt);
  EXPECT_EQ(decode_family(0x0000), std::nullopt);
  EXPECT_FALSE(executes_on_tms9900(Op::DIVS));
  EXPECT_TRUE(executes_on_tms9900(Op::XOR));
  EXPECT_EQ(instruction_cost(Op::BIND, {}), ILLEGAL_COST);
}

// Looking up each row by its own name must lead back to the same row, so two rows with different
// operations cannot share a mnemonic. The lookup ignores case.
TEST(Mnemonics, EveryRowAndAliasFound) {
  for (const Instruction& r : INSTRUCTIONS) {
    auto m = find_mnemonic(r.mnemonic);
    ASSERT_TRUE(m) << r.mnemonic;
    EXPECT_EQ(m->op, r.op);
  }
  EXPECT_EQ(find_mnemonic("movb")->op, Op::MOVB);
  // An alias that stands for one complete instruction carries its word: NOP is a JMP with
  // displacement 0, RT is B *R11.
  EXPECT_EQ(find_mnemonic("NOP")->word, 0x1000);
  EXPECT_EQ(find_mnemonic("rt")->word, 0x045B);
  EXPECT_EQ(find_mnemonic("U7")->op, Op::LREX);
  EXPECT_FALSE(find_mnemonic("MOVE"));
  EXPECT_FALSE(find_mnemonic(""));
}

TEST(Mnemonics, AgreeWithTheAssemblersTable) {
  // Every mnemonic yol assembles is named here with the same word, in the same instruction set.
  for (const OpcodeEntry& e : OPCODE_TABLE) {
    std::string name(e.mnemonic);
    // The assembler's names are padded with blanks, which find_mnemonic is not given.
    name.erase(name.find_last_not_of(' ') + 1);
    auto m = find_mnemonic(name);
    ASSERT_TRUE(m) << name;
    // Only a mnemonic with a fixed word has one of its own; for the others the opcode of the row
    // is compared.
    EXPECT_EQ(m->word.value_or(instruction(m->op).opcode), e.opcode) << name;
    EXPECT_EQ(executes_on_tms9900(m->op), e.instruction_set == ' ') << name;
  }
}

// One instruction word and its expected cost. A range with two different ends means that the cost
// depends on run-time values: JEQ takes 8 cycles when it falls through and 10 when it jumps.
struct WordCost {
  uint16_t word;
  const char* text;
  Range cycles;
  Range accesses;
};

// Base figures plus the addressing-mode additions (Rn 0/0, *Rn 4/1, *Rn+ 6/2 byte or 8/2 word,
// @addr 8/1, @addr(Rn) 8/2).
const WordCost WORD_COSTS[] = {
    {0xA081, "A R1,R2", {14, 14}, {4, 4}},
    {0xA8B1, "A *R1+,@>1234(R2)", {30, 30}, {8, 8}},
    {0xBCB1, "AB *R1+,*R2+", {26, 26}, {8, 8}},
    {0xC820, "MOV @A,@B", {30, 30}, {6, 6}},
    {0x8011, "C *R1,R0", {18, 18}, {4, 4}},
    {0x0740, "ABS R0", {12, 14}, {2, 3}},
    {0x0221, "AI R1,n", {14, 14}, {4, 4}},
    {0x0280, "CI R0,n", {14, 14}, {3, 3}},
    {0x0200, "LI R0,n", {12, 12}, {3, 3}},
    {0x0300, "LIMI n", {16, 16}, {2, 2}},
    {0x02E0, "LWPI n", {10, 10}, {2, 2}},
    {0x02C1, "STST R1", {8, 8}, {2, 2}},
    {0x045B, "B *R11", {12, 12}, {3, 3}},
    {0x06A0, "BL @X", {20, 20}, {4, 4}},
    {0x0420, "BLWP @V", {34, 34}, {7, 7}},
    {0x0380, "RTWP", {14, 14}, {4, 4}},
    {0x2C20, "XOP @X,0", {44, 44}, {9, 9}},
    {0x3801, "MPY R1,R0", {52, 52}, {5, 5}},
    {0x3C01, "DIV R1,R0", {16, 124}, {3, 6}},
    {0x2001, "COC R1,R0", {14, 14}, {3, 3}},
    {0x2801, "XOR R1,R0", {14, 14}, {4, 4}},
    {0x1000, "JMP", {10, 10}, {1, 1}},
    {0x1300, "JEQ", {8, 10}, {1, 1}},
    {0x1D00, "SBO 0", {12, 12}, {2, 2}},
    {0x1F00, "TB 0", {12, 12}, {2, 2}},
    {0x0831, "SRA R1,3", {18, 18}, {3, 3}},
    {0x0A01, "SLA R1,0", {22, 52}, {4, 4}},
    {0x0BF1, "SRC R1,15", {42, 42}, {3, 3}},
    {0x3031, "LDCR *R1+,0", {60, 60}, {5, 5}},
    {0x3231, "LDCR *R1+,8", {42, 42}, {5, 5}},
    {0x3041, "LDCR R1,1", {22, 22}, {3, 3}},
    {0x3401, "STCR R1,0", {60, 60}, {4, 4}},
    {0x35C1, "STCR R1,7", {42, 42}, {4, 4}},
    {0x3601, "STCR R1,8", {44, 44}, {4, 4}},
    {0x3641, "STCR R1,9", {58, 58}, {4, 4}},
    {0x0481, "X R1", {8, 8}, {2, 2}},
    {0x04C1, "CLR R1", {10, 10}, {3, 3}},
    {0x0501, "NEG R1", {12, 12}, {3, 3}},
    {0x06D1, "SWPB *R1", {14, 14}, {4, 4}},
    {0x0340, "IDLE", {12, 12}, {1, 1}},
    {0x0000, "illegal", {6, 6}, {1, 1}},
};

// Only the word is passed, and the text just labels a failure. For >A8B1 the base 14/4 of A grows
// by 8/2 for *R1+ and 8/2 for the indexed operand, giving 30 cycles and 8 accesses.
TEST(Costs, OfWords) {
  for (const WordCost& c : WORD_COSTS) {
    Cost got = instruction_cost(c.word);
    EXPECT_EQ(got.cycles, c.cycles) << c.text;
    EXPECT_EQ(got.accesses, c.accesses) << c.text;
  }
}

TEST(Costs, AsWrittenWithoutAWord) {
  // What the language server asks: a mnemonic and the modes written.
  EXPECT_EQ(instruction_cost(Op::MOVB, {Mode::AUTO_INCREMENT, Mode::INDEXED, {}}),
            (Cost{{28, 28}, {8, 8}}));
  // A written count of 0 takes the count from R0, 1 to 16 at run time: 20 + 2 * 1 = 22 up to 20 +
  // 2 * 16 = 52 cycles, with one more access to read R0.
  EXPECT_EQ(instruction_cost(Op::SRL, {{}, {}, 0}), (Cost{{22, 52}, {4, 4}}));
  // With no count known the range spans both forms, from a written count of 1 (12 + 2 = 14 cycles,
  // 3 accesses) to 16 taken from R0.
  EXPECT_EQ(instruction_cost(Op::SRL, {{}, {}, {}}), (Cost{{14, 52}, {3, 4}}));
  // The unknown count also decides the operand size: one bit is a byte transfer, 20 + 2 + 6 = 28,
  // and sixteen bits a word transfer, 20 + 32 + 8 = 60.
  EXPECT_EQ(instruction_cost(Op::LDCR, {Mode::AUTO_INCREMENT, {}, {}}), (Cost{{28, 60}, {5, 5}}));
  EXPECT_EQ(instruction_cost(Op::STCR, {Mode::REGISTER, {}, {}}), (Cost{{42, 60}, {4, 4}}));
  EXPECT_EQ(instruction_cost(Op::DIV, {Mode::SYMBOLIC, {}, {}}), (Cost{{24, 132}, {4, 7}}));
}

}  // namespace
