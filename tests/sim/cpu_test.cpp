// The TMS9900 against its data sheet, one instruction family at a time: registers, memory and
// status before and after, and the clock cycles (register-operand base figures plus the
// addressing-mode additions; no wait states on the bare machine).
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "sim/machine.h"
#include "sim/sim_support.h"

using namespace sim;

namespace {

constexpr uint16_t WP = 0x8300;
constexpr uint16_t CODE = 0x1000;

using Words = std::vector<std::pair<uint16_t, uint16_t>>;  // address or register, value

struct Case {
  const char* code;  // instructions at >1000 (yol syntax, one a line, "|" between lines)
  Words registers;
  Words memory;
  uint16_t st;
  Words registers_after;
  Words memory_after;
  uint16_t st_after;
  uint64_t cycles;
  int instructions = 1;
  uint16_t pc_after = 0;  // checked when not 0
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.code; }

std::string source_of(const char* code) {
  std::string source = "       AORG >1000\n       ";
  for (const char* p = code; *p; p++) source += *p == '|' ? std::string("\n       ") : std::string(1, *p);
  return source + "\n       END\n";
}

/// Bits the CRU instructions read (inputs) and what they wrote (outputs).
class TestCru : public CruDevice {
 public:
  std::array<bool, CRU_BITS> in{};
  std::array<int, CRU_BITS> out{};  // -1: never written
  TestCru() { out.fill(-1); }
  bool read_bit(uint16_t bit) override { return in[bit]; }
  void write_bit(uint16_t bit, bool value) override { out[bit] = value; }
};

void run_case(const Case& c) {
  Machine m(MachineKind::BARE);
  TestCru cru;
  m.cru().attach(0, CRU_BITS, &cru);
  ASSERT_EQ(load_source(m, source_of(c.code)), "");
  for (auto [address, value] : c.memory) m.poke_word(address, value);
  m.cpu().set_wp(WP);
  m.cpu().set_pc(CODE);
  m.cpu().set_st(c.st);
  for (auto [n, value] : c.registers) m.set_register(n, value);
  RunLimits limits;
  limits.max_instructions = c.instructions;
  Stop stop = m.run(limits);
  EXPECT_EQ(stop.reason, StopReason::MAX_INSTRUCTIONS) << stop_name(stop.reason);
  for (auto [n, value] : c.registers_after) {
    EXPECT_EQ(m.register_value(n), value) << "R" << n << " " << std::hex << m.register_value(n);
  }
  for (auto [address, value] : c.memory_after) {
    EXPECT_EQ(m.peek_word(address), value) << std::hex << ">" << address << " " << m.peek_word(address);
  }
  EXPECT_EQ(m.cpu().st(), c.st_after) << std::hex << m.cpu().st();
  EXPECT_EQ(m.cpu().cycles(), c.cycles);
  if (c.pc_after != 0) {
    EXPECT_EQ(m.cpu().pc(), c.pc_after);
  }
}

class Instructions : public ::testing::TestWithParam<Case> {};
TEST_P(Instructions, FollowTheDataSheet) { run_case(GetParam()); }

// Status bits: L> >8000, A> >4000, EQ >2000, C >1000, OV >0800, OP >0400, X >0200.
const Case TWO_OPERAND[] = {
    {"A R1,R2", {{1, 1}, {2, 0x7FFF}}, {}, 0, {{2, 0x8000}}, {}, 0x8800, 14},
    {"A R1,R2", {{1, 0xFFFF}, {2, 1}}, {}, 0, {{2, 0}}, {}, 0x3000, 14},
    {"A @>2000(R5),R6", {{5, 2}, {6, 3}}, {{0x2002, 5}}, 0, {{6, 8}}, {}, 0xC000, 22},
    {"S R1,R2", {{1, 1}, {2, 1}}, {}, 0, {{2, 0}}, {}, 0x3000, 14},
    {"S R1,R2", {{1, 2}, {2, 1}}, {}, 0, {{2, 0xFFFF}}, {}, 0x8000, 14},
    {"S R1,R2", {{1, 1}, {2, 0x8000}}, {}, 0, {{2, 0x7FFF}}, {}, 0xD800, 14},
    // C and CB compare the source with the destination and change only L> A> EQ (and OP).
    {"C R1,R2", {{1, 0x8000}, {2, 1}}, {}, 0, {{2, 1}}, {}, 0x8000, 14},
    {"C R1,R2", {{1, 5}, {2, 5}}, {}, 0x1800, {}, {}, 0x3800, 14},
    {"C R1,R2", {{1, 1}, {2, 0x8000}}, {}, 0, {}, {}, 0x4000, 14},
    {"CB R1,R2", {{1, 0x8100}, {2, 0x0100}}, {}, 0, {}, {}, 0x8000, 14},
    {"CB R1,R2", {{1, 0x8000}, {2, 0x0100}}, {}, 0, {}, {}, 0x8400, 14},
    {"CB @>2001,R2", {{2, 0x0100}}, {{0x2000, 0xFF01}}, 0, {}, {}, 0x2400, 22},
    {"MOV R1,R2", {{1, 0}, {2, 7}}, {}, 0x1000, {{2, 0}}, {}, 0x3000, 14},
    {"MOV @>2000,@>2002", {}, {{0x2000, 0x1234}}, 0, {}, {{0x2002, 0x1234}}, 0xC000, 30},
    {"MOV *R3+,*R4+", {{3, 0x2000}, {4, 0x2004}}, {{0x2000, 0xFFFF}}, 0,
     {{3, 0x2002}, {4, 0x2006}}, {{0x2004, 0xFFFF}}, 0x8000, 30},
    // A byte is stored into the word it was read from, the other byte kept.
    {"MOVB R1,@>2001", {{1, 0x8055}}, {{0x2000, 0x1234}}, 0, {}, {{0x2000, 0x1280}}, 0x8400, 22},
    {"MOVB *R3+,*R4+", {{3, 0x2001}, {4, 0x2002}}, {{0x2000, 0x12AB}, {0x2002, 0x3456}}, 0,
     {{3, 0x2002}, {4, 0x2003}}, {{0x2002, 0xAB56}}, 0x8400, 26},
    {"MOVB R1,R2", {{1, 0x0055}, {2, 0x1234}}, {}, 0, {{2, 0x0034}}, {}, 0x2000, 14},
    {"AB R1,R2", {{1, 0x0100}, {2, 0xFF12}}, {}, 0, {{2, 0x0012}}, {}, 0x3000, 14},
    {"AB R1,R2", {{1, 0x0100}, {2, 0x7F00}}, {}, 0, {{2, 0x8000}}, {}, 0x8C00, 14},
    {"SB R1,R2", {{1, 0x0100}, {2, 0x0034}}, {}, 0, {{2, 0xFF34}}, {}, 0x8000, 14},
    {"SB R1,R2", {{1, 0x0100}, {2, 0x8000}}, {}, 0, {{2, 0x7F00}}, {}, 0xDC00, 14},
    {"SOC R1,R2", {{1, 0x0F0F}, {2, 0xF000}}, {}, 0, {{2, 0xFF0F}}, {}, 0x8000, 14},
    {"SZC R1,R2", {{1, 0x0F0F}, {2, 0xFFFF}}, {}, 0, {{2, 0xF0F0}}, {}, 0x8000, 14},
    {"SZCB R1,R2", {{1, 0x0100}, {2, 0x0155}}, {}, 0, {{2, 0x0055}}, {}, 0x2000, 14},
    {"SOCB @>2001,R2", {{2, 0x7000}}, {{0x2000, 0x0007}}, 0, {{2, 0x7700}}, {}, 0xC000, 22},
};
INSTANTIATE_TEST_SUITE_P(TwoOperand, Instructions, ::testing::ValuesIn(TWO_OPERAND));

const Case REGISTER_OPERAND[] = {
    {"COC R1,R2", {{1, 3}, {2, 7}}, {}, 0, {}, {}, 0x2000, 14},
    {"COC R1,R2", {{1, 8}, {2, 7}}, {}, 0xA000, {}, {}, 0x8000, 14},
    {"CZC R1,R2", {{1, 8}, {2, 7}}, {}, 0, {}, {}, 0x2000, 14},
    {"CZC @>2000,R2", {{2, 7}}, {{0x2000, 1}}, 0x2000, {}, {}, 0, 22},
    {"XOR R1,R2", {{1, 0xFFFF}, {2, 0xFFFF}}, {}, 0, {{2, 0}}, {}, 0x2000, 14},
    {"XOR *R1,R2", {{1, 0x2000}, {2, 0x00FF}}, {{0x2000, 0x0F0F}}, 0, {{2, 0x0FF0}}, {}, 0xC000, 18},
    // MPY: the unsigned 32-bit product in D and D + 1; no status.
    {"MPY R1,R2", {{1, 0xFFFF}, {2, 0xFFFF}}, {}, 0xF000, {{2, 0xFFFE}, {3, 1}}, {}, 0xF000, 52},
    {"MPY @>2000,R15", {{15, 0x0100}}, {{0x2000, 0x0100}, {0x8320, 0x5555}}, 0, {{15, 1}},
     {{0x8320, 0}}, 0, 60},
    // DIV: quotient and remainder, OV cleared; overflow when the divisor is not above D: the
    // registers unchanged, 16 cycles.
    {"DIV R1,R2", {{1, 3}, {2, 0}, {3, 10}}, {}, 0x0800, {{2, 3}, {3, 1}}, {}, 0, 124},
    {"DIV R1,R2", {{1, 0x8000}, {2, 0x7FFF}, {3, 0xFFFF}}, {}, 0, {{2, 0xFFFF}, {3, 0x7FFF}}, {}, 0, 124},
    {"DIV R1,R2", {{1, 2}, {2, 2}, {3, 0x1234}}, {}, 0xC000, {{2, 2}, {3, 0x1234}}, {}, 0xC800, 16},
    {"DIV R1,R2", {{1, 0}, {2, 0}, {3, 5}}, {}, 0, {{2, 0}, {3, 5}}, {}, 0x0800, 16},
};
INSTANTIATE_TEST_SUITE_P(RegisterOperand, Instructions, ::testing::ValuesIn(REGISTER_OPERAND));

const Case IMMEDIATE[] = {
    {"LI R1,>8000", {}, {}, 0x1800, {{1, 0x8000}}, {}, 0x9800, 12},
    {"DATA >0210,>1234", {}, {}, 0, {{0, 0x1234}}, {}, 0xC000, 12},  // bit 4 unused: LI R0
    {"AI R1,1", {{1, 0xFFFF}}, {}, 0, {{1, 0}}, {}, 0x3000, 14},
    {"AI R1,>7FFF", {{1, 1}}, {}, 0, {{1, 0x8000}}, {}, 0x8800, 14},
    {"ANDI R1,>00FF", {{1, 0x1234}}, {}, 0x1000, {{1, 0x0034}}, {}, 0xD000, 14},
    {"ORI R1,>8000", {{1, 1}}, {}, 0, {{1, 0x8001}}, {}, 0x8000, 14},
    {"CI R1,5", {{1, 3}}, {}, 0xE000, {{1, 3}}, {}, 0, 14},
    {"CI R1,5", {{1, 0xFFFF}}, {}, 0, {}, {}, 0x8000, 14},
    {"CI R1,5", {{1, 5}}, {}, 0, {}, {}, 0x2000, 14},
    {"STWP R5", {}, {}, 0, {{5, WP}}, {}, 0, 8},
    {"STST R5", {}, {}, 0xC00F, {{5, 0xC00F}}, {}, 0xC00F, 8},
    {"LIMI 3", {}, {}, 0xF000, {}, {}, 0xF003, 16},
    {"LIMI >FFF5", {}, {}, 0x000F, {}, {}, 0x0005, 16},
};
INSTANTIATE_TEST_SUITE_P(Immediate, Instructions, ::testing::ValuesIn(IMMEDIATE));

const Case SINGLE_OPERAND[] = {
    {"CLR R1", {{1, 0x1234}}, {}, 0x2000, {{1, 0}}, {}, 0x2000, 10},
    {"SETO @>2000", {}, {}, 0, {}, {{0x2000, 0xFFFF}}, 0, 18},
    {"INV R1", {{1, 0x00FF}}, {}, 0, {{1, 0xFF00}}, {}, 0x8000, 10},
    {"NEG R1", {{1, 1}}, {}, 0, {{1, 0xFFFF}}, {}, 0x8000, 12},
    {"NEG R1", {{1, 0}}, {}, 0, {{1, 0}}, {}, 0x3000, 12},
    {"NEG R1", {{1, 0x8000}}, {}, 0, {{1, 0x8000}}, {}, 0x8800, 12},
    // ABS: L> A> EQ from the operand before; written only when negative (14 cycles, else 12).
    {"ABS R1", {{1, 0xFFFE}}, {}, 0x1000, {{1, 2}}, {}, 0x8000, 14},
    {"ABS R1", {{1, 5}}, {}, 0, {{1, 5}}, {}, 0xC000, 12},
    {"ABS R1", {{1, 0}}, {}, 0, {{1, 0}}, {}, 0x2000, 12},
    {"ABS R1", {{1, 0x8000}}, {}, 0, {{1, 0x8000}}, {}, 0x8800, 14},
    {"INC R1", {{1, 0x7FFF}}, {}, 0, {{1, 0x8000}}, {}, 0x8800, 10},
    {"INC R1", {{1, 0xFFFF}}, {}, 0, {{1, 0}}, {}, 0x3000, 10},
    {"INCT R1", {{1, 0xFFFE}}, {}, 0, {{1, 0}}, {}, 0x3000, 10},
    {"INCT R1", {{1, 0x7FFF}}, {}, 0, {{1, 0x8001}}, {}, 0x8800, 10},
    {"DEC R1", {{1, 0}}, {}, 0, {{1, 0xFFFF}}, {}, 0x8000, 10},
    {"DEC R1", {{1, 1}}, {}, 0, {{1, 0}}, {}, 0x3000, 10},
    {"DEC R1", {{1, 0x8000}}, {}, 0, {{1, 0x7FFF}}, {}, 0xD800, 10},
    {"DECT R1", {{1, 0x8001}}, {}, 0, {{1, 0x7FFF}}, {}, 0xD800, 10},
    {"DECT R1", {{1, 1}}, {}, 0, {{1, 0xFFFF}}, {}, 0x8000, 10},
    {"SWPB R1", {{1, 0x1234}}, {}, 0x4000, {{1, 0x3412}}, {}, 0x4000, 10},
    {"SWPB *R1", {{1, 0x2000}}, {{0x2000, 0x00FF}}, 0, {}, {{0x2000, 0xFF00}}, 0, 14},
    {"INC *R1+", {{1, 0x2000}}, {{0x2000, 4}}, 0, {{1, 0x2002}}, {{0x2000, 5}}, 0xC000, 18},
};
INSTANTIATE_TEST_SUITE_P(SingleOperand, Instructions, ::testing::ValuesIn(SINGLE_OPERAND));

const Case SHIFTS[] = {
    // The carry is the last bit shifted out; SLA sets OV when the sign changes on the way.
    {"SRA R1,1", {{1, 0x8001}}, {}, 0, {{1, 0xC000}}, {}, 0x9000, 14},
    {"SRA R1,15", {{1, 0x4000}}, {}, 0, {{1, 0}}, {}, 0x3000, 42},
    {"SRL R1,4", {{1, 0x1234}}, {}, 0, {{1, 0x0123}}, {}, 0xC000, 20},
    {"SRL R1,1", {{1, 0x8001}}, {}, 0, {{1, 0x4000}}, {}, 0xD000, 14},
    {"SLA R1,1", {{1, 0x4000}}, {}, 0, {{1, 0x8000}}, {}, 0x8800, 14},
    {"SLA R1,2", {{1, 0xC000}}, {}, 0, {{1, 0}}, {}, 0x3800, 16},
    {"SLA R1,1", {{1, 0xC000}}, {}, 0x0800, {{1, 0x8000}}, {}, 0x9000, 14},
    {"SRC R1,4", {{1, 0x1234}}, {}, 0, {{1, 0x4123}}, {}, 0xC000, 20},
    {"SRC R1,1", {{1, 1}}, {}, 0, {{1, 0x8000}}, {}, 0x9000, 14},
    // Count 0: R0's low four bits, 0 meaning 16 (20 + 2N cycles and R0's read).
    {"SRA R1,0", {{0, 0}, {1, 0x8000}}, {}, 0, {{1, 0xFFFF}}, {}, 0x9000, 52},
    {"SRA R1,0", {{0, 0xFFF4}, {1, 0x8000}}, {}, 0, {{1, 0xF800}}, {}, 0x8000, 28},
    {"SRL R1,0", {{0, 0x0010}, {1, 0x8000}}, {}, 0, {{1, 0}}, {}, 0x3000, 52},
    {"SLA R1,0", {{0, 0}, {1, 0x0001}}, {}, 0, {{1, 0}}, {}, 0x3800, 52},
    {"SRC R1,0", {{0, 0}, {1, 0x8421}}, {}, 0, {{1, 0x8421}}, {}, 0x9000, 52},
};
INSTANTIATE_TEST_SUITE_P(Shifts, Instructions, ::testing::ValuesIn(SHIFTS));

const Case BRANCHES[] = {
    {"B @>1234", {}, {}, 0, {}, {}, 0, 16, 1, 0x1234},
    {"B *R11", {{11, 0x1100}}, {}, 0, {}, {}, 0, 12, 1, 0x1100},
    {"BL @>1200", {}, {}, 0, {{11, 0x1004}}, {}, 0, 20, 1, 0x1200},
    {"BLWP @>2000", {}, {{0x2000, 0x8340}, {0x2002, 0x1300}}, 0xC002, {},
     {{0x835A, WP}, {0x835C, 0x1004}, {0x835E, 0xC002}}, 0xC002, 34, 1, 0x1300},
    {"RTWP", {{13, 0x8340}, {14, 0x1300}, {15, 0x1234}}, {}, 0, {}, {}, 0x1234, 14, 1, 0x1300},
    {"DATA >0381", {{13, 0x8340}, {14, 0x1300}, {15, 0x0005}}, {}, 0, {}, {}, 0x0005, 14},
    // XOP n: the vector at >0040 + 4n, the source's address in the new R11, X set.
    {"XOP @>2000,1", {}, {{0x0044, 0x8340}, {0x0046, 0x1300}}, 0x1003, {},
     {{0x8356, 0x2000}, {0x835A, WP}, {0x835C, 0x1004}, {0x835E, 0x1003}}, 0x1203, 44},
    {"XOP *R1+,2", {{1, 0x2000}}, {{0x0048, 0x8340}, {0x004A, 0x1300}}, 0, {},
     {{0x8302, 0x2002}, {0x8356, 0x2000}}, 0x0200, 44},
};
INSTANTIATE_TEST_SUITE_P(Branches, Instructions, ::testing::ValuesIn(BRANCHES));

// X runs the word at its operand: the executed instruction's cost less 4 cycles, its further
// words taken from after the X.
const Case EXECUTE[] = {
    {"X R1", {{1, 0x0582}, {2, 7}}, {}, 0, {{2, 8}}, {}, 0xC000, 14},
    {"X @>2000|DATA >5555", {}, {{0x2000, 0x0203}}, 0, {{3, 0x5555}}, {}, 0xC000, 24},
    {"X R1", {{1, 0x1001}}, {}, 0, {}, {}, 0, 14, 1, 0x1004},  // JMP +1 word from after the X
    {"X R1", {{1, 0x0482}, {2, 0x0583}, {3, 1}}, {}, 0, {{3, 2}}, {}, 0xC000, 18},
    {"X R1", {{1, 0x0A12}, {2, 0x4000}}, {}, 0, {{2, 0x8000}}, {}, 0x8800, 18},  // SLA R2,1
};
INSTANTIATE_TEST_SUITE_P(Execute, Instructions, ::testing::ValuesIn(EXECUTE));

const Case CONTROL[] = {
    {"RSET", {}, {}, 0xC00F, {}, {}, 0xC000, 12},
    {"CKON|CKOF|LREX", {}, {}, 0x8001, {}, {}, 0x8001, 36, 3},
    {"LWPI >8320|LI R0,1", {}, {}, 0, {}, {{0x8320, 1}}, 0xC000, 22, 2},
};
INSTANTIATE_TEST_SUITE_P(Control, Instructions, ::testing::ValuesIn(CONTROL));

// Jumps: 10 cycles taken, 8 not; the displacement counts words from the next instruction.
struct JumpCase {
  const char* jump;
  uint16_t taken_with[3];
  uint16_t not_taken_with[3];
};
const JumpCase JUMPS[] = {
    {"JMP", {0, 0xFFFF, 0x2000}, {}},
    {"JLT", {0, 0x8000, 0x1000}, {0x4000, 0x2000, 0xE000}},  // A> and EQ clear
    {"JLE", {0, 0x2000, 0xA000}, {0x8000, 0xC000, 0x9000}},  // L> clear or EQ
    {"JEQ", {0x2000, 0xF000, 0x2400}, {0, 0xDFFF, 0x1000}},
    {"JHE", {0x8000, 0x2000, 0xA000}, {0, 0x4000, 0x1000}},  // L> or EQ
    {"JGT", {0x4000, 0xC000, 0x7000}, {0, 0x8000, 0x2000}},
    {"JNE", {0, 0x8000, 0xDFFF}, {0x2000, 0xE000, 0x3000}},
    {"JNC", {0, 0x8000, 0xEFFF}, {0x1000, 0x3000, 0xFFFF}},
    {"JOC", {0x1000, 0x1800, 0xFFFF}, {0, 0xEFFF, 0x0800}},
    {"JNO", {0, 0x1000, 0xF7FF}, {0x0800, 0x1800, 0xFFFF}},
    {"JL", {0, 0x4000, 0x1000}, {0x8000, 0x2000, 0xA000}},   // L> and EQ clear
    {"JH", {0x8000, 0xC000, 0x9000}, {0, 0x2000, 0xA000}},   // L> and not EQ
    {"JOP", {0x0400, 0x0C00, 0xFFFF}, {0, 0xFBFF, 0x8000}},
};

TEST(Jumps, TakenExactlyWhenTheirConditionHolds) {
  for (const JumpCase& j : JUMPS) {
    for (int taken = 0; taken < 2; taken++) {
      for (uint16_t st : taken ? j.taken_with : j.not_taken_with) {
        if (!taken && std::string(j.jump) == "JMP") continue;
        Machine m(MachineKind::BARE);
        std::string code = std::string("       AORG >1000\n       ") + j.jump + " $+6\n       END\n";
        ASSERT_EQ(load_source(m, code), "");
        m.cpu().set_wp(WP);
        m.cpu().set_pc(CODE);
        m.cpu().set_st(st);
        RunLimits limits;
        limits.max_instructions = 1;
        m.run(limits);
        SCOPED_TRACE(std::string(j.jump) + " ST=" + std::to_string(st));
        EXPECT_EQ(m.cpu().pc(), taken ? 0x1006 : 0x1002);
        EXPECT_EQ(m.cpu().cycles(), taken ? 10u : 8u);
        EXPECT_EQ(m.cpu().st(), st);
      }
    }
  }
}

TEST(Jumps, BackwardsAndToItself) {
  Machine m(MachineKind::BARE);
  ASSERT_EQ(load_source(m, "       AORG >1000\n       NOP\nL      JMP L\n       END\n"), "");
  m.cpu().set_wp(WP);
  m.cpu().set_pc(CODE);
  RunLimits limits;
  limits.max_instructions = 5;
  m.run(limits);
  EXPECT_EQ(m.cpu().pc(), 0x1002);
  EXPECT_EQ(m.cpu().cycles(), 50u);
}

// CRU: R12 holds twice the base bit; LDCR and STCR move bits least significant first, a byte
// (the operand's byte) for counts of 1 to 8, 0 meaning 16.
TEST(Cru, SingleBits) {
  Machine m(MachineKind::BARE);
  TestCru cru;
  m.cru().attach(0, CRU_BITS, &cru);
  ASSERT_EQ(load_source(m, "       AORG >1000\n       SBO 1\n       SBZ -1\n       TB 2\n"
                           "       TB 3\n       END\n"), "");
  cru.in[0x82] = true;
  m.cpu().set_wp(WP);
  m.cpu().set_pc(CODE);
  m.set_register(12, 0x0100);
  RunLimits limits;
  limits.max_instructions = 3;
  m.run(limits);
  EXPECT_EQ(cru.out[0x81], 1);
  EXPECT_EQ(cru.out[0x7F], 0);
  EXPECT_EQ(m.cpu().st() & 0x2000, 0x2000);
  EXPECT_EQ(m.cpu().cycles(), 36u);
  limits.max_instructions = 4;
  m.run(limits);
  EXPECT_EQ(m.cpu().st() & 0x2000, 0);
}

struct CruCase {
  const char* code;
  uint16_t r1;
  int count;           // bits written from the base (LDCR)
  uint32_t bits_in;    // inputs from the base (STCR)
  uint16_t r1_after;
  uint16_t st_after;
  uint64_t cycles;
};

const CruCase CRU_MULTIPLE[] = {
    {"LDCR R1,8", 0xA5FF, 8, 0, 0xA5FF, 0x8000, 36},
    {"LDCR R1,0", 0x8001, 16, 0, 0x8001, 0x8000, 52},
    {"LDCR R1,9", 0x01FF, 9, 0, 0x01FF, 0xC000, 38},
    {"LDCR R1,1", 0x0100, 1, 0, 0x0100, 0xC400, 22},
    {"STCR R1,8", 0x0055, 0, 0x1A5, 0xA555, 0x8000, 44},
    {"STCR R1,0", 0x0000, 0, 0x8001, 0x8001, 0x8000, 60},
    {"STCR R1,4", 0xFFFF, 0, 0xF7, 0x07FF, 0xC400, 42},
    {"STCR R1,12", 0xFFFF, 0, 0xFFFFF, 0x0FFF, 0xC000, 58},
};

TEST(Cru, MultipleBits) {
  for (const CruCase& c : CRU_MULTIPLE) {
    SCOPED_TRACE(c.code);
    Machine m(MachineKind::BARE);
    TestCru cru;
    m.cru().attach(0, CRU_BITS, &cru);
    ASSERT_EQ(load_source(m, source_of(c.code)), "");
    for (int i = 0; i < 20; i++) cru.in[0x40 + i] = (c.bits_in >> i) & 1;
    m.cpu().set_wp(WP);
    m.cpu().set_pc(CODE);
    m.set_register(12, 0x0080);
    m.set_register(1, c.r1);
    RunLimits limits;
    limits.max_instructions = 1;
    m.run(limits);
    uint16_t value = c.r1 >> (c.count <= 8 ? 8 : 0);
    for (int i = 0; i < c.count; i++) EXPECT_EQ(cru.out[0x40 + i], (value >> i) & 1) << i;
    EXPECT_EQ(cru.out[0x40 + c.count], -1);
    EXPECT_EQ(m.register_value(1), c.r1_after);
    EXPECT_EQ(m.cpu().st(), c.st_after);
    EXPECT_EQ(m.cpu().cycles(), c.cycles);
  }
}

TEST(Cru, BitAddressesWrapAtTwelveBits) {
  Machine m(MachineKind::BARE);
  TestCru cru;
  m.cru().attach(0, CRU_BITS, &cru);
  ASSERT_EQ(load_source(m, source_of("LDCR R1,2|SBO 1")), "");
  m.cpu().set_wp(WP);
  m.cpu().set_pc(CODE);
  m.set_register(12, 0x1FFE);
  m.set_register(1, 0x0300);
  RunLimits limits;
  limits.max_instructions = 2;
  m.run(limits);
  EXPECT_EQ(cru.out[0xFFF], 1);
  EXPECT_EQ(cru.out[0x000], 1);
}

// Wait states: on the TI-99/4A every access outside >0000->1FFF and >8000->83FF costs 4 cycles
// more, counted at the address of each access the data sheet counts.
struct WaitCase {
  const char* code;
  uint16_t code_at;
  uint16_t wp;
  uint64_t cycles;
};
const WaitCase WAITS[] = {
    {"MOV R1,R2", 0xA000, 0x8300, 18},            // the fetch
    {"MOV @>A100,@>A102", 0xA000, 0x8300, 54},    // 6 accesses, all outside
    {"A R1,R2", 0x8300, 0xF000, 26},              // 3 register accesses
    {"B @>4000", 0xA000, 0x8300, 28},             // fetch, address word, the read at the target
    {"BLWP @>A100", 0x8320, 0xA200, 26 + 8 + 8 + 12},  // fetch at >8320 free; vector, new registers
    {"MOVB *R1+,R2", 0xA000, 0xB000, 14 + 6 + 4 * 6},  // fetch, R1 read and write, operand, R2 twice
    {"LI R0,1", 0x2000, 0x8300, 12 + 8},
};

TEST(WaitStates, Ti99AddsFourPerAccessOutsideTheFastMemory) {
  for (const WaitCase& c : WAITS) {
    SCOPED_TRACE(c.code);
    Machine m(MachineKind::TI99);
    std::string source = "       AORG >" + [&] {
      char t[8];
      std::snprintf(t, sizeof t, "%04X", c.code_at);
      return std::string(t);
    }() + "\n       " + c.code + "\n       END\n";
    ASSERT_EQ(load_source(m, source), "");
    m.cpu().set_wp(c.wp);
    m.cpu().set_pc(c.code_at);
    m.set_register(1, 0xA100);
    m.poke_word(0xA100, 0xB000);
    RunLimits limits;
    limits.max_instructions = 1;
    m.run(limits);
    EXPECT_EQ(m.cpu().cycles(), c.cycles);
  }
}

}  // namespace

