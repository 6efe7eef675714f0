/*
 * Finds instructions by word or by name and works out what they cost on the TMS9900. Costs are
 * ranges of cycles and memory accesses: a row's base figures, widened or replaced by its cost
 * rule, then raised by the addressing modes of the operands. The overload for a word decodes it
 * into a query and hands that to the overload for an Op. Compile-time checks tie the row order and
 * the opcode masks to the decoder, so a mismatched table stops the build.
 */
#include "isa/isa.h"

namespace isa {

using R = CostRule;

// Folds only the first name, so the second must already be in upper case.
static bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

static constexpr bool rows_in_op_order() {
  for (size_t i = 0; i < INSTRUCTIONS.size(); i++) {
    if (static_cast<size_t>(INSTRUCTIONS[i].op) != i) return false;
  }
  return true;
}
static_assert(rows_in_op_order(), "INSTRUCTIONS is indexed by Op");

// Tries each row with its operand bits all clear and all set; for opcode 0x0440 and mask 0xFFC0
// these are 0x0440 and 0x047F. An opcode bit outside the mask also fails.
static constexpr bool decode_agrees_with_rows() {
  for (int i = 0; i < TMS9900_OP_COUNT; i++) {
    const Instruction& r = INSTRUCTIONS[i];
    if ((r.opcode & r.mask) != r.opcode || decode(r.opcode) != r.op ||
        decode(r.opcode | static_cast<uint16_t>(~r.mask)) != r.op) {
      return false;
    }
  }
  return true;
}
static_assert(decode_agrees_with_rows(), "decode() and the rows name the same words");

std::optional<Op> decode_family(uint16_t word) {
  // The first matching row wins, so order matters where masks overlap; the last row is left out.
  for (int i = TMS9900_OP_COUNT; i < OP_COUNT - 1; i++) {
    const Instruction& r = INSTRUCTIONS[i];
    if ((word & r.mask) == r.opcode) return r.op;
  }
  return std::nullopt;
}

std::optional<MnemonicMatch> find_mnemonic(std::string_view name) {
  struct Alias {
    std::string_view name;
    Op op;
    std::optional<uint16_t> word;
  };
  // A word is given where the alias fixes the operands too: 0x045B is B *R11.
  constexpr Alias ALIASES[] = {{"NOP", Op::JMP, 0x1000}, {"RT", Op::B, 0x045B},
                               {"RET", Op::B, 0x045B},   {"U5", Op::CKON, std::nullopt},
                               {"U6", Op::CKOF, std::nullopt}, {"U7", Op::LREX, std::nullopt}};
  for (const Alias& a : ALIASES) {
    if (same_name(name, a.name)) return MnemonicMatch{a.op, a.word};
  }
  for (const Instruction& r : INSTRUCTIONS) {
    if (same_name(name, r.mnemonic)) return MnemonicMatch{r.op, std::nullopt};
  }
  return std::nullopt;
}

Cost instruction_cost(Op op, const CostQuery& q) {
  if (!executes_on_tms9900(op)) return ILLEGAL_COST;
  const Instruction& r = instruction(op);
  Cost c{{r.cycles, r.cycles}, {r.accesses, r.accesses}};
  // -1 stands for an unknown count, while 0 is a real field value.
  int count = q.count.value_or(-1);
  switch (r.rule) {
    case R::FIXED:
    case R::EXECUTE:
    case R::NOT_EXECUTED:
      break;
    case R::JUMP:
      c.cycles.max = 10;
      break;
    case R::ABS:
      c = {{12, 14}, {2, 3}};
      break;
    case R::DIV:
      c = {{16, 124}, {3, 6}};
      break;
    case R::SHIFT:
      // A count of 3 costs 18 cycles. A zero field takes the count from R0, where 0 means 16,
      // hence 22 to 52.
      if (count > 0) c.cycles = {12 + 2 * count, 12 + 2 * count};
      else if (count == 0) c = {{22, 52}, {4, 4}};
      else c = {{14, 52}, {3, 4}};
      break;
    case R::LDCR:
      // A zero field means 16 bits: 20 + 2 * 16 = 52 cycles.
      if (count >= 0) c.cycles.min = c.cycles.max = 20 + 2 * (count == 0 ? 16 : count);
      else c.cycles = {22, 52};
      break;
    case R::STCR:
      if (count >= 0) c.cycles.min = c.cycles.max = stcr_cycles(count == 0 ? 16 : count);
      else c.cycles = {42, 60};
      break;
  }
  // The source of LDCR and STCR is a byte for counts of 1 to 8.
  bool source_byte = r.byte || ((op == Op::LDCR || op == Op::STCR) && count >= 1 && count <= 8);
  if (q.source) {
    Cost m = mode_cost(*q.source, source_byte);
    if ((op == Op::LDCR || op == Op::STCR) && count < 0 && *q.source == Mode::AUTO_INCREMENT) {
      m.cycles.min = 6;  // a byte or a word, by the count
    }
    c.cycles = c.cycles + m.cycles;
    c.accesses = c.accesses + m.accesses;
  }
  if (q.destination && r.layout == Layout::TWO_GENERAL) {
    Cost m = mode_cost(*q.destination, r.byte);
    c.cycles = c.cycles + m.cycles;
    c.accesses = c.accesses + m.accesses;
  }
  return c;
}

Cost instruction_cost(uint16_t word) {
  Op op = decode(word);
  if (op == Op::ILLEGAL) return ILLEGAL_COST;
  const Instruction& r = instruction(op);
  CostQuery q;
  switch (r.layout) {
    case Layout::TWO_GENERAL:
      q.destination = mode_of(dest_t(word), dest_reg(word));
      [[fallthrough]];
    case Layout::GENERAL_TO_REGISTER:
    case Layout::XOP:
    case Layout::GENERAL:
      q.source = mode_of(source_t(word), source_reg(word));
      break;
    case Layout::CRU_MULTIPLE:
      q.source = mode_of(source_t(word), source_reg(word));
      // The count occupies the destination register's bits: 0x3100 holds 4.
      q.count = static_cast<int>(dest_reg(word));
      break;
    case Layout::SHIFT:
      q.count = static_cast<int>(shift_count(word));
      break;
    default:
      break;
  }
  return instruction_cost(op, q);
}

}  // namespace isa
