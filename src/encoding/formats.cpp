#include "encoding/formats.h"

#include "directives/handlers.h"
#include "driver/state.h"
#include "encoding/operands.h"
#include "output/line_errors.h"
#include "output/object_file.h"
#include "source/tokenizer.h"

void emit_next_word(AssemblyState& s, uint16_t word, bool relocatable) {
  s.location_counter = static_cast<uint16_t>(s.location_counter + 2);
  if (relocatable) {
    emit_relocatable_word(s, s.location_counter, word, " ");
  } else {
    emit_absolute_word(s, s.location_counter, word, " ");
  }
}

/// Emits an extra word or an immediate value by the relocation rule.
static void emit_next_value(AssemblyState& s, const ExprValue& v) {
  s.location_counter = static_cast<uint16_t>(s.location_counter + 2);
  emit_value_word(s, s.location_counter, v, " ");
}

static void emit_extra_word(AssemblyState& s, const AddressOperand& op) {
  if (op.has_extra_word) emit_next_value(s, op.extra_value);
}

static void emit_first_word(AssemblyState& s, uint16_t word) {
  emit_absolute_word(s, s.location_counter, word, s.source.line_buffer);
}

/// A missing operand: the message, the rest of the line dropped.
static void missing_operand(AssemblyState& s, const char* message) {
  add_line_error(s, message);
  s.source.line_cursor = LINE_CONSUMED;
}

static uint16_t fields(const AddressOperand& src, const AddressOperand& dst) {
  return static_cast<uint16_t>(dst.address_field << 6 | src.address_field);
}

/// The first of two operands, an address; false (after the zero words that take the
/// statement's place) when no comma follows it.
static bool read_first_of_two(AssemblyState& s, AddressOperand& src, const char* missing_message) {
  src = read_address_operand(s);
  if (src.delimiter == ',') return true;
  missing_operand(s, missing_message);
  emit_first_word(s, 0);
  if (src.has_extra_word) emit_next_word(s, 0, false);
  return false;
}

static void encode_d(AssemblyState& s, uint16_t opcode) {
  AddressOperand src;
  if (!read_first_of_two(s, src, "Missing second operand")) return;
  AddressOperand dst = read_address_operand(s);
  emit_first_word(s, static_cast<uint16_t>(opcode | fields(src, dst)));
  emit_extra_word(s, src);
  emit_extra_word(s, dst);
}

/// W and N: an address, then a register (W) or a four-bit count (N) in bits 6 to 9.
static void encode_address_and_field(AssemblyState& s, uint16_t opcode,
                                     uint16_t (*read_field)(AssemblyState& s, char* delimiter)) {
  AddressOperand src;
  if (!read_first_of_two(s, src, "Missing operand")) return;
  char delimiter = 0;
  uint16_t field = read_field(s, &delimiter);
  emit_first_word(s, static_cast<uint16_t>(opcode | field << 6 | src.address_field));
  emit_extra_word(s, src);
}

static void encode_o(AssemblyState& s, uint16_t opcode) {
  AddressOperand op = read_address_operand(s);
  emit_first_word(s, static_cast<uint16_t>(opcode | op.address_field));
  emit_extra_word(s, op);
}

static void encode_s(AssemblyState& s, uint16_t opcode) {
  char delimiter = 0;
  uint16_t reg = read_register_operand(s, &delimiter);
  if (delimiter != ',') {
    missing_operand(s, "Missing count operand");
    emit_first_word(s, 0);
    return;
  }
  uint16_t count = read_four_bit_operand(s, &delimiter);
  emit_first_word(s, static_cast<uint16_t>(opcode | count << 4 | reg));
}

static void encode_z(AssemblyState& s, uint16_t opcode) {
  char delimiter = 0;
  uint16_t reg = read_register_operand(s, &delimiter);
  emit_first_word(s, static_cast<uint16_t>(opcode | reg));
}

/// The immediate operand of formats I and R, evaluated for the word after the opcode word.
static void emit_immediate(AssemblyState& s) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  s.current_word_address = static_cast<uint16_t>(s.current_word_address + 2);
  emit_next_value(s, evaluate_expression(s, token));
}

static void encode_i(AssemblyState& s, uint16_t opcode) {
  char delimiter = 0;
  uint16_t reg = read_register_operand(s, &delimiter);
  if (delimiter != ',') {
    missing_operand(s, "Missing immediate operand");
    emit_first_word(s, 0);
    emit_next_word(s, 0, false);
    return;
  }
  emit_first_word(s, static_cast<uint16_t>(opcode | reg));
  emit_immediate(s);
}

static void encode_r(AssemblyState& s, uint16_t opcode) {
  emit_first_word(s, opcode);
  emit_immediate(s);
}

static void encode_j(AssemblyState& s, uint16_t opcode) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  ExprValue target = evaluate_expression(s, token);
  if (target.kind == KIND_EXTERNAL) add_line_error(s, "Relative jump cannot be REF");
  int16_t difference = static_cast<int16_t>(static_cast<uint16_t>(target.value - s.location_counter - 2));
  int displacement = difference / 2;
  if (displacement > 127 || displacement < -128) add_line_error(s, "Relative jump out of range");
  emit_first_word(s, static_cast<uint16_t>(opcode | (displacement & 0xFF)));
}