namespace {

// Every instruction form (both operands' modes, every count; registers R0 and R1) takes the
// cycles of the instruction-set table, and makes as many memory accesses as the table counts:
// with one wait state on every access the extra cycles are the accesses.
TEST(Costs, EveryFormAgreesWithTheTable) {
  Machine plain(MachineKind::BARE);
  Machine waiting(MachineKind::BARE);
  waiting.memory().set_wait(0, 0x10000, 1);
  int checked = 0;
  for (uint32_t w = 0; w < 0x10000; w++) {
    uint16_t word = static_cast<uint16_t>(w);
    isa::Op op = isa::decode(word);
    if (op == isa::Op::ILLEGAL || op == isa::Op::X || (word & 0x000E) != 0) continue;
    uint64_t taken[2];
    for (int k = 0; k < 2; k++) {
      Machine& m = k ? waiting : plain;
      m.poke_word(CODE, word);
      for (uint16_t a = 0x2000; a < 0x2040; a += 2) m.poke_word(a, 0x2000);
      m.poke_word(CODE + 2, 0x2000);
      m.poke_word(CODE + 4, 0x2000);
      m.cpu().set_wp(WP);
      m.cpu().set_pc(CODE);
      m.cpu().set_st(0);
      for (unsigned n = 0; n < 16; n++) m.set_register(n, n == 0 ? 0x0005 : 0x2000);
      m.cpu().set_idle(false);
      uint64_t before = m.cpu().cycles();
      RunLimits limits;
      limits.max_instructions = m.cpu().instructions() + 1;
      m.run(limits);
      taken[k] = m.cpu().cycles() - before;
    }
    isa::Cost cost = isa::instruction_cost(word);
    uint64_t accesses = taken[1] - taken[0];
    ASSERT_GE(taken[0], static_cast<uint64_t>(cost.cycles.min)) << std::hex << word;
    ASSERT_LE(taken[0], static_cast<uint64_t>(cost.cycles.max)) << std::hex << word;
    ASSERT_GE(accesses, static_cast<uint64_t>(cost.accesses.min)) << std::hex << word;
    ASSERT_LE(accesses, static_cast<uint64_t>(cost.accesses.max)) << std::hex << word;
    checked++;
  }
  EXPECT_GT(checked, 7000);
}

}  // namespace
