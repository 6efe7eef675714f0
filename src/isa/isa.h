#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The TMS9900 instruction set as data: how a word decodes, the fields of each format, and the
// data sheet's clock cycles and memory accesses. The processor family's later instructions are
// named too (the assembler knows them), marked as ones the TMS9900 does not execute. Nothing here
// depends on the assembler or the simulator; both, the disassembler and the language server use
// it.

namespace isa {

/// Every instruction the family defines that yol assembles, in alphabetical order of the TMS9900
/// ones, then the later processors' ones. ILLEGAL stands for a word the TMS9900 does not execute.
enum class Op : uint8_t {
  A, AB, ABS, AI, ANDI, B, BL, BLWP, C, CB, CI, CKOF, CKON, CLR, COC, CZC, DEC, DECT, DIV, IDLE,
  INC, INCT, INV, JEQ, JGT, JH, JHE, JL, JLE, JLT, JMP, JNC, JNE, JNO, JOC, JOP, LDCR, LI, LIMI,
  LREX, LWPI, MOV, MOVB, MPY, NEG, ORI, RSET, RTWP, S, SB, SBO, SBZ, SETO, SLA, SOC, SOCB, SRA,
  SRC, SRL, STCR, STST, STWP, SWPB, SZC, SZCB, TB, X, XOP, XOR,
  // TMS9995 and TMS99000 only.
  DIVS, LST, LWP, MPYS, AM, AR, BIND, BLSK, CER, CIR, CR, CRE, CRI, DR, LDD, LDS, LR, MM, MR, NEGR,
  SLAM, SM, SR, SRAM, STR, TCMB, TMB, TSMB,
  ILLEGAL,
};

/// Instructions the TMS9900 executes: Op values below this one.
constexpr int TMS9900_OP_COUNT = static_cast<int>(Op::XOR) + 1;
constexpr int OP_COUNT = static_cast<int>(Op::ILLEGAL) + 1;

/// How an instruction's word holds its operands (the data sheet's formats, by what they hold).
enum class Layout : uint8_t {
  TWO_GENERAL,         // I: Td D Ts S, source and destination general operands
  JUMP,                // II: signed word displacement from the next instruction
  CRU_BIT,             // II: signed CRU bit displacement from R12
  GENERAL_TO_REGISTER, // III, IX: general source (Ts S), workspace register D
  XOP,                 // IX: general source, XOP number in D
  CRU_MULTIPLE,        // IV: general source, bit count in D (0 means 16)
  SHIFT,               // V: register W (bits 0-3), count C (bits 4-7, 0: R0's low four bits)
  GENERAL,             // VI: one general operand (Ts S)
  NONE,                // VII: no operand
  REGISTER_IMMEDIATE,  // VIII: register in bits 0-3, then an immediate word
  IMMEDIATE,           // VIII: an immediate word only
  REGISTER,            // VIII: a register in bits 0-3 only
  FAMILY,              // a later processor's form (not decoded further here)
};

/// The processor that first has an instruction.
enum class Processor : uint8_t { TMS9900, TMS9995, TMS99000 };

/// How an instruction's cost varies beyond its addressing modes.
enum class CostRule : uint8_t {
  FIXED,       // the base figures plus the addressing modes
  JUMP,        // 8 cycles when the jump is not taken, 10 when it is (JMP always is)
  ABS,         // 12 cycles 2 accesses for a positive operand, 14 and 3 for a negative one
  DIV,         // 16 cycles 3 accesses on overflow, else 92 to 124 cycles and 6 accesses
  SHIFT,       // 12 + 2C cycles 3 accesses; count 0: 20 + 2N and 4, N from R0 (0 meaning 16)
  LDCR,        // 20 + 2C cycles, C from 1 to 16 (0 meaning 16)
  STCR,        // C 1-7: 42 cycles, 8: 44, 9-15: 58, 0 (16): 60
  EXECUTE,     // X: plus the executed instruction's cost less 4 cycles and 1 access
  NOT_EXECUTED,// the TMS9900 does not execute it: the illegal-word cost
};

struct Instruction {
  Op op;
  std::string_view mnemonic;  // yol's spelling, upper case
  uint16_t opcode;            // the word with every operand field zero
  uint16_t mask;              // the bits that select the instruction
  Layout layout;
  Processor processor;
  bool byte;                  // operands are bytes (AB, CB, MOVB, SB, SOCB, SZCB)
  uint8_t cycles;             // the data sheet's clock cycles, register operands (base case)
  uint8_t accesses;           // the data sheet's memory accesses, register operands
  CostRule rule;
};

namespace table_detail {

using L = Layout;
using P = Processor;
using R = CostRule;

constexpr Instruction row(Op op, std::string_view name, uint16_t opcode, uint16_t mask, Layout layout,
                          uint8_t cycles, uint8_t accesses, CostRule rule = R::FIXED, bool byte = false) {
  return {op, name, opcode, mask, layout, P::TMS9900, byte, cycles, accesses, rule};
}

constexpr Instruction family(Op op, std::string_view name, uint16_t opcode, uint16_t mask,
                             Processor processor) {
  return {op, name, opcode, mask, L::FAMILY, processor, false, 6, 1, R::NOT_EXECUTED};
}

}  // namespace table_detail

/// The table, in Op order (checked by static_assert in isa.cpp).
inline constexpr std::array<Instruction, OP_COUNT - 1> INSTRUCTIONS = [] {
  using namespace table_detail;
  return std::array<Instruction, OP_COUNT - 1>{{
    row(Op::A, "A", 0xA000, 0xF000, L::TWO_GENERAL, 14, 4),
    row(Op::AB, "AB", 0xB000, 0xF000, L::TWO_GENERAL, 14, 4, R::FIXED, true),
    row(Op::ABS, "ABS", 0x0740, 0xFFC0, L::GENERAL, 12, 2, R::ABS),
    row(Op::AI, "AI", 0x0220, 0xFFE0, L::REGISTER_IMMEDIATE, 14, 4),
    row(Op::ANDI, "ANDI", 0x0240, 0xFFE0, L::REGISTER_IMMEDIATE, 14, 4),
    row(Op::B, "B", 0x0440, 0xFFC0, L::GENERAL, 8, 2),
    row(Op::BL, "BL", 0x0680, 0xFFC0, L::GENERAL, 12, 3),
    row(Op::BLWP, "BLWP", 0x0400, 0xFFC0, L::GENERAL, 26, 6),
    row(Op::C, "C", 0x8000, 0xF000, L::TWO_GENERAL, 14, 3),
    row(Op::CB, "CB", 0x9000, 0xF000, L::TWO_GENERAL, 14, 3, R::FIXED, true),
    row(Op::CI, "CI", 0x0280, 0xFFE0, L::REGISTER_IMMEDIATE, 14, 3),
    row(Op::CKOF, "CKOF", 0x03C0, 0xFFE0, L::NONE, 12, 1),
    row(Op::CKON, "CKON", 0x03A0, 0xFFE0, L::NONE, 12, 1),
    row(Op::CLR, "CLR", 0x04C0, 0xFFC0, L::GENERAL, 10, 3),
    row(Op::COC, "COC", 0x2000, 0xFC00, L::GENERAL_TO_REGISTER, 14, 3),
    row(Op::CZC, "CZC", 0x2400, 0xFC00, L::GENERAL_TO_REGISTER, 14, 3),
    row(Op::DEC, "DEC", 0x0600, 0xFFC0, L::GENERAL, 10, 3),
    row(Op::DECT, "DECT", 0x0640, 0xFFC0, L::GENERAL, 10, 3),
    row(Op::DIV, "DIV", 0x3C00, 0xFC00, L::GENERAL_TO_REGISTER, 16, 3, R::DIV),
    row(Op::IDLE, "IDLE", 0x0340, 0xFFE0, L::NONE, 12, 1),
    row(Op::INC, "INC", 0x0580, 0xFFC0, L::GENERAL, 10, 3),
    row(Op::INCT, "INCT", 0x05C0, 0xFFC0, L::GENERAL, 10, 3),
    row(Op::INV, "INV", 0x0540, 0xFFC0, L::GENERAL, 10, 3),
    row(Op::JEQ, "JEQ", 0x1300, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JGT, "JGT", 0x1500, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JH, "JH", 0x1B00, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JHE, "JHE", 0x1400, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JL, "JL", 0x1A00, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JLE, "JLE", 0x1200, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JLT, "JLT", 0x1100, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JMP, "JMP", 0x1000, 0xFF00, L::JUMP, 10, 1),
    row(Op::JNC, "JNC", 0x1700, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JNE, "JNE", 0x1600, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JNO, "JNO", 0x1900, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JOC, "JOC", 0x1800, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::JOP, "JOP", 0x1C00, 0xFF00, L::JUMP, 8, 1, R::JUMP),
    row(Op::LDCR, "LDCR", 0x3000, 0xFC00, L::CRU_MULTIPLE, 20, 3, R::LDCR),
    row(Op::LI, "LI", 0x0200, 0xFFE0, L::REGISTER_IMMEDIATE, 12, 3),
    row(Op::LIMI, "LIMI", 0x0300, 0xFFE0, L::IMMEDIATE, 16, 2),
    row(Op::LREX, "LREX", 0x03E0, 0xFFE0, L::NONE, 12, 1),
    row(Op::LWPI, "LWPI", 0x02E0, 0xFFE0, L::IMMEDIATE, 10, 2),
    row(Op::MOV, "MOV", 0xC000, 0xF000, L::TWO_GENERAL, 14, 4),
    row(Op::MOVB, "MOVB", 0xD000, 0xF000, L::TWO_GENERAL, 14, 4, R::FIXED, true),
    row(Op::MPY, "MPY", 0x3800, 0xFC00, L::GENERAL_TO_REGISTER, 52, 5),
    row(Op::NEG, "NEG", 0x0500, 0xFFC0, L::GENERAL, 12, 3),
    row(Op::ORI, "ORI", 0x0260, 0xFFE0, L::REGISTER_IMMEDIATE, 14, 4),
    row(Op::RSET, "RSET", 0x0360, 0xFFE0, L::NONE, 12, 1),
    row(Op::RTWP, "RTWP", 0x0380, 0xFFE0, L::NONE, 14, 4),
    row(Op::S, "S", 0x6000, 0xF000, L::TWO_GENERAL, 14, 4),
    row(Op::SB, "SB", 0x7000, 0xF000, L::TWO_GENERAL, 14, 4, R::FIXED, true),
    row(Op::SBO, "SBO", 0x1D00, 0xFF00, L::CRU_BIT, 12, 2),
    row(Op::SBZ, "SBZ", 0x1E00, 0xFF00, L::CRU_BIT, 12, 2),
    row(Op::SETO, "SETO", 0x0700, 0xFFC0, L::GENERAL, 10, 3),
    row(Op::SLA, "SLA", 0x0A00, 0xFF00, L::SHIFT, 12, 3, R::SHIFT),
    row(Op::SOC, "SOC", 0xE000, 0xF000, L::TWO_GENERAL, 14, 4),
    row(Op::SOCB, "SOCB", 0xF000, 0xF000, L::TWO_GENERAL, 14, 4, R::FIXED, true),
    row(Op::SRA, "SRA", 0x0800, 0xFF00, L::SHIFT, 12, 3, R::SHIFT),
    row(Op::SRC, "SRC", 0x0B00, 0xFF00, L::SHIFT, 12, 3, R::SHIFT),
    row(Op::SRL, "SRL", 0x0900, 0xFF00, L::SHIFT, 12, 3, R::SHIFT),
    row(Op::STCR, "STCR", 0x3400, 0xFC00, L::CRU_MULTIPLE, 42, 4, R::STCR),
    row(Op::STST, "STST", 0x02C0, 0xFFE0, L::REGISTER, 8, 2),
    row(Op::STWP, "STWP", 0x02A0, 0xFFE0, L::REGISTER, 8, 2),
    row(Op::SWPB, "SWPB", 0x06C0, 0xFFC0, L::GENERAL, 10, 3),
    row(Op::SZC, "SZC", 0x4000, 0xF000, L::TWO_GENERAL, 14, 4),
    row(Op::SZCB, "SZCB", 0x5000, 0xF000, L::TWO_GENERAL, 14, 4, R::FIXED, true),
    row(Op::TB, "TB", 0x1F00, 0xFF00, L::CRU_BIT, 12, 2),
    row(Op::X, "X", 0x0480, 0xFFC0, L::GENERAL, 8, 2, R::EXECUTE),
    row(Op::XOP, "XOP", 0x2C00, 0xFC00, L::XOP, 36, 8),
    row(Op::XOR, "XOR", 0x2800, 0xFC00, L::GENERAL_TO_REGISTER, 14, 4),
    family(Op::DIVS, "DIVS", 0x0180, 0xFFC0, P::TMS9995),
    family(Op::LST, "LST", 0x0080, 0xFFF0, P::TMS9995),
    family(Op::LWP, "LWP", 0x0090, 0xFFF0, P::TMS9995),
    family(Op::MPYS, "MPYS", 0x01C0, 0xFFC0, P::TMS9995),
    family(Op::AM, "AM", 0x002A, 0xFFFF, P::TMS99000),
    family(Op::AR, "AR", 0x0C40, 0xFFC0, P::TMS99000),
    family(Op::BIND, "BIND", 0x0140, 0xFFC0, P::TMS99000),
    family(Op::BLSK, "BLSK", 0x00B0, 0xFFF0, P::TMS99000),
    family(Op::CER, "CER", 0x0C06, 0xFFFF, P::TMS99000),
    family(Op::CIR, "CIR", 0x0C80, 0xFFC0, P::TMS99000),
    family(Op::CR, "CR", 0x0301, 0xFFFF, P::TMS99000),
    family(Op::CRE, "CRE", 0x0C04, 0xFFFF, P::TMS99000),
    family(Op::CRI, "CRI", 0x0C00, 0xFFFF, P::TMS99000),
    family(Op::DR, "DR", 0x0D40, 0xFFC0, P::TMS99000),
    family(Op::LDD, "LDD", 0x07C0, 0xFFC0, P::TMS99000),
    family(Op::LDS, "LDS", 0x0780, 0xFFC0, P::TMS99000),
    family(Op::LR, "LR", 0x0D80, 0xFFC0, P::TMS99000),
    family(Op::MM, "MM", 0x0302, 0xFFFF, P::TMS99000),
    family(Op::MR, "MR", 0x0D00, 0xFFC0, P::TMS99000),
    family(Op::NEGR, "NEGR", 0x0C02, 0xFFFF, P::TMS99000),
    family(Op::SLAM, "SLAM", 0x001D, 0xFFFF, P::TMS99000),
    family(Op::SM, "SM", 0x0029, 0xFFFF, P::TMS99000),
    family(Op::SR, "SR", 0x0CC0, 0xFFC0, P::TMS99000),
    family(Op::SRAM, "SRAM", 0x001C, 0xFFFF, P::TMS99000),
    family(Op::STR, "STR", 0x0DC0, 0xFFC0, P::TMS99000),
    family(Op::TCMB, "TCMB", 0x0C0A, 0xFFFF, P::TMS99000),
    family(Op::TMB, "TMB", 0x0C09, 0xFFFF, P::TMS99000),
    family(Op::TSMB, "TSMB", 0x0C0B, 0xFFFF, P::TMS99000),
}};
}();

constexpr const Instruction& instruction(Op op) { return INSTRUCTIONS[static_cast<int>(op)]; }

/// The TMS9900's instruction for a word, ILLEGAL for the words it does not execute
/// (>0000->01FF, >0320->033F, >0780->07FF, >0C00->0FFF). Bits the data sheet leaves unused are
/// ignored: >0210 decodes as LI, >0381 as RTWP.
constexpr Op decode(uint16_t word);

/// A later processor's instruction whose first word is this one, when the TMS9900 would not
/// execute it or would read it as another instruction (>0301 is LIMI to the TMS9900, CR to the
/// TMS99000); nullopt when none is.
std::optional<Op> decode_family(uint16_t word);

/// The instruction a mnemonic names (any case), also yol's aliases (NOP, RT, RET, U5-U7), with
/// the word an alias stands for; nullopt for an unknown name.
struct MnemonicMatch {
  Op op;
  std::optional<uint16_t> word;  // set for an alias that fixes the operands (NOP, RT, RET)
};
std::optional<MnemonicMatch> find_mnemonic(std::string_view name);

/// The general-operand addressing modes. SYMBOLIC is @addr (T=2, register 0), INDEXED @addr(Rn).
enum class Mode : uint8_t { REGISTER, INDIRECT, AUTO_INCREMENT, SYMBOLIC, INDEXED };

/// The mode of a T field (0-3) and its register.
constexpr Mode mode_of(unsigned t, unsigned reg) {
  return t == 0 ? Mode::REGISTER
         : t == 1 ? Mode::INDIRECT
         : t == 3 ? Mode::AUTO_INCREMENT
         : reg == 0 ? Mode::SYMBOLIC
                    : Mode::INDEXED;
}

/// Words a mode adds after the instruction word (1 for @addr and @addr(Rn)).
constexpr int extra_words(Mode m) { return m == Mode::SYMBOLIC || m == Mode::INDEXED ? 1 : 0; }

struct Range {
  int min = 0;
  int max = 0;
  constexpr bool exact() const { return min == max; }
  constexpr Range operator+(Range o) const { return {min + o.min, max + o.max}; }
  constexpr bool operator==(const Range&) const = default;
};

struct Cost {
  Range cycles;
  Range accesses;
  constexpr bool operator==(const Cost&) const = default;
};

/// The data sheet's addition for a general operand in a mode (byte: a byte operand, for which
/// *Rn+ adds 6 cycles instead of 8).
constexpr Cost mode_cost(Mode m, bool byte) {
  switch (m) {
    case Mode::REGISTER: return {{0, 0}, {0, 0}};
    case Mode::INDIRECT: return {{4, 4}, {1, 1}};
    case Mode::AUTO_INCREMENT: return byte ? Cost{{6, 6}, {2, 2}} : Cost{{8, 8}, {2, 2}};
    case Mode::SYMBOLIC: return {{8, 8}, {1, 1}};
    case Mode::INDEXED: return {{8, 8}, {2, 2}};
  }
  return {};
}

/// STCR's cycles for a count of 1 to 16.
constexpr int stcr_cycles(int count) {
  return count <= 7 ? 42 : count == 8 ? 44 : count <= 15 ? 58 : 60;
}

/// What the cost of an instruction as written depends on.
struct CostQuery {
  std::optional<Mode> source;       // the general source operand (or the only general operand)
  std::optional<Mode> destination;  // the general destination of a two-operand instruction
  std::optional<int> count;         // a shift's or CRU instruction's count as written (0-15)
};

/// The cost of an instruction on the TMS9900, as ranges where it depends on data: cycles and
/// memory accesses, without wait states. For X it is X's own part (the executed instruction adds
/// its cost less 4 cycles and 1 access); an instruction the TMS9900 does not execute costs what
/// an illegal word does (6 cycles, 1 access).
Cost instruction_cost(Op op, const CostQuery& query);

/// The same for an instruction word, its modes and count taken from the word.
Cost instruction_cost(uint16_t word);

/// Whether the TMS9900 executes an instruction (false for the TMS9995 and TMS99000 ones).
constexpr bool executes_on_tms9900(Op op) { return static_cast<int>(op) < TMS9900_OP_COUNT; }

/// The cost of a word the TMS9900 does not execute.
constexpr Cost ILLEGAL_COST = {{6, 6}, {1, 1}};
/// The cost of an interrupt's context switch (and of LOAD).
constexpr Cost INTERRUPT_COST = {{22, 22}, {5, 5}};

// Fields of a word.
constexpr unsigned source_reg(uint16_t w) { return w & 0xF; }
constexpr unsigned source_t(uint16_t w) { return (w >> 4) & 3; }
constexpr unsigned dest_reg(uint16_t w) { return (w >> 6) & 0xF; }
constexpr unsigned dest_t(uint16_t w) { return (w >> 10) & 3; }
constexpr int displacement(uint16_t w) { return static_cast<int8_t>(w & 0xFF); }
constexpr unsigned shift_count(uint16_t w) { return (w >> 4) & 0xF; }

constexpr Op decode(uint16_t w) {
  switch (w >> 12) {
    case 0x0:
      break;
    case 0x1: {
      constexpr Op II[16] = {Op::JMP, Op::JLT, Op::JLE, Op::JEQ, Op::JHE, Op::JGT,
                             Op::JNE, Op::JNC, Op::JOC, Op::JNO, Op::JL,  Op::JH,
                             Op::JOP, Op::SBO, Op::SBZ, Op::TB};
      return II[(w >> 8) & 0xF];
    }
    case 0x2: {
      constexpr Op III[4] = {Op::COC, Op::CZC, Op::XOR, Op::XOP};
      return III[(w >> 10) & 3];
    }
    case 0x3: {
      constexpr Op IX[4] = {Op::LDCR, Op::STCR, Op::MPY, Op::DIV};
      return IX[(w >> 10) & 3];
    }
    default: {
      constexpr Op I[12] = {Op::SZC, Op::SZCB, Op::S,  Op::SB,  Op::C,   Op::CB,
                            Op::A,   Op::AB,   Op::MOV, Op::MOVB, Op::SOC, Op::SOCB};
      return I[(w >> 12) - 4];
    }
  }
  if (w < 0x0200) return Op::ILLEGAL;
  if (w < 0x0400) {
    constexpr Op VIII[32] = {Op::LI,      Op::AI,      Op::ANDI, Op::ORI,  Op::CI,
                             Op::STWP,    Op::STST,    Op::LWPI, Op::LIMI, Op::ILLEGAL,
                             Op::IDLE,    Op::RSET,    Op::RTWP, Op::CKON, Op::CKOF,
                             Op::LREX};
    return VIII[(w >> 5) & 0xF];
  }
  if (w < 0x0800) {
    constexpr Op VI[16] = {Op::BLWP, Op::B,    Op::X,    Op::CLR,  Op::NEG,    Op::INV,
                           Op::INC,  Op::INCT, Op::DEC,  Op::DECT, Op::BL,     Op::SWPB,
                           Op::SETO, Op::ABS,  Op::ILLEGAL, Op::ILLEGAL};
    return VI[(w >> 6) & 0xF];
  }
  if (w < 0x0C00) {
    constexpr Op V[4] = {Op::SRA, Op::SRL, Op::SLA, Op::SRC};
    return V[(w >> 8) & 3];
  }
  return Op::ILLEGAL;
}

}  // namespace isa