static void encode_c(AssemblyState& s, uint16_t opcode) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  ExprValue v = evaluate_expression(s, token);
  int16_t displacement = static_cast<int16_t>(v.value);
  if (displacement > 127 || displacement < -128)
    add_line_error(s, "-128 <= CRU displacement <= 127 required");
  if (v.kind != KIND_ABSOLUTE) add_line_error(s, "CRU displacement must be absolute");
  emit_first_word(s, static_cast<uint16_t>(opcode | (displacement & 0xFF)));
}

/// G and F: the opcode word, then a word with both address fields (0x4000 added for G).
static void encode_two_word_general(AssemblyState& s, uint16_t opcode, uint16_t second_base) {
  emit_first_word(s, opcode);
  s.current_word_address = static_cast<uint16_t>(s.location_counter + 2);
  AddressOperand src = read_address_operand(s);
  if (src.delimiter != ',') {
    missing_operand(s, "Missing second operand");
    emit_next_word(s, 0, false);
    if (src.has_extra_word) emit_next_word(s, 0, false);
    return;
  }
  AddressOperand dst = read_address_operand(s);
  emit_next_word(s, static_cast<uint16_t>(second_base | fields(src, dst)), false);
  emit_extra_word(s, src);
  emit_extra_word(s, dst);
}

static void encode_m(AssemblyState& s, uint16_t opcode) {
  emit_first_word(s, opcode);
  s.current_word_address = static_cast<uint16_t>(s.location_counter + 2);
  AddressOperand op = read_address_operand(s);
  if (op.delimiter != ',') {
    missing_operand(s, "Missing operand");
    emit_next_word(s, 0, false);
    if (op.has_extra_word) emit_next_word(s, 0, false);
    return;
  }
  char delimiter = 0;
  uint16_t count = read_four_bit_operand(s, &delimiter);
  emit_next_word(s, static_cast<uint16_t>(0x4000 | count << 6 | op.address_field), false);
  emit_extra_word(s, op);
}

static void encode_b(AssemblyState& s, uint16_t opcode) {
  emit_first_word(s, opcode);
  s.current_word_address = static_cast<uint16_t>(s.location_counter + 2);
  char delimiter = 0;
  uint16_t count = read_four_bit_operand(s, &delimiter);
  if (delimiter != ',') {
    missing_operand(s, "Missing operand");
    emit_next_word(s, 0, false);
    return;
  }
  AddressOperand op = read_address_operand(s);
  emit_next_word(s, static_cast<uint16_t>(count << 6 | op.address_field), false);
  emit_extra_word(s, op);
}

void encode_instruction(AssemblyState& s, char format, uint16_t opcode) {
  switch (format) {
    case 'B':
      encode_b(s, opcode);
      break;
    case 'C':
      encode_c(s, opcode);
      break;
    case 'D':
      encode_d(s, opcode);
      break;
    case 'F':
      encode_two_word_general(s, opcode, 0x0000);
      break;
    case 'G':
      encode_two_word_general(s, opcode, 0x4000);
      break;
    case 'I':
      encode_i(s, opcode);
      break;
    case 'J':
      encode_j(s, opcode);
      break;
    case 'M':
      encode_m(s, opcode);
      break;
    case 'N':
      encode_address_and_field(s, opcode, read_four_bit_operand);
      break;
    case 'O':
      encode_o(s, opcode);
      break;
    case 'R':
      encode_r(s, opcode);
      break;
    case 'S':
      encode_s(s, opcode);
      break;
    case 'W':
      encode_address_and_field(s, opcode, read_register_operand);
      break;
    case 'Z':
      encode_z(s, opcode);
      break;
    default:
      fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Invalid internal instruction type\n");
  }
}

/// Pass 1 reads one operand token; true when it begins with "@" (an extra word).
static bool operand_has_extra_word(AssemblyState& s, char* delimiter) {
  char* token = s.source.token_buffer;
  next_token(s, token, delimiter);
  return token[0] == '@';
}

uint16_t instruction_size(AssemblyState& s, char format) {
  char delimiter = 0;
  bool first_extra = false;
  bool second_extra = false;
  switch (format) {
    case 'A':
      return 2;
    case 'C': case 'J': case 'Z':
      operand_has_extra_word(s, &delimiter);
      return 2;
    case 'R':
      operand_has_extra_word(s, &delimiter);
      return 4;
    case 'O':
      return static_cast<uint16_t>(operand_has_extra_word(s, &delimiter) ? 4 : 2);
    default:
      break;
  }
  first_extra = operand_has_extra_word(s, &delimiter);
  if (delimiter == ',') second_extra = operand_has_extra_word(s, &delimiter);
  switch (format) {
    case 'S': return 2;
    case 'I': return 4;
    case 'N': case 'W': return static_cast<uint16_t>(first_extra ? 4 : 2);
    case 'D': return static_cast<uint16_t>(2 + (first_extra ? 2 : 0) + (second_extra ? 2 : 0));
    case 'G': case 'F': return static_cast<uint16_t>(4 + (first_extra ? 2 : 0) + (second_extra ? 2 : 0));
    case 'M': return static_cast<uint16_t>(first_extra ? 6 : 4);
    case 'B': return static_cast<uint16_t>(second_extra ? 6 : 4);
    default: return 2;
  }
}
